#pragma once
// The live composer draft of the selected chat (text, context chips,
// attachments), the per-chat drafts it is kept in while another chat is
// shown, and the edit of a queued prompt that borrows the composer.
//
// Invariant: outside a queued prompt edit, the selected chat's stored draft
// is what the live composer holds after each change made here; while a queued
// prompt is edited, the live composer is never written to the store.

#include "services/ai/ai_composer_context_chip.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/ai_composer_draft_store.h"

#include <QList>
#include <QString>

#include <optional>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantTurns;

class AiAssistantLiveDraft {
public:
    AiAssistantLiveDraft(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns);
    AiAssistantLiveDraft(const AiAssistantLiveDraft&) = delete;
    AiAssistantLiveDraft& operator=(const AiAssistantLiveDraft&) = delete;

    const QString& promptText() const { return m_promptText; }
    const QList<AiComposerContextChip>& composerContextChips() const { return m_composerContextChips; }
    const QList<ChatPendingAttachmentModel>& pendingAttachments() const { return m_pendingAttachments; }
    AiComposerDraftStore& composerDrafts() { return m_composerDrafts; }
    const AiComposerDraftStore& composerDrafts() const { return m_composerDrafts; }
    bool isEditingQueuedPrompt() const { return m_editingQueuedPromptId.has_value(); }

    // Empties text, chips and attachments; no notification.
    void clearLiveComposerDraft();
    // Replaces the attachments, then keeps the draft for the selected chat.
    void setComposerPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments);
    // Stores the live composer as the selected chat's draft (an empty one
    // removes it); nothing without a selection or while a queued prompt is edited.
    void persistLiveComposerDraftToSelectedChat();
    // Ends the edit of a queued prompt: the composer of that chat, when it is
    // shown, gets back what it held before the edit.
    void cancelQueuedPromptEdit();
    // Ends an open edit, then forgets every queued prompt.
    void clearAllPromptQueues();

    // State a test sets up directly.
    class Testing;

private:
    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    QString m_promptText;
    QList<AiComposerContextChip> m_composerContextChips;
    QList<ChatPendingAttachmentModel> m_pendingAttachments;
    AiComposerDraftStore m_composerDrafts;
    std::optional<QString> m_editingQueuedPromptId;
    std::optional<QString> m_editingQueuedPromptChatId;
    std::optional<AiComposerDraft> m_draftBeforeQueuedPromptEdit;
};

class AiAssistantLiveDraft::Testing {
public:
    explicit Testing(AiAssistantLiveDraft& draft) : m_draft(draft) {}
    QString& promptText() { return m_draft.m_promptText; }
    QList<AiComposerContextChip>& chips() { return m_draft.m_composerContextChips; }
    // A queued prompt of `chatId` is being edited; `before` is what the composer held.
    void editQueuedPrompt(const QString& promptId, const QString& chatId, std::optional<AiComposerDraft> before)
    {
        m_draft.m_editingQueuedPromptId = promptId;
        m_draft.m_editingQueuedPromptChatId = chatId;
        m_draft.m_draftBeforeQueuedPromptEdit = std::move(before);
    }

private:
    AiAssistantLiveDraft& m_draft;
};
