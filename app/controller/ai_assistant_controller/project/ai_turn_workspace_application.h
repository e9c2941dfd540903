#pragma once
// The workspace around a turn in the running program: the agent's folder
// (the chat's worktree when it has one, else the project), the analyzer's
// problems, the IDE terminal's files section, the dashboard's projects, the
// composer's context chips, the assistant's copy of the project's files (its
// count, its reload after the agent wrote the folder), and the callback
// bridge and stack files of the working folder (AiTurnStackInfrastructure).
// Marking a chat's worktree pending is the chat worktrees'; the linked
// Firebase binding is read from the prepared folder's bindings file.

#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "services/project/orvane_stack_meta_helper.h"

class AiAssistantComposerDraft;
class AiAssistantConversationContext;
class AiAssistantProjectFiles;
class AiChatWorktrees;
class AiTurnStackInfrastructure;

class AiTurnWorkspaceOfApplication final : public AiTurnWorkspace {
public:
    AiTurnWorkspaceOfApplication(AiAssistantComposerDraft& draft, AiAssistantProjectFiles& files,
                                 AiAssistantConversationContext& conversation, AiTurnStackInfrastructure& stack,
                                 AiChatWorktrees& worktrees)
        : m_draft(draft), m_files(files), m_conversation(conversation), m_stack(stack), m_worktrees(worktrees)
    {
    }

    QString agentCwdForChat(const QString& chatId, const QString& projectRoot) override;
    QList<AiAnalyzerProblem> analyzerProblems() override;
    std::optional<QString> agentTerminalFilesSection() override;
    AiLinkedProjects dashboardProjects() override;
    QStringList contextChipPaths() override;
    int projectFileCount() override;
    QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext context, QString projectId,
                                                   QString projectRoot) override;
    QCoro::Task<void> reloadDiskFileModels() override;
    QCoro::Task<void> prepareStackInfrastructure(QString workingFolder, QString projectTypeId) override;
    std::optional<OrvaneStackMetaModel> stackMeta() override;
    std::optional<IntegrationBindingModel> linkedFirebaseBinding() override;

private:
    AiAssistantComposerDraft& m_draft;
    AiAssistantProjectFiles& m_files;
    AiAssistantConversationContext& m_conversation;
    AiTurnStackInfrastructure& m_stack;
    AiChatWorktrees& m_worktrees;
    QString m_stackFolder; // the folder the last turn prepared, whose bindings file a turn reads
};
