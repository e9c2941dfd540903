#pragma once
// Keeps an asynchronous UI action from running twice at once (double clicks, a
// chooser opened twice): while an action runs, further runs return nothing at
// once without starting it. Free again as soon as the action completes or fails.
// UI thread only: the busy flag is tested and set without a lock. The flag is
// shared with running actions and bound callbacks, so they may outlive the guard.

#include <QCoro/QCoroTask>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace AsyncActionGuardDetail {
template <class Task>
struct TaskValue;
template <class T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
// What run() yields for an action whose task yields T: none-or-T, or for an
// action without a result whether it ran.
template <class T>
using RunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
} // namespace AsyncActionGuardDetail

class AsyncActionGuard {
public:
    AsyncActionGuard();

    bool isBusy() const { return *m_busy; }

    // Runs `action` (a callable returning QCoro::Task<T>) unless the guard is
    // busy. Yields the action's result, or none when busy (then the action is not
    // started); for T = void, whether it ran. A failure of the action clears the
    // guard and reaches the caller unchanged.
    template <class Action>
    auto run(Action action)
        -> QCoro::Task<AsyncActionGuardDetail::RunResult<typename AsyncActionGuardDetail::TaskValue<std::invoke_result_t<Action&>>::type>>
    {
        return runGuarded(m_busy, std::move(action));
    }

    // For a button's press: none for none (the button shows disabled), else a
    // callback that runs `callback` (synchronous, or returning QCoro::Task<void>)
    // through this guard and drops the result. A press while the previous one
    // runs does nothing. A failure of the callback is reported by the crash
    // hooks (the guarded scope), as nobody awaits it.
    std::function<void()> bindNullable(std::nullptr_t) { return {}; }
    template <class Callback>
    std::function<void()> bindNullable(Callback callback)
    {
        if constexpr (std::is_constructible_v<bool, const Callback&>) {
            if (!callback)
                return {};
        }
        std::function<QCoro::Task<void>()> action;
        if constexpr (std::is_same_v<std::invoke_result_t<Callback&>, QCoro::Task<void>>) {
            action = std::move(callback);
        } else {
            action = [callback = std::move(callback)]() mutable -> QCoro::Task<void> {
                callback();
                co_return;
            };
        }
        return [busy = m_busy, action = std::move(action)] { runDetached(busy, action); };
    }

private:
    template <class Action>
    static auto runGuarded(std::shared_ptr<bool> busy, Action action)
        -> QCoro::Task<AsyncActionGuardDetail::RunResult<typename AsyncActionGuardDetail::TaskValue<std::invoke_result_t<Action&>>::type>>
    {
        using Value = typename AsyncActionGuardDetail::TaskValue<std::invoke_result_t<Action&>>::type;
        if (*busy)
            co_return AsyncActionGuardDetail::RunResult<Value>{};
        *busy = true;
        const Release release{busy};
        auto running = action();
        if constexpr (std::is_void_v<Value>) {
            co_await running;
            co_return true;
        } else {
            co_return co_await running;
        }
    }

    // Lets a bound press run on through the guarded scope.
    static void runDetached(std::shared_ptr<bool> busy, std::function<QCoro::Task<void>()> action);

    // Clears the flag when the running action ends, however it ends.
    struct Release {
        std::shared_ptr<bool> busy;
        ~Release() { *busy = false; }
    };

    std::shared_ptr<bool> m_busy;
};

// The two process-wide guards of the native choosers: one chooser of each kind
// open at a time.
namespace GlobalActionGuards {
AsyncActionGuard& folderPicker();
AsyncActionGuard& filePicker();
} // namespace GlobalActionGuards
