/*
 * Hands out the installed override or else a function-local system clock, and builds one-shot
 * calls and awaitable delays on createTimer(). Both keep their timer alive through the closure it
 * runs.
 */
#include "infra/clock/app_clock.h"

#include "infra/clock/system_clock.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <utility>

namespace {

AppClock* g_override = nullptr;

} // namespace

AppClock& AppClock::instance()
{
    static SystemClock system;
    return g_override ? *g_override : system;
}

void AppClock::setInstance(AppClock* clock)
{
    g_override = clock;
}

void AppClock::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
{
    // The timer owns itself until it fires; a destroyed context cancels the call.
    std::shared_ptr<AppTimer> timer = createTimer();
    QPointer<QObject> guard = context;
    // A null guard alone could mean no context or a destroyed one; without a context the callback
    // must still run.
    const bool hasContext = context != nullptr;
    timer->start(delay, false, [timer, guard, hasContext, callback = std::move(callback)]() mutable {
        // Takes the timer out of its own closure, which ends the ownership cycle; this reference
        // is dropped when the call returns.
        auto keepAlive = std::move(timer);
        if (!hasContext || guard)
            callback();
    });
}

QCoro::Task<void> AppClock::delay(std::chrono::milliseconds delay)
{
    struct Awaiter {
        AppClock& clock;
        std::chrono::milliseconds delay;
        // A delay of 0 or less continues at once, without a timer.
        bool await_ready() const noexcept { return delay.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The timer keeps itself alive until it fires, then resumes the waiter.
            std::shared_ptr<AppTimer> timer = clock.createTimer();
            timer->start(delay, false, [timer, handle]() mutable {
                auto keepAlive = std::move(timer);
                handle.resume();
            });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{*this, delay};
}
