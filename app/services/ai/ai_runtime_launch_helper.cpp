/*
 * Recycles the agent runtime through the shared sidecar process and keeps a failure from reaching
 * the caller.
 */
#include "services/ai/ai_runtime_launch_helper.h"

#include "services/ai/cursor/cursor_sidecar_process.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

void AiRuntimeLaunchHelper::reconcileAfterAppStart() {}

// The id is taken by value because the coroutine still needs it for the log line after it has been
// suspended.
QCoro::Task<void> AiRuntimeLaunchHelper::resetForProjectOpen(QString projectId)
{
    try {
        auto resetting = CursorSidecarProcess::instance().resetForProjectOpen();
        co_await resetting;
    } catch (...) {
        qCWarning(lcAgent).noquote() << QStringLiteral("AiRuntimeLaunchHelper.resetForProjectOpen(%1): ").arg(projectId)
                                 + ErrorText::of(std::current_exception());
    }
}
