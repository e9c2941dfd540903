// How long cancelling a sidecar run may take: the cancel is awaited for at most cancelDeadline.
#include "services/ai/turn/ai_cancel_policy_helper.h"

#include "infra/async/shared_future.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QDebug>

namespace AiCancelPolicyHelper {

namespace {
// Holds only the outcome handle, so it may outlive the caller's wait.
QCoro::Task<void> runCancel(std::function<QCoro::Task<bool>()> cancel, SharedFuture<bool> outcome)
{
    bool cancelled = false;
    try {
        auto running = cancel();
        cancelled = co_await running;
    } catch (const std::exception& error) {
        qInfo().noquote() << QStringLiteral("AiCancelPolicyHelper.cancelRunWithDeadline: ") + ErrorText::of(error);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("AiCancelPolicyHelper.cancelRunWithDeadline: unknown failure");
    }
    outcome.settle(cancelled);
}
} // namespace

QCoro::Task<bool> cancelRunWithDeadline(std::function<QCoro::Task<bool>()> cancel)
{
    SharedFuture<bool> outcome;
    GuardedScope::start(runCancel(std::move(cancel), outcome));
    auto waiting = outcome.wait(cancelDeadline);
    const std::optional<bool> answer = co_await waiting;
    co_return answer.value_or(false);
}

} // namespace AiCancelPolicyHelper
