#pragma once
// Least form of a chat's turn work as the tabs see it, until the prompt
// queue, the per-chat worktrees and the artifact backfills land: no chat has
// a stored queue to drop or prune, none works in an isolated worktree, and
// none waits for a backfill.

#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"

class AiChatTurnWorkSideLeast final : public AiChatTurnWorkSide {
public:
    bool dropPromptQueue(const QString&) override { return false; }
    void prunePromptQueuesForClosedTabs(const QStringList&) override {}
    void markPromptQueuesChanged() override {}
    bool worktreeIsolatedForChat(const QString&) const override { return false; }
    void forgetArtifactBackfill(const QString&) override {}
};
