/*
 * Passes calls from the assistant's other pieces on to the context window, the context budget and
 * the composer. The adapters keep no state beyond references to the part holders and look the
 * target up at each call. Calls that return a task are awaited or started in the background,
 * depending on whether the interface method is itself a coroutine. Stream news takes the other
 * direction: it is written to the budget first, and the window is then told to drop its caches or
 * refresh the chip.
 */
#include "controller/ai_assistant_controller/road/ai_context_window_adapters.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "model/project/project_model.h"
#include "infra/crash/guarded_scope.h"

// Fetched at each use and not stored, so constructing the adapter does not touch the window yet.
AiAssistantContextWindow& AiContextWindowOfAssistant::window() const
{
    return m_contextParts.contextWindow();
}

void AiContextWindowOfAssistant::invalidateContextCaches()
{
    window().invalidateContextCaches();
}

QCoro::Task<void> AiContextWindowOfAssistant::prepareContextCompactionForSend(QString chatId)
{
    auto preparing = window().prepareContextCompactionForSend(std::move(chatId));
    co_await preparing;
}

void AiContextWindowOfAssistant::refreshContextUsageReport()
{
    window().refreshUsageChipSnapshot();
}

AiContextUsageReport AiContextWindowOfAssistant::contextUsageReport(bool fullDiscovery)
{
    return window().buildContextUsageReport(fullDiscovery);
}

// The report has no separate cache to drop here: this clears the same window caches as
// invalidateContextCaches.
void AiContextWindowOfAssistant::dropCachedUsageReport()
{
    window().invalidateContextCaches();
}

void AiContextWindowOfAssistant::raiseContextRevision()
{
    m_chatParts.composer().raiseContextRevision();
}

// The window's task is started and not awaited, so the call can return before the exclusions have
// reached the window.
void AiContextWindowOfAssistant::syncContextExclusionsToWindow()
{
    GuardedScope::start(window().syncContextExclusionsToWindow());
}

// The overload without an argument works on the chat whose usage is being shown. With no such
// chat, or an empty id, it ends without compacting.
QCoro::Task<void> AiContextWindowOfAssistant::prepareContextCompactionForSend()
{
    const std::optional<QString> chatId = m_chatParts.turns().contextUsageChatId();
    if (!chatId || chatId->isEmpty())
        co_return;
    auto preparing = window().prepareContextCompactionForSend(*chatId);
    co_await preparing;
}

// A closed project and a project without a disk path both give an empty string. A path stored as "
// /src/app " comes back as "/src/app".
QString AiContextWindowOfAssistant::workspaceRoot()
{
    const std::optional<ProjectModel> project = m_chatParts.selectedProject();
    return project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
}

void AiContextWindowOfAssistant::refreshUsageChipNow()
{
    window().refreshUsageChipSnapshot();
}

void AiContextWindowOfAssistant::scheduleUsageChipRefresh(bool fullDiscovery)
{
    window().scheduleUsageChipRefresh(fullDiscovery);
}

qint64 AiContextWindowOfAssistant::defaultContextBudgetForCurrentModel() const
{
    return m_contextParts.contextBudget().defaultContextBudgetForCurrentModel();
}

// Both have to be filled from the same chat, or the chip and the budget would describe different
// ones.
void AiContextWindowOfAssistant::hydrateContextUsageFromChat(const ChatSessionModel& chat)
{
    window().hydrateContextUsageFromChat(chat);
    m_contextParts.contextBudget().hydrateContextUsageFromChat(chat);
}

void AiContextWindowOfAssistant::stashUsageChipForChat(const QString& chatId)
{
    window().stashUsageChipForChat(chatId);
}

void AiContextWindowOfAssistant::restoreUsageChipForChat(const QString& chatId)
{
    window().restoreUsageChipForChat(chatId);
}

void AiContextWindowOfAssistant::clearUsageChipIfViewingEmptyChat()
{
    window().clearUsageChipIfViewingEmptyChat();
}

// The names are stored before the caches are dropped, so a report built afterwards is made with
// the new tools.
void AiStreamContextOfBudget::agentToolsAnnounced(const AiTurnContext& context, const QStringList& tools)
{
    m_contextParts.contextBudget().setAgentToolNames(context.chatId, tools);
    m_contextParts.contextWindow().invalidateContextCaches();
}

// The order matters: the persisting call gets just the chat id, so the usage has to be in the
// budget before it starts. The saving runs in the background, and the chip refresh is scheduled
// without waiting for it.
void AiStreamContextOfBudget::usageMerged(const AiTurnContext& context, const AiCursorUsage& usage)
{
    AiAssistantContextBudget& budget = m_contextParts.contextBudget();
    budget.calibrateContextEstimateFromCursorUsage(usage);
    budget.setLastCursorUsage(context.chatId, usage);
    GuardedScope::start(budget.persistContextUsageForChat(context.chatId));
    m_contextParts.contextWindow().scheduleUsageChipRefresh();
}
