#pragma once
// The one outcome of a piece of work that several callers wait for. The work
// settles it once; every waiter, whether it came before or after, gets the same
// value. A waiter may stop waiting after a time-out on the AppClock: that ends
// only its own wait, never the work nor the other waiters.
//
// A SharedFuture is a handle: copies refer to the same outcome, and == tells
// whether two handles do. Waiters are resumed on the thread that settles.

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppTimer;

// The time-out of one wait: a single shot on the AppClock, armed out of line
// (shared_future.cpp) so that this header does not bring in the clock.
class SharedFutureDeadline {
public:
    SharedFutureDeadline(std::chrono::milliseconds after, std::function<void()> onExpiry);
    ~SharedFutureDeadline();
    SharedFutureDeadline(const SharedFutureDeadline&) = delete;
    SharedFutureDeadline& operator=(const SharedFutureDeadline&) = delete;

    void stop();

private:
    std::unique_ptr<AppTimer> m_timer;
};

template <class T>
class SharedFuture {
    // One suspended wait. Awaiters are copied by some compilers on co_await,
    // so what a wait needs lives here and the awaiter only points at it.
    struct Slot {
        std::coroutine_handle<> handle;
        std::unique_ptr<SharedFutureDeadline> timer;
        bool timedOut = false;
    };
    struct State {
        std::optional<T> value;
        std::exception_ptr failure;
        std::vector<std::shared_ptr<Slot>> waiting;
    };

    struct Waiter {
        std::shared_ptr<State> state;
        std::optional<std::chrono::milliseconds> timeout;
        std::shared_ptr<Slot> slot = std::make_shared<Slot>();

        bool await_ready() const noexcept
        {
            if (state->value.has_value() || state->failure)
                return true;
            if (timeout && timeout->count() <= 0)
                slot->timedOut = true;
            return slot->timedOut;
        }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            slot->handle = awaiting;
            state->waiting.push_back(slot);
            if (!timeout)
                return;
            std::weak_ptr<Slot> weakSlot = slot;
            std::weak_ptr<State> weakState = state;
            slot->timer = std::make_unique<SharedFutureDeadline>(*timeout, [weakSlot, weakState] {
                auto expired = weakSlot.lock();
                auto shared = weakState.lock();
                if (!expired || !shared)
                    return;
                auto& list = shared->waiting;
                list.erase(std::remove(list.begin(), list.end(), expired), list.end());
                expired->timedOut = true;
                expired->handle.resume(); // may end the wait and its timer
            });
        }
        std::optional<T> await_resume() const
        {
            if (slot->timedOut)
                return std::nullopt;
            if (state->failure)
                std::rethrow_exception(state->failure);
            return state->value;
        }
    };

public:
    SharedFuture() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->value.has_value() || m_state->failure; }
    // Settles once; later calls do nothing.
    void settle(T value)
    {
        if (isSettled())
            return;
        m_state->value = std::move(value);
        resumeWaiters();
    }
    // Settles once with a failure: every waiter, before or after, gets the
    // exception rethrown from its wait. Later calls do nothing.
    void fail(std::exception_ptr failure)
    {
        if (isSettled() || !failure)
            return;
        m_state->failure = std::move(failure);
        resumeWaiters();
    }

    // Awaitable: the value, or none when `timeout` passes before it is settled.
    [[nodiscard]] Waiter wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const
    {
        return Waiter{m_state, timeout};
    }

    bool operator==(const SharedFuture& other) const { return m_state == other.m_state; }

private:
    void resumeWaiters()
    {
        const std::vector<std::shared_ptr<Slot>> waiting = std::exchange(m_state->waiting, {});
        for (const auto& slot : waiting)
            if (slot->timer)
                slot->timer->stop();
        // Keep the state alive while waiters resume: one of them may drop the
        // last handle.
        const std::shared_ptr<State> keep = m_state;
        for (const auto& slot : waiting)
            slot->handle.resume();
    }

    std::shared_ptr<State> m_state;
};

// Starts `work` at once and gives the handle of its outcome. When the work
// throws, the outcome fails with that exception (its waiters get it), rather
// than the exception dying with the detached task and the waiters waiting
// forever.
template <class T>
SharedFuture<T> startShared(QCoro::Task<T> work)
{
    SharedFuture<T> future;
    auto running = [](QCoro::Task<T> task, SharedFuture<T> outcome) -> QCoro::Task<void> {
        std::optional<T> value;
        try {
            value.emplace(co_await task);
        } catch (...) {
            outcome.fail(std::current_exception());
            co_return;
        }
        outcome.settle(std::move(*value));
    }(std::move(work), future);
    (void)running;
    return future;
}
