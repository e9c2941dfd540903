#pragma once
// The composer's neighbours as the assistant controller has them: the chats,
// the chat document write (a chat's composer mode is stored on it) and the
// budget. The composer's notices reach the panel through the sink the panel
// sets on the composer.

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/composer/ai_composer_settings_neighbours.h"

class AiAssistantChatParts;
class AiAssistantContextParts;

class AssistantComposerDraftNeighbours final : public AiComposerDraftNeighbours {
public:
    AssistantComposerDraftNeighbours(AiAssistantChatParts& chatParts, AiAssistantContextParts& contextParts)
        : m_chatParts(chatParts), m_contextParts(contextParts)
    {
    }

    std::optional<QString> selectedChatId() const override;
    // The chat list's switch: text reports from then until its next frame are
    // dropped, and the composer bar reports its text again afterwards.
    bool isChatSwitchInProgress() const override;
    bool isEditingQueuedPrompt() const override;
    std::optional<QString> projectRoot() const override;
    void recordContextPick(const AiComposerSlashItem& item, const std::optional<QString>& projectRoot) override;
    void notifyUi() override;
    void notifyUiImmediate() override;
    void refreshContextUsageChip() override;
    void endAbortedOutgoing(const QString& chatId) override;

private:
    AiAssistantChatParts& m_chatParts;
    AiAssistantContextParts& m_contextParts;
};

class AssistantComposerSettingsNeighbours final : public AiComposerSettingsNeighbours {
public:
    AssistantComposerSettingsNeighbours(AiAssistantChatParts& chatParts, AiAssistantContextParts& contextParts)
        : m_chatParts(chatParts), m_contextParts(contextParts)
    {
    }

    std::optional<QString> selectedChatId() const override;
    std::optional<ChatSessionModel> chatById(const QString& chatId) const override;
    void updateChatAgentMode(const QString& chatId, const QString& agentModeId) override;
    void reconcileContextBudgetAfterModelChange(bool previousAutoModel, bool previousMaxMode,
                                                const QString& previousModelId, qint64 chatBudget) override;

private:
    AiAssistantChatParts& m_chatParts;
    AiAssistantContextParts& m_contextParts;
};
