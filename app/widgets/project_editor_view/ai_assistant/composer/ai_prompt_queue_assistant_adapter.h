#pragma once
// The prompt queue strip's neighbour as the assistant controller has it: the
// selected chat's queue and its commands (ai_assistant_prompt_queue.h).

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

class ControllerAiAssistant;

class AiPromptQueueAssistantAdapter final : public AiPromptQueueAssistant {
public:
    explicit AiPromptQueueAssistantAdapter(ControllerAiAssistant& assistant) : m_assistant(assistant) {}

    QList<AiPromptQueueItem> promptQueue() const override;
    std::optional<QString> editingQueuedPromptId() const override;
    void clearPromptQueue() override;
    void reorderQueuedPrompt(int oldIndex, int newIndex) override;
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) override;
    void restoreQueuedPromptToComposer(const QString& itemId) override;
    void removeQueuedPrompt(const QString& itemId) override;
    void watch(QObject* receiver, std::function<void()> onChange) override;

private:
    ControllerAiAssistant& m_assistant;
};
