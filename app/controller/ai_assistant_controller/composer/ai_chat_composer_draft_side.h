#pragma once
// The composer's side of chat switching: the live composer and the per-chat
// drafts are the composer draft's, the edit of a queued prompt is the live
// draft's, and a chat brings the agent mode stored on it (the composer's).

#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"

class AiChatComposerDraftSide final : public AiChatComposerSide {
public:
    AiChatComposerDraftSide(AiAssistantComposerDraft& draft, AiAssistantLiveDraft& liveDraft,
                            AiAssistantComposer& composer)
        : m_draft(draft), m_liveDraft(liveDraft), m_composer(composer)
    {
    }

    void stashComposerDraftForChat(const QString& chatId) override { m_draft.stashComposerDraftForChat(chatId); }
    void applyComposerDraftForChat(const QString& chatId) override { m_draft.applyComposerDraftForChat(chatId); }
    void carryLiveComposerDraftToChat(const QString& chatId) override { m_draft.carryLiveComposerDraftToChat(chatId); }
    void removeComposerDraftForChat(const QString& chatId) override { m_draft.clearComposerDraftForChat(chatId); }
    void clearLiveComposerDraft() override { m_draft.clearLiveComposer(); }
    void cancelQueuedPromptEditForChat(const QString& chatId) override
    {
        if (m_liveDraft.isEditingQueuedPrompt() && m_liveDraft.editingQueuedPromptChatId() == chatId)
            m_liveDraft.cancelQueuedPromptEdit();
    }
    void applyAgentModeForChat(const QString& chatId) override { m_composer.applyAgentModeForChat(chatId); }
    void resetAgentModes() override { m_composer.resetAgentModes(); }
    QString preferredAgentModeId() const override { return AiAgentModeX::id(m_composer.defaultAgentMode()); }

private:
    AiAssistantComposerDraft& m_draft;
    AiAssistantLiveDraft& m_liveDraft;
    AiAssistantComposer& m_composer;
};
