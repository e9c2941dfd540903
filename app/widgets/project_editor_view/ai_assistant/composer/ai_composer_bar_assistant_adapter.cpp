/*
 * Connects the composer bar to the assistant controller by passing each call on, without keeping a
 * copy of any chat state. inputs() gathers a fresh set of values at each call, and watch() tells
 * the bar when to ask again. Edits go straight to the controller, while the rows of the "/" and
 * "@" menu come from the menu source held here.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant_adapter.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/agent/ai_cursor_send_images_helper.h"
#include "services/ai/composer/ai_composer_slash_catalog.h"

#include <utility>

// The controller is held by reference and the workspace by plain pointer, so both must outlive the
// adapter. The workspace may be null; the uses below check for it.
AiComposerBarAssistantAdapter::AiComposerBarAssistantAdapter(ControllerAiAssistant& assistant,
                                                             ControllerCursorWorkspace* workspace,
                                                             std::shared_ptr<EditorControllers> controllers)
    : m_assistant(assistant), m_workspace(workspace), m_menuSource(std::move(controllers))
{
}

AiComposerBarInputs AiComposerBarAssistantAdapter::inputs() const
{
    AiComposerBarInputs inputs;
    inputs.selectedChatId = m_assistant.selectedChatId();
    const QString chatId = inputs.selectedChatId.value_or(QString());
    inputs.turnBusy = m_assistant.isSelectedChatTurnBusy();
    inputs.canQueue = m_assistant.canQueueInSelectedChat();
    // With no chat selected the id is empty and the count is 0 without asking the controller.
    // queuePending is derived from this count, so the two cannot disagree.
    inputs.queuedCount = chatId.isEmpty() ? 0 : m_assistant.queuedPromptCountForChat(chatId);
    inputs.queuePending = inputs.queuedCount > 0;
    inputs.editingQueued = m_assistant.isEditingQueuedPromptInSelectedChat();
    inputs.optimising = m_assistant.isOptimizingPrompt();
    inputs.pendingAttachments = m_assistant.pendingAttachments();
    // The note depends on the attachments and the project's type, so it is worked out after both
    // are known and stays unset when nothing is attached. Without a selected project an empty type
    // id is passed.
    if (!inputs.pendingAttachments.isEmpty()) {
        const std::optional<ProjectModel> project = m_assistant.selectedProject();
        inputs.attachmentNote =
            AiCursorSendImagesHelper::projectCopyNote(inputs.pendingAttachments, project ? project->typeId : QString());
    }
    inputs.contextChips = m_assistant.composerContextChips();
    inputs.agentMode = m_assistant.agentMode();
    inputs.sendBlockReason = m_workspace ? m_workspace->aiChatSendBlockReason() : std::nullopt;
    return inputs;
}

QString AiComposerBarAssistantAdapter::promptText() const
{
    return m_assistant.promptText();
}

void AiComposerBarAssistantAdapter::setPromptText(const QString& text)
{
    // The false asks the controller not to notify, as the interface promises for a keystroke; a
    // notice would make the bar read its own text back while the user types.
    m_assistant.setPromptText(text, false);
}

bool AiComposerBarAssistantAdapter::isChatSwitchInProgress() const
{
    return m_assistant.isChatSwitchInProgress();
}

QList<AiComposerSlashItem> AiComposerBarAssistantAdapter::quickSlashItems(const AiComposerSlashTrigger& trigger) const
{
    // Until the menu reports its own list: the dashboard's projects as the other projects.
    AiComposerSlashCatalogInputs inputs = m_menuSource.projectInputs();
    // The catalog inputs start as the current project's values; the other projects and the trigger
    // are filled in on this local copy, so the menu source is left as it was.
    inputs.projects = m_menuSource.dashboardProjects();
    inputs.query = trigger.query;
    inputs.trigger = trigger.trigger;
    return AiComposerSlashCatalog::build(inputs);
}

void AiComposerBarAssistantAdapter::applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart,
                                                                int caretOffset)
{
    m_assistant.applyComposerSlashSelection(item, triggerStart, caretOffset);
}

void AiComposerBarAssistantAdapter::removePendingAttachment(const QString& attachmentId)
{
    m_assistant.removePendingAttachment(attachmentId);
}

void AiComposerBarAssistantAdapter::removeComposerContextChip(const QString& chipKey)
{
    m_assistant.removeComposerContextChip(chipKey);
}

void AiComposerBarAssistantAdapter::stopStreaming()
{
    // The bar's call returns no task, so the stop is handed to GuardedScope and a caller cannot
    // wait here for the turn to end.
    GuardedScope::start(m_assistant.stopStreaming());
}

void AiComposerBarAssistantAdapter::watch(QObject* receiver, std::function<void()> onChange)
{
    // With receiver as the context object, Qt drops the connection when it is destroyed. Each call
    // to watch() adds connections, so watching twice runs onChange twice per change.
    QObject::connect(&m_assistant, &ControllerAiAssistant::changed, receiver, onChange);
    if (m_workspace)
        QObject::connect(m_workspace, &ControllerCursorWorkspace::changed, receiver, onChange);
}
