#pragma once
// Least form of the per-chat worktrees until they land: no turn is isolated,
// every editing turn works in the project folder itself, and no worktree
// waits for an apply.

#include "controller/ai_assistant_controller/ai_assistant_outgoing_context.h"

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

class AiAgentWorktreesLeast final : public AiAgentWorktrees {
public:
    QCoro::Task<std::optional<QString>> ensureAgentWorktreeForTurn(AiTurnContext, QString,
                                                                   QString projectFolder) override
    {
        co_return projectFolder;
    }
    std::optional<QString> pendingApplyFolder(const QString&, const QString&) const override { return std::nullopt; }
};
