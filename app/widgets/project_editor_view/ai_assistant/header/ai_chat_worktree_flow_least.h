#pragma once
// Least form of the chat worktree flow until per-chat worktrees and their
// close and conflict dialogs land: no chat has agent edits waiting, so a tab
// closes at once and no banner shows. Were it asked anyway, a close keeps the
// tab open and discard and apply do nothing: no edit is ever lost.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

class AiChatWorktreeFlowLeast final : public AiChatWorktreeFlow {
public:
    bool pendingApplyForChat(const QString&) const override { return false; }
    QCoro::Task<bool> settleBeforeClose(QString) override { co_return false; }
    QCoro::Task<void> discard(QString) override { co_return; }
    QCoro::Task<void> apply(QString) override { co_return; }
};
