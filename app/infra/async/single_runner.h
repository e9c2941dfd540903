#pragma once
// The owner of one in-flight operation of a feature (a debounced search, a
// hover, a status refresh). Starting a run makes every earlier run stale: its
// result is dropped and its caller gets none. Destroying the runner makes
// every run stale too, so no result reaches a dead owner.

#include "infra/async/generation.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SingleRunner {
public:
    SingleRunner() : m_generation(std::make_shared<Generation>()) {}
    ~SingleRunner() { m_generation->invalidate(); }
    SingleRunner(const SingleRunner&) = delete;
    SingleRunner& operator=(const SingleRunner&) = delete;

    // The work's result, or none when a newer run started (or cancel() was
    // called, or the runner was destroyed) before it ended.
    template <class T>
    QCoro::Task<std::optional<T>> run(QCoro::Task<T> work)
    {
        return runGuarded<T>(m_generation, m_generation->next(), std::move(work));
    }

    void cancel() { m_generation->invalidate(); }
    // A token for work that checks its own staleness along the way.
    quint64 currentToken() const { return m_generation->current(); }
    bool isCurrent(quint64 token) const { return m_generation->isCurrent(token); }

private:
    template <class T>
    static QCoro::Task<std::optional<T>> runGuarded(std::shared_ptr<Generation> generation, quint64 token,
                                                    QCoro::Task<T> work)
    {
        T value = co_await work;
        if (!generation->isCurrent(token))
            co_return std::nullopt;
        co_return std::optional<T>(std::move(value));
    }

    std::shared_ptr<Generation> m_generation;
};
