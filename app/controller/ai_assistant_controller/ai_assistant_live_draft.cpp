// The live composer draft, the per-chat drafts and the queued prompt edit.

#include "controller/ai_assistant_controller/ai_assistant_live_draft.h"

#include "controller/ai_assistant_controller/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "controller/ai_assistant_controller/ai_assistant_turns.h"

#include <utility>

AiAssistantLiveDraft::AiAssistantLiveDraft(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns)
    : m_host(host), m_chats(chats), m_turns(turns)
{
}

void AiAssistantLiveDraft::clearLiveComposerDraft()
{
    m_promptText.clear();
    m_composerContextChips.clear();
    m_pendingAttachments.clear();
}

void AiAssistantLiveDraft::setComposerPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments)
{
    m_pendingAttachments = attachments;
    persistLiveComposerDraftToSelectedChat();
}

void AiAssistantLiveDraft::persistLiveComposerDraftToSelectedChat()
{
    const std::optional<QString>& selected = m_chats.selectedChatId();
    // During a queued prompt edit the composer holds borrowed text, so saving it here would
    // overwrite the chat's own draft.
    if (!selected || selected->isEmpty() || isEditingQueuedPrompt())
        return;
    m_composerDrafts.save(*selected, m_promptText, m_composerContextChips, m_pendingAttachments);
}

void AiAssistantLiveDraft::cancelQueuedPromptEdit()
{
    if (!isEditingQueuedPrompt())
        return;
    const QString chatId = m_editingQueuedPromptChatId.value_or(QString());
    // The kept draft is moved out and both ids are reset before anything is restored. The order
    // matters: isEditingQueuedPrompt() must already be false, or the persist inside
    // setComposerPendingAttachments would return early.
    const std::optional<AiComposerDraft> kept = std::exchange(m_draftBeforeQueuedPromptEdit, std::nullopt);
    m_editingQueuedPromptId.reset();
    m_editingQueuedPromptChatId.reset();
    // When another chat is shown, the live composer belongs to that chat, so the edit just ends
    // and the kept draft is dropped.
    if (chatId.isEmpty() || m_chats.selectedChatId() != chatId)
        return;
    if (kept) {
        // Text and chips go back before the attachments, because setting the attachments stores
        // all three together.
        m_promptText = kept->text;
        m_composerContextChips = kept->chips;
        setComposerPendingAttachments(kept->attachments);
        m_composerDrafts.save(chatId, kept->text, kept->chips, kept->attachments);
    } else {
        // Clearing the live composer does not touch the store, so the stored draft is removed
        // separately.
        clearLiveComposerDraft();
        m_composerDrafts.clear(chatId);
    }
}

void AiAssistantLiveDraft::clearAllPromptQueues()
{
    if (isEditingQueuedPrompt())
        cancelQueuedPromptEdit();
    if (m_turns.clearPromptQueues())
        m_host.notifyUi();
}
