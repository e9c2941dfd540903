#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant_adapter.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/composer/ai_composer_slash_catalog.h"

AiComposerBarAssistantAdapter::AiComposerBarAssistantAdapter(ControllerAiAssistant& assistant,
                                                             ControllerCursorWorkspace* workspace)
    : m_assistant(assistant), m_workspace(workspace)
{
}

AiComposerBarInputs AiComposerBarAssistantAdapter::inputs() const
{
    AiComposerBarInputs inputs;
    inputs.selectedChatId = m_assistant.chats().selectedChatId();
    const QString chatId = inputs.selectedChatId.value_or(QString());
    inputs.turnBusy = m_assistant.isSelectedChatTurnBusy();
    const AiAssistantPromptQueue& queue = m_assistant.promptQueue();
    inputs.canQueue = queue.canQueueInSelectedChat();
    inputs.queuedCount = chatId.isEmpty() ? 0 : queue.queuedPromptCountForChat(chatId);
    inputs.queuePending = inputs.queuedCount > 0;
    const AiAssistantLiveDraft& live = m_assistant.liveDraft();
    inputs.editingQueued =
        live.isEditingQueuedPrompt() && !chatId.isEmpty() && live.editingQueuedPromptChatId() == chatId;
    inputs.optimising = m_assistant.isOptimizingPrompt();
    AiAssistantComposerDraft& draft = m_assistant.composerDraft();
    inputs.pendingAttachments = draft.pendingAttachments();
    inputs.contextChips = draft.composerContextChips();
    inputs.agentMode = m_assistant.composer().agentMode();
    inputs.sendBlockReason = m_workspace ? m_workspace->aiChatSendBlockReason() : std::nullopt;
    return inputs;
}

QString AiComposerBarAssistantAdapter::promptText() const
{
    return m_assistant.composerDraft().promptText();
}

void AiComposerBarAssistantAdapter::setPromptText(const QString& text)
{
    m_assistant.composerDraft().setPromptText(text, false);
}

bool AiComposerBarAssistantAdapter::isChatSwitchInProgress() const
{
    return m_assistant.chatList().isChatSwitchInProgress();
}

QList<AiComposerSlashItem> AiComposerBarAssistantAdapter::quickSlashItems(const AiComposerSlashTrigger& trigger) const
{
    // Until the menu reports its own list: the dashboard's projects as the other projects.
    AiComposerSlashCatalogInputs inputs = m_menuSource.projectInputs();
    inputs.projects = m_menuSource.dashboardProjects();
    inputs.query = trigger.query;
    inputs.trigger = trigger.trigger;
    return AiComposerSlashCatalog::build(inputs);
}

void AiComposerBarAssistantAdapter::applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart,
                                                                int caretOffset)
{
    m_assistant.composerDraft().applyComposerSlashSelection(item, triggerStart, caretOffset);
}

void AiComposerBarAssistantAdapter::removePendingAttachment(const QString& attachmentId)
{
    m_assistant.composerDraft().removePendingAttachment(attachmentId);
}

void AiComposerBarAssistantAdapter::removeComposerContextChip(const QString& chipKey)
{
    m_assistant.composerDraft().removeComposerContextChip(chipKey);
}

void AiComposerBarAssistantAdapter::stopStreaming()
{
    GuardedScope::start(m_assistant.stopStreaming());
}

void AiComposerBarAssistantAdapter::watch(QObject* receiver, std::function<void()> onChange)
{
    QObject::connect(&m_assistant, &ControllerAiAssistant::changed, receiver, onChange);
    if (m_workspace)
        QObject::connect(m_workspace, &ControllerCursorWorkspace::changed, receiver, onChange);
}
