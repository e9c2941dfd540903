#pragma once
// What the composer's model settings need of the rest of the assistant: the
// chats (for the mode stored on a chat and the chat's context budget), the
// chat document write, the budget kept across a model change, and the
// composer's snack-bar notice.

#include "model/chat/chat_session_model.h"

#include <QString>

#include <optional>

class AiComposerSettingsNeighbours {
public:
    virtual ~AiComposerSettingsNeighbours() = default;
    virtual std::optional<QString> selectedChatId() const = 0;
    // The chat of the loaded chat list, none when it is not listed.
    virtual std::optional<ChatSessionModel> chatById(const QString& chatId) const = 0;
    // Stores the chat's composer mode on its document (not awaited).
    virtual void updateChatAgentMode(const QString& chatId, const QString& agentModeId) = 0;
    // Keeps the selected chat's budget sensible for the model chosen now.
    virtual void reconcileContextBudgetAfterModelChange(bool previousAutoModel, bool previousMaxMode,
                                                        const QString& previousModelId, qint64 chatBudget) = 0;

protected:
    AiComposerSettingsNeighbours() = default;
    AiComposerSettingsNeighbours(const AiComposerSettingsNeighbours&) = default;
    AiComposerSettingsNeighbours& operator=(const AiComposerSettingsNeighbours&) = default;
};
