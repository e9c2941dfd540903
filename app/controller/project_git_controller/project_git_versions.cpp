/*
 * Runs the branch, discard and difference actions on a project's git repository, with a host that
 * keeps the status and branch lists and an editor that holds the open files' texts. Creating,
 * switching and combining follow one path: the name is checked, the editor's pending saves reach
 * the disk, the busy and write scopes open, git moves, and the host and then the editor reread the
 * result. Edits that stay behind are stashed under a message made from the branch being left,
 * which is how a later switch to that branch finds them again. The differences only read, from
 * HEAD, the disk or a commit.
 */
#include "controller/project_git_controller/project_git_versions.h"

#include "infra/crash/guarded_scope.h"
#include "infra/file_system/safe_join.h"
#include "kernels/diff/text_diff_helper.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/git/git_remote_store.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Prefers the error text and falls back to standard output, because git prints some failures
// there, merge conflicts among them. A blank error counts as none, and two blank outputs give an
// empty text.
QString versionGitResultText(const GitCommandResult& result)
{
    const QString error = result.error.value_or(QString()).trimmed();
    return error.isEmpty() ? result.stdoutText.trimmed() : error;
}

// The output is lowered but the words are not, so callers must pass them in lower case. The line
// break between the two outputs keeps a match from running across both.
bool saysInLowerCase(const GitCommandResult& result, const QString& words)
{
    return (result.stdoutText + QLatin1Char('\n') + result.error.value_or(QString())).toLower().contains(words);
}

// Keeps an empty text apart from a failed read: an empty file gives an empty string, a path the
// commit lacks gives none. The change kinds below rest on that difference.
std::optional<QString> textIfOk(const GitCommandResult& result)
{
    return result.ok ? std::optional(result.stdoutText) : std::nullopt;
}

} // namespace

// The controller implements the host and holds this object as a member, so the host outlives it.
// Members of the controller declared later do not exist yet when this runs, so nothing may be
// called on the host here.
ProjectGitVersions::ProjectGitVersions(ProjectGitVersionsHost& host, std::shared_ptr<ProjectGitVersionsEditor> editor)
    : m_host(host)
    , m_editor(std::move(editor))
{
}

// Stashes the work tree under a message made from the branch, the key by which restore and
// dropParked find it. None means the caller may move on, whether something was stashed or there
// was nothing to stash; a text means the edits are still in the tree and the move must not start.
QCoro::Task<std::optional<QString>> ProjectGitVersions::park(QString branch, QString root)
{
    auto checking = git().isWorktreeDirty(root);
    if (!co_await checking)
        co_return std::nullopt;
    auto stashing = git().stashPush(root, GitWorkflowHelper::leaveStashMessage(branch));
    const GitCommandResult stash = co_await stashing;
    if (stash.ok || saysInLowerCase(stash, QStringLiteral("no local changes")))
        co_return std::nullopt;
    co_return versionGitResultText(stash);
}

// Brings back the work parked on a branch, if a stash with its message exists. The caller is not
// told how the pop went.
QCoro::Task<void> ProjectGitVersions::restore(QString branch, QString root)
{
    auto finding = git().leaveStashIndex(branch, root);
    const std::optional<int> index = co_await finding;
    if (!index)
        co_return;
    // A conflicting pop keeps the stash; nothing else is looked at.
    auto popping = git().stashPopAt(*index, root);
    co_await popping;
}

QCoro::Task<void> ProjectGitVersions::dropParked(QString branch, QString root)
{
    // Each drop renumbers the stashes after it, so the newest match is looked
    // up again until none is left.
    for (;;) {
        auto finding = git().leaveStashIndex(branch, root);
        const std::optional<int> index = co_await finding;
        if (!index)
            co_return;
        auto dropping = git().stashDropAt(*index, root);
        const GitCommandResult dropped = co_await dropping;
        // A stash that cannot be dropped would be found again at the same index, so going on would
        // loop without end.
        if (!dropped.ok)
            co_return;
    }
}

