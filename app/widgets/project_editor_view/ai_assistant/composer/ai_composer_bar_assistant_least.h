#pragma once
// Least forms of what the composer bar and the prompt queue need of the
// assistant controller that it does not offer yet, each until its own piece
// lands (the controller's prompt queue, the user stop of a turn, the "/" and
// "@" catalog):
//
// - canQueueInSelectedChat: a submit queues while the selected chat's turn is busy;
// - the prompt queue: no prompt is ever queued, so the queue shows nothing
//   and its actions have nothing to act on;
// - the stop: the turn is marked as stopped by the user and its stream
//   subscription cancelled; the turn's own end does the rest;
// - the catalog: no quick rows, so the menu opens only on the rows it reports.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

class ControllerAiAssistant;

namespace AiComposerQueueStateLeast {
bool canQueueInSelectedChat(ControllerAiAssistant& assistant);
} // namespace AiComposerQueueStateLeast

namespace AiComposerStopLeast {
void stopSelectedChatTurn(ControllerAiAssistant& assistant);
} // namespace AiComposerStopLeast

namespace AiComposerSlashCatalogLeast {
QList<AiComposerSlashItem> build(const AiComposerSlashTrigger& trigger);
} // namespace AiComposerSlashCatalogLeast

class AiPromptQueueAssistantLeast final : public AiPromptQueueAssistant {
public:
    explicit AiPromptQueueAssistantLeast(ControllerAiAssistant& assistant) : m_assistant(assistant) {}

    QList<AiPromptQueueItem> promptQueue() const override { return {}; }
    std::optional<QString> editingQueuedPromptId() const override { return std::nullopt; }
    void clearPromptQueue() override {}
    void reorderQueuedPrompt(int, int) override {}
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) override;
    void restoreQueuedPromptToComposer(const QString&) override {}
    void removeQueuedPrompt(const QString&) override {}
    void watch(QObject* receiver, std::function<void()> onChange) override;

private:
    ControllerAiAssistant& m_assistant;
};
