#pragma once
// Least form of the usage chip's side of chat switching, until the context
// budget and usage land: new chats get the model catalog's default budget for
// the composer's model; no usage is kept or shown per chat.

#include "controller/ai_assistant_controller/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"
#include "services/ai/ai_model_catalog.h"

class AiChatUsageSideLeast final : public AiChatUsageSide {
public:
    explicit AiChatUsageSideLeast(const AiAssistantComposer& composer) : m_composer(composer) {}

    qint64 defaultContextBudgetForCurrentModel() const override
    {
        return AiModelCatalog::defaultContextBudgetFor(m_composer.autoModel(), m_composer.selectedModelId());
    }
    void hydrateContextUsageFromChat(const ChatSessionModel&) override {}
    void stashUsageChipForChat(const QString&) override {}
    void restoreUsageChipForChat(const QString&) override {}
    void clearUsageChipIfViewingEmptyChat() override {}
    void invalidateContextCaches() override {}

private:
    const AiAssistantComposer& m_composer;
};
