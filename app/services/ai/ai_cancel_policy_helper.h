#pragma once
// How a run's cancel is bounded. Least form until the agent run helpers land:
// the cancel is awaited as it is.

#include <QCoro/QCoroTask>

#include <functional>

namespace AiCancelPolicyHelper {

inline QCoro::Task<bool> cancelRunWithDeadline(std::function<QCoro::Task<bool>()> cancel)
{
    auto running = cancel();
    co_return co_await running;
}

} // namespace AiCancelPolicyHelper
