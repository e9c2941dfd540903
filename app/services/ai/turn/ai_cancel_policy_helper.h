#pragma once
// How long cancelling a sidecar run may take: the cancel is awaited for at
// most cancelDeadline; past it the answer is false and the cancel runs on
// unattended (it is not stopped). A failing cancel answers false too.

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace AiCancelPolicyHelper {

inline constexpr std::chrono::milliseconds cancelDeadline{2000};

QCoro::Task<bool> cancelRunWithDeadline(std::function<QCoro::Task<bool>()> cancel);

} // namespace AiCancelPolicyHelper
