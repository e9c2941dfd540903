/*
 * Connects the usage chip row to the live controllers. Reads go straight through on each call and
 * nothing is cached, so a view that reads again after a changed signal sees the controllers'
 * current values. Requests go the other way, and the coroutine work of a sync is started without
 * waiting for it.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_source_adapter.h"

#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "infra/crash/guarded_scope.h"

AiContextUsageSourceAdapter::AiContextUsageSourceAdapter(ControllerAiAssistant& assistant, QObject* parent)
    : AiContextUsageSource(parent), m_assistant(assistant)
{
    // Two signals feed the one changed signal, the usage chip's own surface and the controller as
    // a whole. A single action that raises both makes the views read twice.
    connect(&assistant.usageChipSurface(), &AiSurfaceNotifier::changed, this, &AiContextUsageSource::changed);
    connect(&assistant, &ControllerAiAssistant::changed, this, &AiContextUsageSource::changed);
}

AiContextUsageChip AiContextUsageSourceAdapter::usageChip() const
{
    return m_assistant.usageChip();
}

std::optional<AiContextUsageReport> AiContextUsageSourceAdapter::usageReport() const
{
    return m_assistant.usageReport();
}

QSet<QString> AiContextUsageSourceAdapter::hiddenSegmentIds() const
{
    // An unknown role counts as a member, so the segment stays hidden until a role is there that
    // allows it.
    const std::optional<UserRole> role = m_assistant.userRole();
    if (!role || *role == UserRole::member)
        return {QStringLiteral("subagents")};
    return {};
}

void AiContextUsageSourceAdapter::ensureUsageChipFresh()
{
    m_assistant.ensureUsageChipFresh();
}

AiContextUsageReport AiContextUsageSourceAdapter::usagePanelFallbackReport()
{
    return m_assistant.usagePanelFallbackReport();
}

int AiContextUsageSourceAdapter::excludedMessageCount() const
{
    // No selected chat, or an id without a session, counts as nothing excluded.
    const std::optional<QString> id = m_assistant.selectedChatId();
    const ChatSessionModel* chat = id ? m_assistant.chatSessionById(*id) : nullptr;
    return chat ? int(chat->excludedFromContextMessageIds.size()) : 0;
}

QCoro::Task<void> AiContextUsageSourceAdapter::clearContextExclusions()
{
    // The controller's call is synchronous and a QCoro task starts at once, so the exclusions are
    // cleared before the caller gets the task back.
    m_assistant.clearContextExclusions();
    co_return;
}

AiCodebaseIndexSourceAdapter::AiCodebaseIndexSourceAdapter(ControllerCursorWorkspace& index,
                                                           ControllerAiAssistant& assistant, QObject* parent)
    : AiCodebaseIndexSource(parent), m_index(index), m_assistant(assistant)
{
    connect(&index, &ControllerCursorWorkspace::changed, this, &AiCodebaseIndexSource::changed);
}

AiCodebaseIndexState AiCodebaseIndexSourceAdapter::indexState() const
{
    // Fills a snapshot from two controllers: the index figures come from the workspace, the
    // project name from the assistant. The name stays empty without a project.
    AiCodebaseIndexState state;
    state.phase = m_index.phase();
    state.percentComplete = m_index.percentComplete();
    state.workspaceRoot = m_index.projectRoot();
    state.lastSynced = m_index.lastSynced();
    state.errorMessage = m_index.errorText();
    state.fileCount = m_index.fileCount();
    state.symbolCount = m_index.symbolEntryCount();
    state.autoIndex = m_index.autoIndexEnabled();
    state.respectIgnore = m_index.respectIgnoreFiles();
    state.statusLabel = m_index.statusLabel();
    state.runtimeVersionLabel = m_index.aiRuntimeVersionLabel();
    if (const std::optional<ProjectModel> project = m_assistant.selectedProject())
        state.projectName = project->name.trimmed();
    return state;
}

void AiCodebaseIndexSourceAdapter::sync()
{
    // Returns while the sync may still be running; the caller gets neither a result nor a point to
    // wait on.
    GuardedScope::start(m_index.sync());
}

void AiCodebaseIndexSourceAdapter::deleteIndex()
{
    m_index.deleteIndex();
}

void AiCodebaseIndexSourceAdapter::setAutoIndexEnabled(bool on)
{
    m_index.setAutoIndexEnabled(on);
}

void AiCodebaseIndexSourceAdapter::setRespectIgnoreFiles(bool on)
{
    m_index.setRespectIgnoreFiles(on);
}
