/*
 * Passes the queue strip's calls and its change subscription on to the assistant's composer face,
 * holding only a reference, so the face must outlive the adapter. Apart from a reorder's target
 * index, arguments go through unaltered.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_assistant_adapter.h"

#include "controller/ai_assistant_controller/ai_assistant_faces.h"

QList<AiPromptQueueItem> AiPromptQueueAssistantAdapter::promptQueue() const
{
    return m_assistant.promptQueueItems();
}

std::optional<QString> AiPromptQueueAssistantAdapter::editingQueuedPromptId() const
{
    return m_assistant.editingQueuedPromptId();
}

void AiPromptQueueAssistantAdapter::clearPromptQueue()
{
    m_assistant.clearPromptQueue();
}

// Dropping row 0 just after row 1 arrives as (0, 2) and goes on as (0, 1); moving row 2 up to
// place 1 arrives as (2, 1) and stays so.
void AiPromptQueueAssistantAdapter::reorderQueuedPrompt(int oldIndex, int newIndex)
{
    // The strip counts the dragged row in its old place; the queue takes the
    // row's final position.
    m_assistant.reorderQueuedPrompt(oldIndex, newIndex > oldIndex ? newIndex - 1 : newIndex);
}

QCoro::Task<std::optional<QString>> AiPromptQueueAssistantAdapter::sendQueuedPromptNow(QString itemId)
{
    auto sending = m_assistant.sendQueuedPromptNow(std::move(itemId));
    co_return co_await sending;
}

void AiPromptQueueAssistantAdapter::restoreQueuedPromptToComposer(const QString& itemId)
{
    m_assistant.restoreQueuedPromptToComposer(itemId);
}

void AiPromptQueueAssistantAdapter::removeQueuedPrompt(const QString& itemId)
{
    m_assistant.removeQueuedPrompt(itemId);
}

void AiPromptQueueAssistantAdapter::watch(QObject* receiver, std::function<void()> onChange)
{
    m_assistant.watchChanges(receiver, std::move(onChange));
}
