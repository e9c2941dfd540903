#pragma once
// The edit of a queued prompt that borrows the composer, and the live
// composer operations the session reset and the prompt queue need. The live
// composer itself (text, context chips, attachments) and the per-chat drafts
// are the composer draft's (ai_assistant_composer_draft.h).
//
// Invariant: while a queued prompt is edited, the live composer is never
// written to the draft store.

#include "model/message/message_attachment_model.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/composer/ai_composer_draft_store.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class AiAssistantChats;
class AiAssistantComposerDraft;
class AiAssistantHost;
class AiAssistantTurns;

class AiAssistantLiveDraft {
public:
    AiAssistantLiveDraft(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                         AiAssistantComposerDraft& composer);
    AiAssistantLiveDraft(const AiAssistantLiveDraft&) = delete;
    AiAssistantLiveDraft& operator=(const AiAssistantLiveDraft&) = delete;

    const QString& promptText() const;
    QList<AiComposerContextChip> composerContextChips() const;
    QList<ChatPendingAttachmentModel> pendingAttachments() const;
    AiComposerDraftStore& composerDrafts();
    bool isEditingQueuedPrompt() const { return m_editingQueuedPromptId.has_value(); }
    // The chat whose queued prompt is being edited; none without an edit.
    const std::optional<QString>& editingQueuedPromptChatId() const { return m_editingQueuedPromptChatId; }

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
    const std::optional<QString>& editingQueuedPromptId() const { return m_editingQueuedPromptId; }
    // A queued prompt of the chat borrows the composer; `stash` is what the
    // composer held (none: it ends empty).
    void beginQueuedPromptEdit(const QString& promptId, const QString& chatId, std::optional<AiComposerDraft> stash)
    {
        m_editingQueuedPromptId = promptId;
        m_editingQueuedPromptChatId = chatId;
        m_draftBeforeQueuedPromptEdit = std::move(stash);
    }
    // Ends the edit without touching the composer; what it had stashed.
    std::optional<AiComposerDraft> takeQueuedPromptEdit()
    {
        m_editingQueuedPromptId.reset();
        m_editingQueuedPromptChatId.reset();
        return std::exchange(m_draftBeforeQueuedPromptEdit, std::nullopt);
    }
    // Ends an open edit, then forgets every queued prompt.
    void clearAllPromptQueues();

    // State a test sets up directly.
    class Testing;

private:
    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantComposerDraft& m_composer;
    std::optional<QString> m_editingQueuedPromptId;
    std::optional<QString> m_editingQueuedPromptChatId;
    std::optional<AiComposerDraft> m_draftBeforeQueuedPromptEdit;
};

class AiAssistantLiveDraft::Testing {
public:
    explicit Testing(AiAssistantLiveDraft& draft) : m_draft(draft) {}
    // The composer's live text, set without any of an edit's effects.
    QString& promptText();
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
