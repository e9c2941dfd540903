#pragma once
// The assistant's side of the per-chat worktrees: which folder an editing
// turn works in (its chat's worktree when another chat's editing turn runs,
// or when its worktree still waits for an apply), marking a worktree pending
// after a turn that left changes, applying and discarding a chat's worktree,
// and putting the state back into the chats' turns when a project opens. The
// git work and the records are AiAgentWorktreeHelper's.

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "services/ai/tools/ai_agent_worktree_helper.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantTurns;
class AiAssistantChats;

// What the worktrees need of the running program.
class AiChatWorktreesSide {
public:
    virtual ~AiChatWorktreesSide() = default;
    // The IDE session's project folder, trimmed; none without one.
    virtual std::optional<QString> projectFolder() const = 0;
    // Runs the apply as a visible IDE task.
    virtual QCoro::Task<AiWorktreeApplyResult>
    runApplyTask(std::function<QCoro::Task<AiWorktreeApplyResult>()> apply) = 0;
    virtual QCoro::Task<void> reloadDiskFileModels() = 0;
    // An applied path, for cloud sync.
    virtual void noteAppliedPath(const QString& path, const QString& projectId) = 0;
    // The IDE session learns that the folder was written.
    virtual void notifyLocalDiskWrite() = 0;
};

class AiChatWorktrees final : public AiAgentWorktrees, public AiWorktreeNeighbour {
public:
    static inline const QString projectNotReadyMessage = QStringLiteral("Project is not ready on disk.");

    AiChatWorktrees(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                    AiAssistantComposer& composer, AiChatWorktreesSide& side, AiAgentWorktreeHelper& helper);
    AiChatWorktrees(const AiChatWorktrees&) = delete;
    AiChatWorktrees& operator=(const AiChatWorktrees&) = delete;

    // Where the worktrees' questions go (the chat panel's dialogs); none
    // while no panel is open.
    void setQuestions(AiWorktreeQuestions* questions) { m_helper.setQuestions(questions); }

    // --- AiAgentWorktrees ---
    QCoro::Task<std::optional<QString>> ensureAgentWorktreeForTurn(AiTurnContext context, QString projectId,
                                                                   QString projectFolder) override;
    std::optional<QString> pendingApplyFolder(const QString& chatId, const QString& projectId) const override;

    // --- AiWorktreeNeighbour ---
    std::optional<QString> composerProjectRoot() override { return m_side.projectFolder(); }
    std::optional<QString> worktreeRoot(const QString& projectId) override
    {
        return AiAgentWorktreeHelper::worktreeRoot(projectId);
    }
    QCoro::Task<void> discardAllForProject(QString projectId, QString projectRoot) override;

    // After a turn that worked outside the project folder: the agent's edits
    // are committed on the chat's branch, and a branch with changes waits.
    QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext context, QString projectId, QString projectFolder);
    bool worktreePendingApplyForChat(const QString& chatId) const;
    bool worktreeIsolatedForChat(const QString& chatId) const;
    // Some chat of the open project has edits waiting.
    bool hasPendingWorktreeApply() const;
    QCoro::Task<AiWorktreeApplyResult>
    applyWorktreeForChat(QString chatId,
                         AiWorktreeApplyConflictResolution resolution = AiWorktreeApplyConflictResolution::cancel);
    // The text of a git failure that left the worktree behind, none otherwise.
    QCoro::Task<std::optional<QString>> discardWorktreeForChat(QString chatId);
    // While a project's files load.
    QCoro::Task<void> restoreAgentWorktreesIfNeeded();

private:
    std::optional<QString> openProjectId() const;
    QCoro::Task<void> afterWorktreeApplied(QStringList appliedPaths, QString projectId);
    void clearTurnState(const QString& chatId);

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantComposer& m_composer;
    AiChatWorktreesSide& m_side;
    AiAgentWorktreeHelper& m_helper;
};
