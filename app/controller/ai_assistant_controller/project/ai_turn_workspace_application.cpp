/*
 * Answers a turn's questions about its surroundings by asking the owners at the moment of the
 * call: the objects given at construction, and the analyzer, terminal and dashboard through their
 * global access points. The one value kept here is the stack folder, which
 * prepareStackInfrastructure sets and linkedFirebaseBinding reads, so the preparation has to come
 * first.
 */
#include "controller/ai_assistant_controller/project/ai_turn_workspace_application.h"

#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/project/ai_dashboard_projects.h"
#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "services/ide/workspace_diagnostics_source.h"
#include "services/project/integration_binding_helper.h"

QString AiTurnWorkspaceOfApplication::agentCwdForChat(const QString& chatId, const QString& projectRoot)
{
    return m_conversation.agentCwdForChat(chatId, projectRoot);
}

QList<AiAnalyzerProblem> AiTurnWorkspaceOfApplication::analyzerProblems()
{
    QList<AiAnalyzerProblem> problems;
    const WorkspaceDiagnosticsSource* analyzer = WorkspaceDiagnosticsSource::current();
    // Without an analyzer the list is empty, just as for a project without problems.
    if (!analyzer)
        return problems;
    for (const AnalyzerDiagnosticModel& diagnostic : analyzer->diagnostics())
        problems.append({diagnostic.severity, diagnostic.file, diagnostic.line, diagnostic.message});
    return problems;
}

std::optional<QString> AiTurnWorkspaceOfApplication::agentTerminalFilesSection()
{
    // Only a terminal that was opened has files to show; none is made here.
    if (!appContainer().isCreated(ideTerminalController))
        return std::nullopt;
    return appContainer().read(ideTerminalController).agentTerminalFilesSection();
}

AiLinkedProjects AiTurnWorkspaceOfApplication::dashboardProjects()
{
    return AiDashboardProjects::current();
}

QStringList AiTurnWorkspaceOfApplication::contextChipPaths()
{
    QStringList paths;
    // Paths keep the chips' order and are trimmed, and duplicates stay. Chips with " a.txt ", a
    // blank path and "a.txt" give two entries, both "a.txt".
    for (const AiComposerContextChip& chip : m_draft.composerContextChips())
        if (chip.path && !chip.path->trimmed().isEmpty())
            paths << chip.path->trimmed();
    return paths;
}

int AiTurnWorkspaceOfApplication::projectFileCount()
{
    // Counts the assistant's copy of the files, not the folder on disk, so it is as fresh as the
    // last reload.
    return int(m_files.files().size());
}

QCoro::Task<void> AiTurnWorkspaceOfApplication::markWorktreePendingAfterTurn(AiTurnContext context, QString projectId,
                                                                             QString projectRoot)
{
    auto marking = m_worktrees.markWorktreePendingAfterTurn(context, projectId, projectRoot);
    co_await marking;
}

QCoro::Task<void> AiTurnWorkspaceOfApplication::reloadDiskFileModels()
{
    auto reloading = m_files.reloadDiskFileModelsAfterAgentWrites();
    co_await reloading;
}

QCoro::Task<void> AiTurnWorkspaceOfApplication::prepareStackInfrastructure(QString workingFolder, QString projectTypeId)
{
    m_stack.prepare(workingFolder, projectTypeId);
    // Each preparation replaces the folder of the one before. Nothing is awaited in this
    // coroutine, so the folder is set in the same run as the preparation.
    m_stackFolder = workingFolder;
    co_return;
}

std::optional<OrvaneStackMetaModel> AiTurnWorkspaceOfApplication::stackMeta()
{
    return m_stack.stackMeta();
}

std::optional<IntegrationBindingModel> AiTurnWorkspaceOfApplication::linkedFirebaseBinding()
{
    // Before the first preparation the folder is still empty, and the lookup is made with that
    // empty path.
    return IntegrationBindingHelper::linkedFirebaseBindingSync(m_stackFolder);
}
