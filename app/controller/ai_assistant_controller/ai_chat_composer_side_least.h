#pragma once
// Least form of the composer's side of chat switching, until the per-chat
// composer drafts and the per-chat agent modes land: no draft is kept per
// chat (the live composer stays as it is, so nothing typed is lost), no
// queued prompt is being edited, and a chat brings no mode of its own.

#include "controller/ai_assistant_controller/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"

class AiChatComposerSideLeast final : public AiChatComposerSide {
public:
    explicit AiChatComposerSideLeast(const AiAssistantComposer& composer) : m_composer(composer) {}

    void stashComposerDraftForChat(const QString&) override {}
    void applyComposerDraftForChat(const QString&) override {}
    void carryLiveComposerDraftToChat(const QString&) override {}
    void removeComposerDraftForChat(const QString&) override {}
    void clearLiveComposerDraft() override {}
    void cancelQueuedPromptEditForChat(const QString&) override {}
    void applyAgentModeForChat(const QString&) override {}
    void resetAgentModes() override {}
    QString preferredAgentModeId() const override { return AiAgentModeX::id(m_composer.defaultAgentMode()); }

private:
    const AiAssistantComposer& m_composer;
};
