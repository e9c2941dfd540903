#pragma once
// The prompt queue strip's neighbour as the assistant controller has it: the
// selected chat's queue and its commands, over the composer's face
// (ai_assistant_faces.h).

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

class AiAssistantComposerFace;

class AiPromptQueueAssistantAdapter final : public AiPromptQueueAssistant {
public:
    explicit AiPromptQueueAssistantAdapter(AiAssistantComposerFace& assistant) : m_assistant(assistant) {}

    QList<AiPromptQueueItem> promptQueue() const override;
    std::optional<QString> editingQueuedPromptId() const override;
    void clearPromptQueue() override;
    void reorderQueuedPrompt(int oldIndex, int newIndex) override;
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) override;
    void restoreQueuedPromptToComposer(const QString& itemId) override;
    void removeQueuedPrompt(const QString& itemId) override;
    void watch(QObject* receiver, std::function<void()> onChange) override;

private:
    AiAssistantComposerFace& m_assistant;
};
