/*
 * Connects the composer's draft and settings code to the chats, turns, context and workbench
 * session. Most calls are forwarded to the chat or context parts, which own the state. Reads
 * answer at once, while the chat update and the budget reconciliation are started as tasks and not
 * awaited, so their effects may come after the call has returned.
 */
#include "controller/ai_assistant_controller/ai_assistant_composer_neighbours.h"

#include "controller/ai_assistant_controller/ai_composer_context_history_app.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"

std::optional<QString> AssistantComposerDraftNeighbours::selectedChatId() const
{
    return m_chatParts.chats().selectedChatId();
}

bool AssistantComposerDraftNeighbours::isChatSwitchInProgress() const
{
    return m_chatParts.chatList().isChatSwitchInProgress();
}

bool AssistantComposerDraftNeighbours::isEditingQueuedPrompt() const
{
    return m_chatParts.liveDraft().isEditingQueuedPrompt();
}

std::optional<QString> AssistantComposerDraftNeighbours::projectRoot() const
{
    // The workbench session's project folder.
    const QString folder = appContainer().read(ideSessionController).lastExportPath().value_or(QString()).trimmed();
    // A missing path and one of only blanks both end up empty here, and the caller gets none
    // instead of an empty root.
    return folder.isEmpty() ? std::nullopt : std::optional(folder);
}

void AssistantComposerDraftNeighbours::recordContextPick(const AiComposerSlashItem& item,
                                                         const std::optional<QString>& projectRoot)
{
    signedInComposerContextHistory().recordPick(item, projectRoot);
}

void AssistantComposerDraftNeighbours::notifyUi()
{
    m_chatParts.notifyUi();
}

void AssistantComposerDraftNeighbours::notifyUiImmediate()
{
    m_chatParts.notifyUiImmediate();
}

void AssistantComposerDraftNeighbours::refreshContextUsageChip()
{
    // The snapshot is renewed before the notification, so that listeners reading it find the new
    // numbers.
    m_contextParts.contextWindow().refreshUsageChipSnapshot();
    m_chatParts.notifyUsageChip();
}

void AssistantComposerDraftNeighbours::endAbortedOutgoing(const QString& chatId)
{
    AiAssistantTurns& turns = m_chatParts.turns();
    // The setters take no chat id, so they run inside the turn scope of chatId. The lambda holds a
    // local by reference and must therefore finish before this method returns.
    turns.runWithTurnSync(chatId, [&](AiTurnContext) {
        turns.setIsStreaming(false);
        turns.setStreamingChatId(std::nullopt);
        turns.setActiveTurnChatId(std::nullopt);
    });
    // Sent after all three values are cleared, so the UI isn't told of a half-ended turn by this
    // method.
    m_chatParts.notifyUi();
}

std::optional<QString> AssistantComposerSettingsNeighbours::selectedChatId() const
{
    return m_chatParts.chats().selectedChatId();
}

// Answers a copy of the first match, which the caller can keep even if the chat list changes
// later.
std::optional<ChatSessionModel> AssistantComposerSettingsNeighbours::chatById(const QString& chatId) const
{
    for (const ChatSessionModel& chat : m_chatParts.chats().chatList()) {
        if (chat.uid == chatId)
            return chat;
    }
    return std::nullopt;
}

void AssistantComposerSettingsNeighbours::updateChatAgentMode(const QString& chatId, const QString& agentModeId)
{
    const ChatSessionModel* chat = m_chatParts.chats().chatSessionById(chatId);
    // A chat that isn't known is skipped silently; nothing is created for it.
    if (!chat)
        return;
    // Only the mode and the update time are set as changes. The updated chat is a new value built
    // before the task starts, so the listed one isn't edited here.
    ChatSessionModel::Changes changes;
    changes.agentModeId = agentModeId;
    changes.updatedAt = AppClock::instance().nowUtc();
    GuardedScope::start(m_chatParts.session().updateChatSession(chat->copyWith(changes)));
}

void AssistantComposerSettingsNeighbours::reconcileContextBudgetAfterModelChange(bool previousAutoModel,
                                                                                 bool previousMaxMode,
                                                                                 const QString& previousModelId,
                                                                                 qint64 chatBudget)
{
    // The previous choices are handed on as given, and the caller can't count on the budget being
    // reconciled when this returns.
    GuardedScope::start(m_contextParts.contextBudget().reconcileContextBudgetAfterModelChange(
        previousAutoModel, previousMaxMode, previousModelId, chatBudget));
}
