/*
 * Passes what a project load needs on to billing, the run transport, the tool sends, the project
 * files, the worktrees and the turn restore. Billing recovery and run cancellation are started and
 * left to run, while the probe, the file reload and the lost-turn restore are awaited because the
 * load depends on their end or result.
 */
#include "controller/ai_assistant_controller/recovery/ai_project_load_app_side.h"

#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/recovery/ai_turn_restore_from_run_log.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"

#include <QDebug>

#include <exception>

void ApplicationProjectLoadSide::keepOpenBillingIntents(const QString& projectId)
{
    // The open intents are persisted before recovery is scheduled, so that recovery can take them
    // in.
    m_billing.persistOpenTurnBillingIntentsBeforeReload(projectId);
    GuardedScope::start(m_billing.scheduleOpenBillingIntentRecovery());
}

void ApplicationProjectLoadSide::cancelOrphanRun(const QString& runId)
{
    // Not awaited, so the load neither waits for the cancellation nor learns its outcome.
    GuardedScope::start(m_transport.cancelRun(runId));
}

void ApplicationProjectLoadSide::cancelPendingAskWaiters(const QString& reason)
{
    m_toolsSend.cancelPendingAskWaiters(reason);
}

QCoro::Task<AiCursorRunLifecycle> ApplicationProjectLoadSide::probeRunLifecycle(QString runId)
{
    auto probing = m_transport.probeRunLifecycle(runId);
    // Only the lifecycle is passed on; the rest of the probe's result is dropped.
    co_return (co_await probing).lifecycle;
}

void ApplicationProjectLoadSide::logResume(const QString& outcome, const std::optional<QString>& detail)
{
    AiCursorTransportMetricsHelper::logResume(outcome, detail);
}

std::optional<QString> ApplicationProjectLoadSide::latestFailedUserMessageId() const
{
    return m_state.latestFailedUserMessageId(m_state.selectedChatId());
}

QCoro::Task<void> ApplicationProjectLoadSide::loadProjectFiles()
{
    // A failed read leaves the copy as it was; the load still ends.
    try {
        auto reloading = m_files.reloadDiskFileModels();
        co_await reloading;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant.reloadDiskFileModels: ") + ErrorText::of(error);
    }
    // Stands outside the try block: it also runs after a failed file read, but an exception from
    // it reaches the caller.
    auto restoring = m_worktrees.restoreAgentWorktreesIfNeeded();
    co_await restoring;
}

QCoro::Task<bool> ApplicationProjectLoadSide::restoreLostTurn(QString chatId)
{
    auto restoring = m_restore.restoreLostTurn(std::move(chatId));
    co_return co_await restoring;
}
