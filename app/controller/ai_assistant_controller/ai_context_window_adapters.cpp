/*
 * Adapters that let the outgoing context, the usage report, the chat list and the agent stream
 * work with one context window and one context budget. Most calls pass straight through. Where
 * both objects are involved, the budget is updated before the window's caches are dropped or its
 * chip refresh is scheduled, so that the window works from the new figures.
 */
#include "controller/ai_assistant_controller/ai_context_window_adapters.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/crash/guarded_scope.h"

void AiOutgoingContextSideOfWindow::invalidateContextCaches()
{
    m_window.invalidateContextCaches();
}

QCoro::Task<void> AiOutgoingContextSideOfWindow::prepareContextCompactionForSend(QString chatId)
{
    auto preparing = m_window.prepareContextCompactionForSend(std::move(chatId));
    co_await preparing;
}

void AiOutgoingContextSideOfWindow::refreshContextUsageReport()
{
    // Refreshes the chip's snapshot and hands nothing back to the caller.
    m_window.refreshUsageChipSnapshot();
}

AiContextUsageReport AiContextUsageOfWindow::contextUsageReport(bool fullDiscovery)
{
    return m_controller.contextWindow().buildContextUsageReport(fullDiscovery);
}

void AiContextUsageOfWindow::dropCachedUsageReport()
{
    // The window is asked to drop its caches as a whole, so this does the same as
    // invalidateContextCaches.
    m_controller.contextWindow().invalidateContextCaches();
}

void AiContextUsageOfWindow::invalidateContextCaches()
{
    m_controller.contextWindow().invalidateContextCaches();
}

void AiContextUsageOfWindow::raiseContextRevision()
{
    // The revision is raised on the composer, not on the window.
    m_controller.composer().raiseContextRevision();
}

void AiContextUsageOfWindow::syncContextExclusionsToWindow()
{
    // Started without being awaited, so the caller must not rely on the sync having finished when
    // this returns.
    GuardedScope::start(m_controller.contextWindow().syncContextExclusionsToWindow());
}

QCoro::Task<void> AiContextUsageOfWindow::prepareContextCompactionForSend()
{
    // The interface passes no chat here, so the turns name the one whose usage counts. Without
    // one, or with an empty id, the task ends with nothing compacted.
    const std::optional<QString> chatId = m_controller.turns().contextUsageChatId();
    if (!chatId || chatId->isEmpty())
        co_return;
    auto preparing = m_controller.contextWindow().prepareContextCompactionForSend(*chatId);
    co_await preparing;
}

QString AiContextUsageOfWindow::workspaceRoot()
{
    const std::optional<ProjectModel> project = m_controller.selectedProject();
    return project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
}

void AiContextUsageOfWindow::refreshUsageChipNow()
{
    m_controller.contextWindow().refreshUsageChipSnapshot();
}

void AiContextUsageOfWindow::scheduleUsageChipRefresh(bool fullDiscovery)
{
    m_controller.contextWindow().scheduleUsageChipRefresh(fullDiscovery);
}

qint64 AiChatUsageSideOfWindowAndBudget::defaultContextBudgetForCurrentModel() const
{
    return m_budget.defaultContextBudgetForCurrentModel();
}

void AiChatUsageSideOfWindowAndBudget::hydrateContextUsageFromChat(const ChatSessionModel& chat)
{
    // The window and the budget each take the chat's stored usage, so both calls are needed to
    // keep them on the same chat.
    m_window.hydrateContextUsageFromChat(chat);
    m_budget.hydrateContextUsageFromChat(chat);
}

void AiChatUsageSideOfWindowAndBudget::stashUsageChipForChat(const QString& chatId)
{
    m_window.stashUsageChipForChat(chatId);
}

void AiChatUsageSideOfWindowAndBudget::restoreUsageChipForChat(const QString& chatId)
{
    m_window.restoreUsageChipForChat(chatId);
}

void AiChatUsageSideOfWindowAndBudget::clearUsageChipIfViewingEmptyChat()
{
    m_window.clearUsageChipIfViewingEmptyChat();
}

void AiChatUsageSideOfWindowAndBudget::invalidateContextCaches()
{
    m_window.invalidateContextCaches();
}

void AiStreamContextOfBudget::agentToolsAnnounced(const AiTurnContext& context, const QStringList& tools)
{
    // The names are stored first: a report built after the caches are dropped then finds the new
    // tools, while the opposite order could let an old list be cached again.
    m_controller.contextBudget().setAgentToolNames(context.chatId, tools);
    m_controller.contextWindow().invalidateContextCaches();
}

void AiStreamContextOfBudget::usageMerged(const AiTurnContext& context, const AiCursorUsage& usage)
{
    AiAssistantContextBudget& budget = m_controller.contextBudget();
    // The estimate is calibrated and the usage stored before the save starts, so the save can pick
    // up both. The save is not awaited, and the chip refresh is scheduled without waiting for it.
    budget.calibrateContextEstimateFromCursorUsage(usage);
    budget.setLastCursorUsage(context.chatId, usage);
    GuardedScope::start(budget.persistContextUsageForChat(context.chatId));
    m_controller.contextWindow().scheduleUsageChipRefresh();
}
