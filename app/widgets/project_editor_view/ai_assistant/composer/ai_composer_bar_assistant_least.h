#pragma once
// Least form for the composer bar until its piece lands: an empty prompt
// queue (views of the bar without a controller queue): nothing is queued
// and its actions have nothing to act on.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

class ControllerAiAssistant;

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
