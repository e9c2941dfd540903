#pragma once
// Least form of the workspace around a turn, until the analyzer, the IDE
// terminal, the dashboard list, chat worktrees, the disk file models and the
// callback bridge reach the assistant: the agent works in the project root;
// no analyzer problem, terminal section or linked project is known; the
// context chips are the composer's; nothing waits to be applied or reloaded;
// the stack files are resolved for the working folder and kept in memory
// (nothing is written into the project), with no Firebase binding.

#include "controller/ai_assistant_controller/ai_turn_start_neighbours.h"
#include "services/project/orvane_stack_meta_helper.h"

class AiAssistantComposerDraft;

class AiTurnWorkspaceLeast final : public AiTurnWorkspace {
public:
    explicit AiTurnWorkspaceLeast(AiAssistantComposerDraft& draft) : m_draft(draft) {}

    QString agentCwdForChat(const QString&, const QString& projectRoot) override { return projectRoot; }
    QList<AiAnalyzerProblem> analyzerProblems() override { return {}; }
    std::optional<QString> agentTerminalFilesSection() override { return std::nullopt; }
    AiLinkedProjects dashboardProjects() override { return {}; }
    QStringList contextChipPaths() override;
    int projectFileCount() override { return 0; }
    QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext, QString, QString) override { co_return; }
    QCoro::Task<void> reloadDiskFileModels() override { co_return; }
    QCoro::Task<void> prepareStackInfrastructure(QString workingFolder, QString projectTypeId) override;
    std::optional<OrvaneStackMetaModel> stackMeta() override { return m_stackMeta; }
    std::optional<IntegrationBindingModel> linkedFirebaseBinding() override;

private:
    AiAssistantComposerDraft& m_draft;
    std::optional<OrvaneStackMetaModel> m_stackMeta;
};
