// The queued prompt edit and the live composer operations of the session.

#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"

#include <utility>

AiAssistantLiveDraft::AiAssistantLiveDraft(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                           AiAssistantComposerDraft& composer)
    : m_host(host), m_chats(chats), m_turns(turns), m_composer(composer)
{
}

const QString& AiAssistantLiveDraft::promptText() const
{
    return m_composer.promptText();
}

QList<AiComposerContextChip> AiAssistantLiveDraft::composerContextChips() const
{
    return m_composer.composerContextChips();
}

QList<ChatPendingAttachmentModel> AiAssistantLiveDraft::pendingAttachments() const
{
    return m_composer.pendingAttachments();
}

AiComposerDraftStore& AiAssistantLiveDraft::composerDrafts()
{
    return m_composer.draftStore();
}

void AiAssistantLiveDraft::clearLiveComposerDraft()
{
    m_composer.clearLiveComposer();
}

void AiAssistantLiveDraft::setComposerPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments)
{
    m_composer.setPendingAttachments(attachments);
}

void AiAssistantLiveDraft::persistLiveComposerDraftToSelectedChat()
{
    m_composer.persistLiveComposerDraftToSelectedChat();
}

void AiAssistantLiveDraft::cancelQueuedPromptEdit()
{
    if (!isEditingQueuedPrompt())
        return;
    const QString chatId = m_editingQueuedPromptChatId.value_or(QString());
    const std::optional<AiComposerDraft> kept = std::exchange(m_draftBeforeQueuedPromptEdit, std::nullopt);
    m_editingQueuedPromptId.reset();
    m_editingQueuedPromptChatId.reset();
    if (chatId.isEmpty() || m_chats.selectedChatId() != chatId)
        return;
    if (kept) {
        m_composer.replaceLiveComposer(*kept);
        m_composer.draftStore().save(chatId, kept->text, kept->chips, kept->attachments);
    } else {
        m_composer.clearLiveComposer();
        m_composer.draftStore().clear(chatId);
    }
}

void AiAssistantLiveDraft::clearAllPromptQueues()
{
    if (isEditingQueuedPrompt())
        cancelQueuedPromptEdit();
    if (m_turns.clearPromptQueues())
        m_host.notifyUi();
}

QString& AiAssistantLiveDraft::Testing::promptText()
{
    return AiAssistantComposerDraft::Testing(m_draft.m_composer).promptText();
}
