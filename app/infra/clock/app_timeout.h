#pragma once
// Waiting for a task with a limit on the application clock.

#include <QCoro/QCoroTask>

#include <chrono>
#include <stdexcept>

class TimeoutException : public std::runtime_error {
public:
    explicit TimeoutException(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

// Completes as `task` does, or throws TimeoutException once `limit` has passed
// first; the task then runs on, unobserved.
QCoro::Task<void> awaitWithTimeout(QCoro::Task<void> task, std::chrono::milliseconds limit);
