#pragma once
// Starts a coroutine task from a test and keeps its result for the test to
// look at later, typically after advancing the manual clock. The starter task
// is dropped on purpose: the result it fills is what the test holds.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The result, once the task has finished.
template <class T>
std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    (void)[](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<void> {
        result->emplace(co_await running);
    }(std::move(task), out);
    return out;
}

// True once the task has finished.
inline std::shared_ptr<bool> startTask(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    (void)[](QCoro::Task<void> running, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await running;
        *finished = true;
    }(std::move(task), done);
    return done;
}
