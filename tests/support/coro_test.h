#pragma once
// Runs a coroutine task to completion from a test, processing Qt events (and
// advancing nothing): for tasks that finish without timers.

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

template <class T>
T runTask(QCoro::Task<T> task, int maxRounds = 100000)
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
    for (int i = 0; !done && i < maxRounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done)
        throw std::runtime_error("task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int maxRounds = 100000)
{
    bool done = false;
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    for (int i = 0; !done && i < maxRounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done)
        throw std::runtime_error("task did not finish");
    if (error)
        std::rethrow_exception(error);
}
