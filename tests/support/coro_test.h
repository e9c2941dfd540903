#pragma once
// Runs a coroutine task to completion from a test. `runTask` processes Qt
// events (and advances nothing): for tasks that finish without timers.
// `runTaskWaiting` lets the caller choose how to wait for the end.

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

// Runs `task` and calls `waitUntil(done)`, which returns whether the task
// ended while it waited (it must process events to let the task run).
template <class T, class Wait>
T runTaskWaiting(QCoro::Task<T> task, Wait waitUntil)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    if (!done && !waitUntil(done))
        throw std::runtime_error("task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

template <class Wait>
void runTaskWaiting(QCoro::Task<void> task, Wait waitUntil)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    QCoro::Task<bool> running = wrapped(std::move(task));
    runTaskWaiting(std::move(running), std::move(waitUntil));
}

// Waits by processing events for at most `maxRounds` rounds.
inline auto eventRounds(int maxRounds)
{
    return [maxRounds](const bool& done) {
        for (int i = 0; !done && i < maxRounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done;
    };
}

template <class T>
T runTask(QCoro::Task<T> task, int maxRounds = 100000)
{
    return runTaskWaiting(std::move(task), eventRounds(maxRounds));
}

inline void runTask(QCoro::Task<void> task, int maxRounds = 100000)
{
    runTaskWaiting(std::move(task), eventRounds(maxRounds));
}
