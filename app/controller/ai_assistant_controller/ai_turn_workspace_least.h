#pragma once
// Least form of the workspace around a turn, until the analyzer, the IDE
// terminal, the dashboard list and chat worktrees reach the assistant: the
// agent works in the project root; no analyzer problem or linked project is
// known; the terminal's section is the IDE terminal's once it exists; the context chips are the composer's; nothing
// waits to be applied. The assistant's copy of the files is read from disk
// again after a turn (the agent edited the folder), and the callback bridge
// and stack files are prepared for real (AiTurnStackInfrastructure), with no
// Firebase binding.

#include "controller/ai_assistant_controller/ai_turn_start_neighbours.h"
#include "services/project/orvane_stack_meta_helper.h"

class AiAssistantComposerDraft;
class AiAssistantProjectFiles;
class AiTurnStackInfrastructure;

class AiTurnWorkspaceLeast final : public AiTurnWorkspace {
public:
    AiTurnWorkspaceLeast(AiAssistantComposerDraft& draft, AiAssistantProjectFiles& files, AiTurnStackInfrastructure& stack)
        : m_draft(draft), m_files(files), m_stack(stack)
    {
    }

    QString agentCwdForChat(const QString&, const QString& projectRoot) override { return projectRoot; }
    QList<AiAnalyzerProblem> analyzerProblems() override { return {}; }
    std::optional<QString> agentTerminalFilesSection() override;
    AiLinkedProjects dashboardProjects() override { return {}; }
    QStringList contextChipPaths() override;
    int projectFileCount() override { return 0; }
    QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext, QString, QString) override { co_return; }
    QCoro::Task<void> reloadDiskFileModels() override;
    QCoro::Task<void> prepareStackInfrastructure(QString workingFolder, QString projectTypeId) override;
    std::optional<OrvaneStackMetaModel> stackMeta() override;
    std::optional<IntegrationBindingModel> linkedFirebaseBinding() override;

private:
    AiAssistantComposerDraft& m_draft;
    AiAssistantProjectFiles& m_files;
    AiTurnStackInfrastructure& m_stack;
};
