#pragma once
// Runs pieces of asynchronous work one after another, in the order they were
// queued, each starting only when the one before it has ended (whether it
// succeeded or threw). The queue may be destroyed while work is queued: what
// is queued still runs.

#include "infra/async/shared_future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <utility>

class SerialQueue {
public:
    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> work)
    {
        SharedFuture<bool> previous = m_tail;
        SharedFuture<bool> mine;
        m_tail = mine;
        return runAfter<T>(std::move(previous), std::move(mine), std::move(work));
    }

    // Whether nothing queued is still waiting or running.
    bool isIdle() const { return m_tail.isSettled(); }

private:
    static SharedFuture<bool> settled()
    {
        SharedFuture<bool> future;
        future.settle(true);
        return future;
    }

    // Settles `done` however the work ends.
    struct Release {
        SharedFuture<bool> done;
        ~Release() { done.settle(true); }
    };

    template <class T>
    static QCoro::Task<T> runAfter(SharedFuture<bool> previous, SharedFuture<bool> mine,
                                   std::function<QCoro::Task<T>()> work)
    {
        auto waiting = previous.wait();
        co_await waiting;
        Release release{mine};
        auto task = work();
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            co_return value;
        }
    }

    SharedFuture<bool> m_tail = settled();
};