// Stop is cleared and the root filled in only at the very end, so callers must look at stop before
// they use the root. Stop without an answer means the action is already done and counts as a
// success.
QCoro::Task<ProjectGitVersions::BranchCheck> ProjectGitVersions::checkBranch(QString branch, QString emptyMessage,
                                                                             OnCurrent onCurrent)
{
    BranchCheck check;
    const std::optional<QString> root = m_host.projectRoot();
    if (!root) {
        check.answer = noFolderMessage;
        co_return check;
    }
    check.branch = branch.trimmed();
    if (check.branch.isEmpty()) {
        check.answer = emptyMessage;
        co_return check;
    }
    // Naming the current branch is decided before any git run.
    if (onCurrent != OnCurrent::proceed && check.branch == m_host.currentBranch()) {
        // With succeed the answer stays empty: switching to the open branch, or combining it with
        // itself, ends as a success and changes nothing.
        if (onCurrent == OnCurrent::refuse)
            check.answer = deleteCurrentMessage;
        co_return check;
    }
    auto validating = git().isValidBranchName(check.branch);
    if (!co_await validating) {
        check.answer = GitRemoteStore::invalidBranchMessage;
        co_return check;
    }
    check.root = *root;
    check.stop = false;
    co_return check;
}

// Finds what git should move to or merge: the plain name for a local branch, otherwise the full
// tracking ref. A local branch wins without a fetch, so its local commits are used even when the
// cloud has newer ones.
QCoro::Task<std::optional<QString>> ProjectGitVersions::sourceOf(QString branch, QString root)
{
    if (m_host.localBranches().contains(branch))
        co_return branch;
    if (const std::optional<QString> projectId = m_host.projectId(); projectId && !projectId->isEmpty()) {
        auto fetching = GitRemoteStore::fetchBranch(git(), m_host.cloudFiles(), branch, *projectId, root);
        // The outcome of the fetch is not looked at, since the ref check below decides. A branch
        // fetched earlier is therefore still found when the cloud cannot be reached.
        co_await fetching;
    }
    const QString ref = GitWorkflowHelper::remoteTrackingRoot + branch;
    auto verifying = git().verifyRef(ref, root);
    const GitCommandResult verified = co_await verifying;
    if (!verified.ok)
        co_return std::nullopt;
    co_return ref;
}

// The host's refresh is awaited so that the branch and status are current when the action ends.
// The editor's reread is only started, so it may still be running after the caller has returned.
QCoro::Task<void> ProjectGitVersions::afterBranchMove()
{
    auto refreshing = m_host.refresh(true, true);
    co_await refreshing;
    GuardedScope::start(m_editor->refreshFromDisk(true));
}

// With carry the edits stay in the work tree and come along to the new branch. Without it they are
// parked under the branch being left and wait there.
QCoro::Task<std::optional<QString>> ProjectGitVersions::createVersion(QString name, bool carry)
{
    auto checking = checkBranch(name, nameBranchMessage, OnCurrent::proceed);
    const BranchCheck check = co_await checking;
    if (check.stop)
        co_return check.answer;
    const QString root = check.root;
    name = check.branch;
    // Git sees only what is on disk. Text still waiting in the editor would be missed by the dirty
    // check and the stash, so it is written first.
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    ProjectGitBusyScope busy(m_host, creatingLabel);
    ProjectGitWriteScope writing(m_host);
    const QString current = m_host.currentBranch();
    if (!carry) {
        auto parking = park(current, root);
        if (const std::optional<QString> failure = co_await parking)
            co_return failure;
    }
    auto creating = git().createBranch(name, root);
    const GitCommandResult created = co_await creating;
    if (!created.ok) {
        // Only the path without carry has parked anything, so only that path has something to
        // bring back when the branch could not be created.
        if (!carry) {
            auto restoring = restore(current, root);
            co_await restoring;
        }
        co_return versionGitResultText(created);
    }
    auto settling = afterBranchMove();
    co_await settling;
    co_return std::nullopt;
}

