#pragma once
// Runs a coroutine task to completion from a test. `runTask` processes Qt
// events (and advances nothing): for tasks that finish without timers, also
// when they wait for a worker thread (bounded in real time, so a loaded
// machine is no failure). `runTaskWaiting` lets the caller choose how to wait.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <functional>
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

// Processes events while `busy` holds (children and threads run meanwhile),
// for at most `limitMs`; true when it stopped holding.
inline bool processEventsWhile(const std::function<bool()>& busy, int limitMs = 30000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (busy() && elapsed.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !busy();
}

// Waits by processing events, for at most 30 s.
inline bool processEventsUntil(const bool& done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done && elapsed.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done;
}

template <class T>
T runTask(QCoro::Task<T> task)
{
    return runTaskWaiting(std::move(task), processEventsUntil);
}

inline void runTask(QCoro::Task<void> task)
{
    runTaskWaiting(std::move(task), processEventsUntil);
}
