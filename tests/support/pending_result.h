#pragma once
// A result a test hands out as a task and completes when it chooses: every
// waiter resumes on complete() or fail(). Waiters after completion resume at
// once. Must outlive its waiters.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

template <class T>
class PendingResult {
public:
    QCoro::Task<T> get()
    {
        ++m_calls;
        if (!m_done)
            co_await Awaiter{this};
        if (m_error)
            std::rethrow_exception(m_error);
        co_return m_value;
    }
    void complete(T value)
    {
        m_value = std::move(value);
        finish();
    }
    template <class E>
    void fail(E error)
    {
        m_error = std::make_exception_ptr(std::move(error));
        finish();
    }
    bool isDone() const { return m_done; }
    int waiting() const { return int(m_waiters.size()); }
    int calls() const { return m_calls; }

private:
    struct Awaiter {
        PendingResult* owner;
        bool await_ready() const noexcept { return owner->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { owner->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void finish()
    {
        m_done = true;
        for (std::coroutine_handle<> handle : std::exchange(m_waiters, {}))
            handle.resume();
    }

    T m_value{};
    std::exception_ptr m_error;
    bool m_done = false;
    int m_calls = 0;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// A pending completion without a value.
class PendingVoid {
public:
    QCoro::Task<void> get()
    {
        auto resultTask = m_result.get();
        co_await resultTask;
    }
    void complete() { m_result.complete(true); }
    template <class E>
    void fail(E error)
    {
        m_result.fail(std::move(error));
    }
    bool isDone() const { return m_result.isDone(); }
    int waiting() const { return m_result.waiting(); }
    int calls() const { return m_result.calls(); }

private:
    PendingResult<bool> m_result;
};
