#pragma once
// Least form of the per-chat worktrees until they land: no turn is isolated,
// every editing turn works in the project folder itself, and no worktree
// waits for an apply.

#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"

// Without worktrees no turn works outside the project folder, so none is
// left waiting for an apply after its turn.
inline QCoro::Task<void> markWorktreePendingAfterTurnLeast(AiTurnContext, QString, QString)
{
    co_return;
}

// No chat has a worktree of its own.
inline bool worktreeIsolatedForChatLeast(const QString&)
{
    return false;
}

// No worktree records are kept yet, so a project load restores none.
inline QCoro::Task<void> restoreChatWorktreesLeast()
{
    co_return;
}

class AiAgentWorktreesLeast final : public AiAgentWorktrees {
public:
    QCoro::Task<std::optional<QString>> ensureAgentWorktreeForTurn(AiTurnContext, QString,
                                                                   QString projectFolder) override
    {
        co_return projectFolder;
    }
    std::optional<QString> pendingApplyFolder(const QString&, const QString&) const override { return std::nullopt; }
};

// The session reset's view of the worktrees: none is made, so there is no
// worktree root and nothing to discard (nothing is deleted).
class AiWorktreeLeast final : public AiWorktreeNeighbour {
public:
    std::optional<QString> composerProjectRoot() override { return std::nullopt; }
    std::optional<QString> worktreeRoot(const QString&) override { return std::nullopt; }
    QCoro::Task<void> discardAllForProject(QString, QString) override { co_return; }
};
