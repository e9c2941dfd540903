/*
 * Runs the apply, discard and close-time steps as coroutines over the worktree store. The public
 * entry points share two private helpers, applyAsking and discardReporting, which do the work,
 * show a failure through notice() and return whether it succeeded. settleBeforeClose passes that
 * bool on to its caller, while apply and discard drop it. Chat ids are taken by value, so each
 * coroutine frame keeps its own copy across the awaits.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_worktree_flow.h"

#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_worktree_dialogs.h"

bool AiChatWorktreeFlowOfAssistant::pendingApplyForChat(const QString& chatId) const
{
    return m_worktrees.worktreePendingApplyForChat(chatId);
}

void AiChatWorktreeFlowOfAssistant::notice(const QString& text) const
{
    // The callback is empty until setContext() supplies one, and blank messages are dropped, so a
    // failure with an empty message shows nothing.
    if (m_notice && !text.trimmed().isEmpty())
        m_notice(text);
}

QCoro::Task<bool> AiChatWorktreeFlowOfAssistant::applyAsking(QString chatId)
{
    auto applying = m_worktrees.applyWorktreeForChat(chatId);
    AiWorktreeApplyResult result = co_await applying;
    if (!result.success && result.hasConflicts()) {
        auto asking = showAiWorktreeConflictDialog(result.conflictingPaths, m_context);
        const std::optional<AiWorktreeApplyConflictResolution> choice = co_await asking;
        // Closing the dialog without an answer counts as cancel. Both return false without a
        // notice, since the user chose to stop.
        if (!choice || *choice == AiWorktreeApplyConflictResolution::cancel)
            co_return false;
        auto again = m_worktrees.applyWorktreeForChat(chatId, *choice);
        // The second result replaces the first and is not asked about again: conflicts that remain
        // end in the notice below.
        result = co_await again;
    }
    if (!result.success)
        notice(result.message.value_or(applyFailedMessage));
    co_return result.success;
}

QCoro::Task<bool> AiChatWorktreeFlowOfAssistant::discardReporting(QString chatId)
{
    auto discarding = m_worktrees.discardWorktreeForChat(chatId);
    const std::optional<QString> failure = co_await discarding;
    if (failure)
        notice(*failure);
    co_return !failure;
}

QCoro::Task<bool> AiChatWorktreeFlowOfAssistant::settleBeforeClose(QString chatId)
{
    auto asking = showAiWorktreeCloseTabDialog(m_context);
    const std::optional<QString> answer = co_await asking;
    // An empty optional equals no string, so a dismissed dialog matches neither branch and falls
    // through to false.
    if (answer == QStringLiteral("apply")) {
        auto applying = applyAsking(chatId);
        co_return co_await applying;
    }
    if (answer == QStringLiteral("discard")) {
        auto discarding = discardReporting(chatId);
        co_return co_await discarding;
    }
    co_return false;
}

QCoro::Task<void> AiChatWorktreeFlowOfAssistant::discard(QString chatId)
{
    auto discarding = discardReporting(chatId);
    co_await discarding;
}

QCoro::Task<void> AiChatWorktreeFlowOfAssistant::apply(QString chatId)
{
    auto applying = applyAsking(chatId);
    co_await applying;
}
