/*
 * Answers every send with a "not found" message, as its queue is empty, and passes on the
 * assistant's changes while the receiver lives.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant_least.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/crash/guarded_scope.h"

QCoro::Task<std::optional<QString>> AiPromptQueueAssistantLeast::sendQueuedPromptNow(QString)
{
    co_return QStringLiteral("Queued message not found.");
}

void AiPromptQueueAssistantLeast::watch(QObject* receiver, std::function<void()> onChange)
{
    QObject::connect(&m_assistant, &ControllerAiAssistant::changed, receiver, onChange);
}
