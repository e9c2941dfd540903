#pragma once
// The chat header's worktree flow over the assistant's chat worktrees: the
// banner's apply (asking how to resolve conflicts with local edits, then
// applying again with the answer) and discard, and the close of a tab whose
// edits wait (apply, discard or keep it open). Failures show as notices.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AiChatWorktrees;

class AiChatWorktreeFlowOfAssistant final : public AiChatWorktreeFlow {
public:
    static inline const QString applyFailedMessage = QStringLiteral("Could not apply changes.");

    explicit AiChatWorktreeFlowOfAssistant(AiChatWorktrees& worktrees) : m_worktrees(worktrees) {}

    // Where the dialogs open; `notice` shows a short message.
    void setContext(QWidget* context, std::function<void(const QString&)> notice)
    {
        m_context = context;
        m_notice = std::move(notice);
    }

    bool pendingApplyForChat(const QString& chatId) const override;
    QCoro::Task<bool> settleBeforeClose(QString chatId) override;
    QCoro::Task<void> discard(QString chatId) override;
    QCoro::Task<void> apply(QString chatId) override;

private:
    // True when the chat's edits were applied.
    QCoro::Task<bool> applyAsking(QString chatId);
    // True when the worktree is gone.
    QCoro::Task<bool> discardReporting(QString chatId);
    void notice(const QString& text) const;

    AiChatWorktrees& m_worktrees;
    QPointer<QWidget> m_context;
    std::function<void(const QString&)> m_notice;
};
