/*
 * Runs a git operation supplied by the caller between a stash and a pop, as one coroutine that
 * ends in a GitReconcileResult. The `stashed` flag carries the outcome of the first step to both
 * exits, so a pop is tried only after a stash that reported success.
 */
#include "services/git/git_ai_reconcile_helper_least.h"

#include "services/git/git_workflow_helper.h"

namespace GitAiReconcileHelperLeast {

namespace {

QString textOf(const GitCommandResult& result)
{
    const QString error = result.error.value_or(QString()).trimmed();
    return error.isEmpty() ? result.stdoutText.trimmed() : error;
}

} // namespace

QCoro::Task<GitReconcileResult> applyIncoming(std::function<QCoro::Task<GitCommandResult>()> operation, QString root)
{
    GitWorkflowHelper& git = GitWorkflowHelper::instance();
    auto checking = git.isWorktreeDirty(root);
    const bool dirty = co_await checking;
    bool stashed = false;
    if (dirty) {
        auto stashing = git.stashPush(root);
        const GitCommandResult stash = co_await stashing;
        // Error and output are joined and lowercased so the phrase is found in either; a failed
        // stash that says it goes on with `stashed` false.
        const QString text = (stash.stdoutText + stash.error.value_or(QString())).toLower();
        if (!stash.ok && !text.contains(QStringLiteral("no local changes")))
            co_return GitReconcileResult{GitReconcileKind::failed, textOf(stash)};
        stashed = stash.ok;
    }
    auto running = operation();
    const GitCommandResult result = co_await running;
    // Read before any abort, which clears the unmerged entries that pick the message below.
    auto conflictReading = git.conflictedPaths(root);
    const QStringList conflicts = co_await conflictReading;
    auto mergeReading = git.isMergeInProgress(root);
    const bool merging = co_await mergeReading;
    // Unmerged files count as failure even when the operation reported success.
    if (!result.ok || !conflicts.isEmpty()) {
        // The abort comes before the pop, because git will not pop a stash over unmerged entries.
        if (merging) {
            auto aborting = git.mergeAbort(root);
            co_await aborting;
        }
        if (stashed) {
            auto popping = git.stashPop(root);
            co_await popping;
        }
        co_return GitReconcileResult{GitReconcileKind::failed,
                                     conflicts.isEmpty() ? textOf(result) : combineFailedMessage};
    }
    if (stashed) {
        auto popping = git.stashPop(root);
        const GitCommandResult popped = co_await popping;
        if (!popped.ok)
            co_return GitReconcileResult{GitReconcileKind::failed, textOf(popped)};
    }
    co_return GitReconcileResult{GitReconcileKind::clean, std::nullopt};
}

} // namespace GitAiReconcileHelperLeast