// Without carry, each branch keeps its own unsaved work. Leaving main with edits for draft stashes
// them for main and pops what was parked on draft; switching back to main later pops main's edits
// again.
QCoro::Task<std::optional<QString>> ProjectGitVersions::switchVersion(QString branch, bool carry)
{
    auto checking = checkBranch(branch, chooseBranchMessage, OnCurrent::succeed);
    const BranchCheck check = co_await checking;
    if (check.stop)
        co_return check.answer;
    const QString root = check.root;
    branch = check.branch;
    const QString current = m_host.currentBranch();
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    ProjectGitBusyScope busy(m_host, switchingLabel);
    ProjectGitWriteScope writing(m_host);
    // Looked up before anything is parked or moved, so a branch found nowhere leaves the work tree
    // as it was.
    auto locating = sourceOf(branch, root);
    const std::optional<QString> source = co_await locating;
    if (!source)
        co_return branchNotFoundMessage;
    // A branch only the cloud has starts from its cloud version.
    const QString startPoint = *source == branch ? QString() : QStringLiteral("orvane/") + branch;
    if (carry) {
        // The closure owns copies of the texts and refers only to the git runner, which lives as
        // long as the controller, so it does not depend on this function's locals.
        auto reconciling = m_host.applyIncoming([&git = git(), branch, root, startPoint] {
            return git.switchBranch(branch, root, startPoint);
        });
        const GitReconcileResult outcome = co_await reconciling;
        if (!outcome.applied()) {
            // A conflict leaves files to settle in the work tree, so the host and the editor are
            // refreshed even though the action answers with a text. Other failures return without
            // a refresh. In both cases the work parked on the target branch stays in its stash.
            if (outcome.kind == GitReconcileKind::conflict) {
                auto settling = afterBranchMove();
                co_await settling;
            }
            // The message is dereferenced only when it holds a text that is not empty, so an
            // absent one falls to the fixed message.
            co_return outcome.message.value_or(QString()).isEmpty() ? switchFailedMessage : *outcome.message;
        }
    } else {
        auto parking = park(current, root);
        if (const std::optional<QString> failure = co_await parking)
            co_return failure;
        auto switching = git().switchBranch(branch, root, startPoint);
        const GitCommandResult switched = co_await switching;
        if (!switched.ok) {
            // The switch failed, so the project is still on the old branch and gets its parked
            // edits back.
            auto restoring = restore(current, root);
            co_await restoring;
            const QString error = switched.error.value_or(QString()).trimmed();
            co_return error.isEmpty() ? switchFailedMessage : error;
        }
    }
    // Must come before the refresh below, so that the status and the editor's texts include the
    // files the stash brings back.
    auto restoring = restore(branch, root);
    co_await restoring;
    auto settling = afterBranchMove();
    co_await settling;
    co_return std::nullopt;
}

// Merges the other branch into the current one. Nothing is parked here: the merge is handed to the
// host's applyIncoming, with the unsaved edits still in the work tree. The source may be a local
// name or a tracking ref, as git merges either.
QCoro::Task<std::optional<QString>> ProjectGitVersions::combineWith(QString branch)
{
    auto checking = checkBranch(branch, chooseBranchMessage, OnCurrent::succeed);
    const BranchCheck check = co_await checking;
    if (check.stop)
        co_return check.answer;
    const QString root = check.root;
    branch = check.branch;
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    ProjectGitBusyScope busy(m_host, combiningLabel);
    ProjectGitWriteScope writing(m_host);
    auto locating = sourceOf(branch, root);
    const std::optional<QString> found = co_await locating;
    if (!found)
        co_return branchNotFoundMessage;
    const QString source = *found;
    auto reconciling =
        m_host.applyIncoming([&git = git(), source, root] { return git.mergeBranch(source, root, false); });
    const GitReconcileResult outcome = co_await reconciling;
    if (!outcome.applied()) {
        // Files left to settle: the screens and the editor show them.
        if (outcome.kind == GitReconcileKind::conflict) {
            auto settling = afterBranchMove();
            co_await settling;
        }
        co_return outcome.message.value_or(QString()).isEmpty() ? combineFailedMessage : *outcome.message;
    }
    auto settling = afterBranchMove();
    co_await settling;
    co_return std::nullopt;
}

// Removes the local branch first, then the tracking ref, the parked work and the cloud copy. If
// git refuses the local delete, the rest is left untouched. If the cloud delete fails, its text is
// the answer, but the local parts are already gone.
QCoro::Task<std::optional<QString>> ProjectGitVersions::deleteVersion(QString branch)
{
    auto checking = checkBranch(branch, chooseBranchMessage, OnCurrent::refuse);
    const BranchCheck check = co_await checking;
    if (check.stop)
        co_return check.answer;
    const QString root = check.root;
    branch = check.branch;
    if (GitWorkflowHelper::isDefaultBranch(branch))
        co_return deleteMainMessage;
    ProjectGitBusyScope busy(m_host, deletingLabel);
    if (m_host.localBranches().contains(branch)) {
        auto deleting = git().deleteBranch(branch, root);
        const GitCommandResult deleted = co_await deleting;
        if (!deleted.ok)
            co_return versionGitResultText(deleted);
    }
    // Left in place, this ref would let sourceOf find the deleted branch again. The result is not
    // checked, since a branch never shared or fetched has no such ref.
    auto untracking = git().deleteRef(root, GitWorkflowHelper::remoteTrackingRoot + branch);
    co_await untracking;
    // The work parked on the branch goes with it: no branch is left to bring it back.
    auto dropping = dropParked(branch, root);
    co_await dropping;
    std::optional<QString> answer;
    if (const std::optional<QString> projectId = m_host.projectId(); projectId && !projectId->isEmpty()) {
        auto cloudDelete = GitRemoteStore::deleteBranch(git(), m_host.cloudFiles(), branch, *projectId);
        answer = co_await cloudDelete;
    }
    // Runs before the cloud's answer is returned, so the branch lists are up to date even when the
    // cloud delete failed.
    auto refreshing = m_host.refresh(true, true);
    co_await refreshing;
    co_return answer;
}

