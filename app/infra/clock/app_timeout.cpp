/*
 * Races a task against an AppClock timer. The watcher coroutine and the timer callback share one
 * Race: each sets its flag, then wakes the waiter, which reads the flags. A time-out ends only the
 * wait and does not cancel the task.
 */
#include "infra/clock/app_timeout.h"

#include "infra/clock/app_clock.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <utility>

TimeoutException::TimeoutException(std::chrono::milliseconds limit)
    : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
{
}

namespace {

struct Race {
    bool finished = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::unique_ptr<AppTimer> timer;

    void wake()
    {
        // Emptied before resuming, so the side that comes second resumes nothing.
        if (std::coroutine_handle<> handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

struct RaceAwaiter {
    Race* race;
    bool await_ready() const noexcept { return race->finished || race->timedOut; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

// Owns the task; the race outlives whichever side loses.
QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Race> race)
{
    try {
        co_await task;
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    race->wake();
}

} // namespace

QCoro::Task<void> awaitWithTimeout(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    QCoro::Task<void> watcher = watch(std::move(task), race);
    if (!race->finished) {
        race->timer = AppClock::instance().createTimer();
        // The race owns the timer, so a strong pointer in the callback would form a cycle.
        std::weak_ptr<Race> weak = race;
        race->timer->start(limit, false, [weak] {
            if (std::shared_ptr<Race> r = weak.lock()) {
                r->timedOut = true;
                r->wake();
            }
        });
        co_await RaceAwaiter{race.get()};
        race->timer->stop();
    }
    // With a limit of 50 ms and a task ending at 80, finished is still false at 50 and this
    // throws; an exception the task raises later is stored but not rethrown.
    if (!race->finished)
        throw TimeoutException(limit);
    if (race->error)
        std::rethrow_exception(race->error);
}