// Joins the paths git reports with those unsaved in the editor, each once and in order of first
// appearance: a, b from the status and b, c from the editor give a, b, c. Paths not shown among
// the user's changes are left alone.
QCoro::Task<std::optional<QString>> ProjectGitVersions::discardAll()
{
    QStringList paths;
    QSet<QString> seen;
    for (const QString& path : m_host.statusPaths() + m_editor->dirtyPaths()) {
        if (seen.contains(path) || !ProjectDiskSyncHelper::isUserVisibleInSaveChanges(path))
            continue;
        seen.insert(path);
        paths.append(path);
    }
    if (!paths.isEmpty()) {
        auto discarding = discardPaths(paths);
        co_return co_await discarding;
    }
    // Reached when no visible path is left to discard, so git restores nothing and only the
    // editor's state and the edits flag are reset.
    m_editor->discardUnsavedEditsAndRefreshFromDisk();
    m_host.clearLocalEdits();
    auto refreshing = m_host.refresh(true, false);
    co_await refreshing;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ProjectGitVersions::discardFile(QString path)
{
    auto discarding = discardPaths({path});
    co_return co_await discarding;
}

QCoro::Task<std::optional<QString>> ProjectGitVersions::discardPaths(QStringList paths)
{
    const std::optional<QString> root = m_host.projectRoot();
    if (!root)
        co_return noFolderMessage;
    ProjectGitWriteScope writing(m_host);
    // Done for all paths before git touches the first file: a pending save could write the
    // discarded text back, and the disk watch could react to git's own change.
    for (const QString& path : paths) {
        m_editor->clearPendingDiskSave(path);
        m_editor->suppressDiskWatchForPath(path);
    }
    // Every path is tried; the answer names those left as they were.
    QStringList kept;
    QString firstReason;
    for (const QString& path : paths) {
        auto discarding = git().discardWorktreePath(path, *root);
        const GitCommandResult discarded = co_await discarding;
        // A path git does not know has nothing to discard.
        if (discarded.ok || saysInLowerCase(discarded, QStringLiteral("did not match")))
            continue;
        kept << path;
        if (firstReason.isEmpty())
            firstReason = versionGitResultText(discarded);
    }
    // Git has changed the files behind the editor's back, so the open texts are reloaded before
    // the status is judged. Paths that git could not discard are reloaded too, so the editor shows
    // what is on disk for them.
    m_editor->reloadPathsFromDisk(paths);
    auto rereading = m_editor->refreshFromDisk(true);
    co_await rereading;
    auto refreshing = m_host.refresh(true, false);
    co_await refreshing;
    // Needs the fresh status from the refresh above. Discarding one of two changed files leaves a
    // change view, so the project still counts as edited.
    if (m_host.hasNoChangeViews() && !m_editor->hasVisibleUnsavedEdits())
        m_host.clearLocalEdits();
    if (!kept.isEmpty())
        co_return notDiscardedMessage.arg(kept.join(QStringLiteral(", ")), firstReason);
    co_return std::nullopt;
}

// No comparison took place, so the diff is empty and the notice carries the meaning; the kind is
// merely a fixed value.
CloudPushFileDiffResult ProjectGitVersions::noticeResult(const QString& path, const QString& notice)
{
    return CloudPushFileDiffResult{path, CloudPushFileChangeKind::modified, TextDiffResult::empty(), notice};
}

// A missing side is compared as empty text, so an added file shows all its lines as new and a
// deleted one all as removed. The new text comes before the old one, here and in computeAsync.
QCoro::Task<CloudPushFileDiffResult> ProjectGitVersions::diffResult(QString path, CloudPushFileChangeKind kind,
                                                                    std::optional<QString> newText,
                                                                    std::optional<QString> oldText)
{
    auto diffing = TextDiffHelper::computeAsync(newText.value_or(QString()), oldText.value_or(QString()),
                                                           diffContextLines);
    const TextDiffResult diff = co_await diffing;
    co_return CloudPushFileDiffResult{path, kind, diff, std::nullopt};
}

// Compares HEAD with the file as it stands now. The caller's text, such as unsaved editor content,
// wins over the disk, but only while the file exists there; otherwise it is ignored and the new
// side is missing.
QCoro::Task<CloudPushFileDiffResult> ProjectGitVersions::diffForPath(QString path, std::optional<QString> currentText)
{
    path = ProjectDiskSyncHelper::normalizePath(path);
    const std::optional<QString> root = m_host.projectRoot();
    if (!root)
        co_return noticeResult(path, noFolderMessage);
    auto showing = git().showPath(path, *root, QStringLiteral("HEAD"));
    const std::optional<QString> oldText = textIfOk(co_await showing);
    const std::optional<QString> file = safeJoin(*root, path);
    if (!file)
        co_return noticeResult(path, notTextMessage);
    const bool exists = QFileInfo::exists(*file);
    std::optional<QString> newText;
    if (exists) {
        newText = currentText ? currentText : ProjectWorkspaceHelper::readFileSync(*root, path);
        // When the workspace reader gives no text, the raw bytes are decoded as UTF-8, with
        // replacement characters for invalid ones. Only a file that cannot be opened ends in the
        // notice.
        if (!newText) {
            QFile in(*file);
            if (!in.open(QIODevice::ReadOnly))
                co_return noticeResult(path, notTextMessage);
            newText = QString::fromUtf8(in.readAll());
        }
    }
    // On disk and in HEAD is modified, only on disk is added, only in HEAD is deleted. A path in
    // neither place comes out as added with an empty diff.
    const CloudPushFileChangeKind kind = exists || !oldText
        ? (oldText ? CloudPushFileChangeKind::modified : CloudPushFileChangeKind::added)
        : CloudPushFileChangeKind::deleted;
    auto diffing = diffResult(path, kind, newText, oldText);
    co_return co_await diffing;
}

// Compares a file in a commit with the same path in the commit's first parent, so a merge is shown
// against the branch it was merged into. The first commit has no parent, which leaves the old text
// missing and its files added.
QCoro::Task<CloudPushFileDiffResult> ProjectGitVersions::diffForCommitPath(QString path, QString commitId)
{
    path = ProjectDiskSyncHelper::normalizePath(path);
    const std::optional<QString> root = m_host.projectRoot();
    if (!root)
        co_return noticeResult(path, noFolderMessage);
    commitId = commitId.trimmed();
    std::optional<QString> oldText;
    std::optional<QString> newText;
    // The id reaches git's argument list only as a full commit id.
    if (GitRemoteStore::isValidSha(commitId)) {
        auto parentReading = git().verifyRef(commitId + QStringLiteral("~1"), *root);
        const GitCommandResult parent = co_await parentReading;
        if (parent.ok) {
            auto showingOld = git().showPath(path, *root, parent.stdoutText.trimmed());
            oldText = textIfOk(co_await showingOld);
        }
        auto showingNew = git().showPath(path, *root, commitId);
        newText = textIfOk(co_await showingNew);
    }
    const CloudPushFileChangeKind kind = !newText ? CloudPushFileChangeKind::deleted
                                         : !oldText ? CloudPushFileChangeKind::added
                                                    : CloudPushFileChangeKind::modified;
    auto diffing = diffResult(path, kind, newText, oldText);
    co_return co_await diffing;
}

// Lists a commit's files by path, leaving out those not meant for the cloud. A missing folder or
// an invalid id gives an empty list, just as a commit without listed files does.
QCoro::Task<QList<CloudPushFileChangeView>> ProjectGitVersions::changesForCommit(QString commitId)
{
    QList<CloudPushFileChangeView> changes;
    const std::optional<QString> root = m_host.projectRoot();
    commitId = commitId.trimmed();
    if (!root || commitId.isEmpty() || !GitRemoteStore::isValidSha(commitId))
        co_return changes;
    auto listing = git().diffNameStatusForCommit(*root, commitId);
    const QList<GitNameStatusEntry> entries = co_await listing;
    for (const GitNameStatusEntry& entry : entries) {
        if (!ProjectDiskSyncHelper::shouldIncludeInCloudSync(entry.path))
            continue;
        const QString letter = entry.statusLetter();
        // A copy counts as added because its path is new. Letters other than A, C and D, such as M
        // or R, count as modified.
        const CloudPushFileChangeKind kind = letter == QStringLiteral("A") || letter == QStringLiteral("C")
            ? CloudPushFileChangeKind::added
            : letter == QStringLiteral("D") ? CloudPushFileChangeKind::deleted
                                            : CloudPushFileChangeKind::modified;
        changes.append({entry.path, kind});
    }
    // Sorts by character code, so capitals come before small letters: B.txt stands ahead of a.txt.
    std::sort(changes.begin(), changes.end(),
              [](const CloudPushFileChangeView& a, const CloudPushFileChangeView& b) { return a.path < b.path; });
    co_return changes;
}
