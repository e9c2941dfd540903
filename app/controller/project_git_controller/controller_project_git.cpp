/*
 * Keeps a project folder under git and shares its versions through cloud storage, one branch at a
 * time. Attaching prepares the repository, may load the cloud's version and ends in refresh, which
 * reads status, conflict, branches, log and tracking counts into the fields the getters derive
 * from. Saving commits and then pushes, fetching merges or checks out, and both hand an unsettled
 * conflict to the settling methods. Methods that answer an optional string use null for no problem
 * to report and a text for the user otherwise. Editor saves are flushed before git reads the files
 * in a save, fetch or settle, and busy and write scopes mark the time in which git changes the
 * folder.
 */
#include "controller/project_git_controller/controller_project_git.h"

#include "controller/project_git_controller/controller_project_git_neighbours.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/git/git_remote_store.h"
#include "services/git/git_stale_lock_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/runtime/bundled_git_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <exception>

namespace {

// The error text wins when it holds more than blanks; otherwise standard output is used, since git
// reports some failures there. The answer can be empty if both are.
QString gitResultText(const GitCommandResult& result)
{
    const QString error = result.error.value_or(QString()).trimmed();
    return error.isEmpty() ? result.stdoutText.trimmed() : error;
}

// Looks in both outputs and ignores case. Callers use it to treat a commit without changes as done
// rather than as failed.
bool saysNothingToCommit(const GitCommandResult& result)
{
    return (result.stdoutText + result.error.value_or(QString()))
        .toLower()
        .contains(QStringLiteral("nothing to commit"));
}

bool sameFolder(const QString& a, const QString& b)
{
    // canonicalFilePath resolves links and dots but returns an empty string for a path that does
    // not exist. The check for empty keeps two missing folders from counting as the same one.
    const QString left = QFileInfo(a).canonicalFilePath();
    const QString right = QFileInfo(b).canonicalFilePath();
    return !left.isEmpty() && left == right;
}

// Adds the patterns that ".git/info/exclude" lacks; the file's own lines stay.
void writeExcludes(const QString& root, const QStringList& patterns)
{
    // The exclude file belongs to this clone and is not part of any commit, so the user's own
    // .gitignore stays as it is.
    const QString file = GitStaleLockHelper::gitDirFor(root) + QStringLiteral("/info/exclude");
    QFile in(file);
    QString text = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    in.close();
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString added;
    // A pattern counts as present only when a whole line equals it, so a repeated call adds
    // nothing.
    for (const QString& pattern : patterns)
        if (!lines.contains(pattern))
            added += pattern + QLatin1Char('\n');
    if (added.isEmpty())
        return;
    // Without this newline the first added pattern would join the file's last line: "build" and
    // ".env" would become "build.env", and neither would be excluded.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write((text + added).toUtf8()) < 0)
        qWarning().noquote() << QStringLiteral("ControllerProjectGit.ensureRepo: cannot write ") + file;
}

} // namespace

// Mostly key and credential files, plus tool folders. Git applies excludes to untracked files
// only, so a file that is already tracked keeps being committed whether or not it matches a
// pattern.
const QStringList ControllerProjectGit::excludedPatterns = {
    QStringLiteral(".orvane/"),      QStringLiteral(".dart_tool/"),     QStringLiteral(".env"),
    QStringLiteral(".env.*"),        QStringLiteral("*.pem"),           QStringLiteral("*.key"),
    QStringLiteral("*.p12"),         QStringLiteral("*.pfx"),           QStringLiteral("*.jks"),
    QStringLiteral("*.keystore"),    QStringLiteral("key.properties"),  QStringLiteral(".npmrc"),
    QStringLiteral("id_rsa*"),       QStringLiteral("id_ed25519*"),     QStringLiteral("credentials.json"),
    QStringLiteral("service-account*.json"),
};

// m_versions is given the member m_editor, because the parameter of the constructor has been moved
// from by then.
ControllerProjectGit::ControllerProjectGit(std::shared_ptr<ProjectGitNeighbours> neighbours,
                                           std::shared_ptr<ProjectGitVersionsEditor> editor)
    : m_neighbours(std::move(neighbours)), m_editor(std::move(editor)), m_versions(*this, m_editor)
{
}

ControllerProjectGit::~ControllerProjectGit() = default;

qint64 ControllerProjectGit::nowMs() const
{
    return AppClock::instance().monotonicMs();
}

// --- derived values -------------------------------------------------------------------

QList<CloudPushFileChangeView> ControllerProjectGit::changeViews() const
{
    QList<CloudPushFileChangeView> views;
    for (const ScmStatusEntryModel& entry : m_status.entries) {
        if (entry.indexStatus == ScmFileStatus::unchanged && entry.worktreeStatus == ScmFileStatus::unchanged)
            continue;
        // Paths that cloud sync leaves out are hidden here too, so hasLocalEdits, showsSavedChrome
        // and autoVersionNote do not react to them. statusPaths still lists them.
        if (!ProjectDiskSyncHelper::shouldIncludeInCloudSync(entry.path))
            continue;
        // Deletion is tested first and wins: a file added to the index and then deleted from the
        // folder counts as deleted. What is neither deleted nor new stays modified, so a rename or
        // a conflict falls under modified as well.
        CloudPushFileChangeKind kind = CloudPushFileChangeKind::modified;
        if (entry.worktreeStatus == ScmFileStatus::deleted || entry.indexStatus == ScmFileStatus::deleted)
            kind = CloudPushFileChangeKind::deleted;
        else if (entry.worktreeStatus == ScmFileStatus::untracked || entry.worktreeStatus == ScmFileStatus::added ||
                 entry.indexStatus == ScmFileStatus::added)
            kind = CloudPushFileChangeKind::added;
        views << CloudPushFileChangeView{entry.path, kind};
    }
    return views;
}

bool ControllerProjectGit::hasLocalEdits() const
{
    return m_localEdits || !changeViews().isEmpty();
}

bool ControllerProjectGit::showsSavedChrome() const
{
    // The saved look needs a repository, no noted edit, no visible change and no running
    // operation. m_localEdits can be set while the status is still clean, so both are checked.
    return m_status.isGitRepo && !m_localEdits && changeViews().isEmpty() && !m_isBusy;
}

bool ControllerProjectGit::isApplyingGitWrite() const
{
    // The time after a write counts as well, because file notices caused by git can arrive when
    // the write is already over.
    return m_gitWriteDepth > 0 || (m_gitWriteCooldownUntil && nowMs() < *m_gitWriteCooldownUntil);
}

QStringList ControllerProjectGit::branchNames() const
{
    QStringList names = m_localBranches;
    for (const GitRefModel& ref : m_remoteRefs)
        names << ref.branch;
    return GitWorkflowHelper::sortBranchNames(names);
}

QList<CloudPushHistorySummary> ControllerProjectGit::historySummaries(const std::optional<QString>& userId) const
{
    QList<CloudPushHistorySummary> summaries;
    for (const GitLogEntry& entry : m_log) {
        // Commits made under the shared git identity are shown with the given user id; other
        // commits keep their author's name. Without a user id the identity name itself is shown.
        const bool ours = userId && entry.author == GitWorkflowHelper::identityName;
        summaries << CloudPushHistorySummary{entry.sha, entry.date, ours ? *userId : entry.author, entry.fileCount,
                                             entry.subject};
    }
    return summaries;
}

QString ControllerProjectGit::autoVersionNote() const
{
    // The note counts visible changes only. One change to a.txt gives "Updated a.txt", three give
    // "Updated 3 files", and none, as when only unsaved editor text led to the save, gives "Saved
    // version".
    const QList<CloudPushFileChangeView> views = changeViews();
    if (views.isEmpty())
        return QStringLiteral("Saved version");
    if (views.size() == 1)
        return QStringLiteral("Updated ") + views.first().path;
    return QStringLiteral("Updated %1 files").arg(views.size());
}

CRUDFirebaseStorage& ControllerProjectGit::cloudFiles()
{
    return m_neighbours->cloudFiles();
}

GitWorkflowHelper& ControllerProjectGit::git()
{
    return m_neighbours->git();
}

QString ControllerProjectGit::currentBranch() const
{
    // A missing or blank branch name falls back to the default branch, so callers can build a ref
    // from the answer without a check.
    const QString branch = m_status.branch.value_or(QString()).trimmed();
    return branch.isEmpty() ? GitWorkflowHelper::defaultBranch : branch;
}

QStringList ControllerProjectGit::statusPaths() const
{
    QStringList paths;
    for (const ScmStatusEntryModel& entry : m_status.entries)
        paths << entry.path;
    return paths;
}

// --- flags and guards -------------------------------------------------------------------

void ControllerProjectGit::setBusy(const std::optional<QString>& label)
{
    // A label starts the busy state and clears the last error; no label ends it and leaves the
    // error, so a failure set during the operation can still be read afterwards.
    m_isBusy = label.has_value();
    m_busyMessage = label;
    if (label)
        m_lastError.reset();
    notify();
}

void ControllerProjectGit::beginGitWrite()
{
    ++m_gitWriteDepth;
}

void ControllerProjectGit::endGitWrite()
{
    // Writes may nest, and the depth never falls below zero. The cooldown is set again at each
    // end, so it runs from the last one: ends at 1000 and 1200 ms leave it counting from 1200.
    m_gitWriteDepth = std::max(0, m_gitWriteDepth - 1);
    m_gitWriteCooldownUntil = nowMs() + writeCooldown.count();
}

void ControllerProjectGit::clearLocalEdits()
{
    m_localEdits = false;
    m_dirtyCatchUpUntil.reset();
    notify();
}

void ControllerProjectGit::noteLocalEdits()
{
    // File notices that arrive while git itself writes, or shortly after, are not edits by the
    // user and must not mark the project as changed.
    if (isApplyingGitWrite() || m_localEdits)
        return;
    m_localEdits = true;
    notify();
}

void ControllerProjectGit::expectGitDirtyCatchUp()
{
    // The deadline is set even when noteLocalEdits returns early. Until it passes, refresh does
    // not take a clean status as proof that nothing was edited.
    m_dirtyCatchUpUntil = nowMs() + dirtyCatchUp.count();
    noteLocalEdits();
}

void ControllerProjectGit::noteRestoredClean(const QString& path)
{
    Q_UNUSED(path);
    // The file is back to its saved state, so there is no longer a write that git has yet to see.
    // The refresh then decides whether the project as a whole is clean.
    m_dirtyCatchUpUntil.reset();
    if (!isApplyingGitWrite())
        scheduleRefresh();
}

void ControllerProjectGit::scheduleRefresh()
{
    // One timer is created on first use and kept. Its callback captures this, and dispose stops
    // it.
    if (!m_refreshTimer)
        m_refreshTimer = AppClock::instance().createTimer();
    m_refreshTimer->start(refreshDebounce, false, [this] { GuardedScope::start(refresh(true, false)); });
}

void ControllerProjectGit::dispose()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

// --- attaching -------------------------------------------------------------------------------

QCoro::Task<void> ControllerProjectGit::attachProject(QString projectId, std::optional<QString> folder)
{
    const QString id = projectId.trimmed();
    const QString root = folder.value_or(QString()).trimmed();
    // A second call for the same project and folder waits for the running attach instead of
    // preparing the repository twice at once. Ids and folders are compared trimmed, as attachNow
    // uses them.
    if (m_attaching && m_attaching->projectId == id && m_attaching->folder == root) {
        const SharedFuture<bool> running = m_attaching->done;
        auto waiting = running.wait();
        co_await waiting;
        co_return;
    }
    const SharedFuture<bool> done = startShared(attachNow(projectId, folder));
    // An attach that has finished already has nothing to share, so it is not recorded.
    if (!done.isSettled())
        m_attaching = RunningAttach{id, root, done};
    // Another project's attach may have taken the slot while this one waited. Clearing it without
    // this check would let a third call start that other attach again.
    const auto stillOurs = [this, done] { return m_attaching && m_attaching->done == done; };
    try {
        auto waiting = done.wait();
        co_await waiting;
    } catch (...) {
        if (stillOurs())
            m_attaching.reset();
        throw;
    }
    if (stillOurs())
        m_attaching.reset();
}

QCoro::Task<bool> ControllerProjectGit::attachNow(QString projectId, std::optional<QString> folder)
{
    // Without a project id the folder still works as a local repository; the steps that talk to
    // the cloud check m_projectId and are left out.
    m_projectId = projectId.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(projectId.trimmed());
    const QString root = folder.value_or(QString()).trimmed();
    if (root.isEmpty()) {
        m_projectRoot.reset();
        m_status = ScmStatusSnapshotModel::empty();
        notify();
        co_return true;
    }
    m_projectRoot = root;
    GitStaleLockHelper::recover(m_neighbours->git(), root);
    auto ensuring = ensureRepo();
    co_await ensuring;
    auto asking = m_neighbours->git().toplevel(root);
    const std::optional<QString> top = co_await asking;
    // From here on the root is the path as git reports it, which can differ in spelling from the
    // given folder. The local root keeps the given one for the check below.
    if (top && !top->trimmed().isEmpty())
        m_projectRoot = top->trimmed();
    // A folder that does not yet hold a supported project is filled from the cloud, provided the
    // cloud lists any branch. This runs before the final refresh, which then reads the loaded
    // version.
    if (m_projectId && !ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        auto listing = GitRemoteStore::listRefs(m_neighbours->git(), *m_projectId);
        const QList<GitRefModel> refs = co_await listing;
        if (!refs.isEmpty()) {
            auto fetching = fetchLatest();
            co_await fetching;
        }
    }
    auto refreshing = refresh(true, true);
    co_await refreshing;
    co_return true;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::ensureRepo()
{
    if (!m_projectRoot)
        co_return noFolderMessage;
    const QString root = *m_projectRoot;
    GitStaleLockHelper::recover(m_neighbours->git(), root);
    // Only a lock left behind or a timeout is worth a second try. Other problems, such as git not
    // being available, are answered at once.
    const auto isLockOrTimeout = [](const QString& text) {
        return GitStaleLockHelper::isLockContentionError(text) || GitStaleLockHelper::isTimeoutError(text);
    };
    std::optional<QString> answer;
    std::exception_ptr thrown;
    try {
        auto preparing = prepareRepo();
        answer = co_await preparing;
    } catch (...) {
        thrown = std::current_exception();
    }
    if (thrown) {
        // A thrown problem is turned into text so that it passes the same test as a returned one.
        // The exception itself does not leave this method.
        answer = ErrorText::of(thrown);
        if (!isLockOrTimeout(*answer))
            co_return answer;
    } else if (!answer || !isLockOrTimeout(*answer)) {
        co_return answer;
    }
    // Recovery runs once more before the retry, with 0 ms in place of the default. There is only
    // this one retry, and whatever it returns or throws becomes the answer.
    GitStaleLockHelper::recover(m_neighbours->git(), root, std::chrono::milliseconds(0));
    try {
        auto again = prepareRepo();
        answer = co_await again;
    } catch (...) {
        answer = ErrorText::of(std::current_exception());
    }
    co_return answer;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::prepareRepo()
{
    // m_projectRoot must be set, which ensureRepo checks. The steps can be repeated after a
    // failure halfway: an existing repository, exclude line or first commit is found and not made
    // again.
    const QString root = *m_projectRoot;
    GitWorkflowHelper& git = m_neighbours->git();
    auto probing = BundledGitHelper::isAvailable();
    if (!co_await probing)
        co_return gitRequiredMessage;
    auto testing = git.isGitRepo(root);
    bool isRepo = co_await testing;
    if (isRepo) {
        // A folder inside a larger repository gets a repository of its own.
        auto asking = git.toplevel(root);
        const std::optional<QString> top = co_await asking;
        // If the project is /work/app and git reports /work as the top level, the folders differ
        // and isRepo becomes false, so app is initialised separately.
        isRepo = top && sameFolder(*top, root);
    }
    if (!isRepo) {
        auto initialising = git.initRepo(root);
        const GitCommandResult init = co_await initialising;
        if (!init.ok) {
            const QString text = init.error.value_or(QString()).trimmed();
            co_return text.isEmpty() ? gitRequiredMessage : text;
        }
    }
    // The excludes must be in place before the first commit below. Git would otherwise track the
    // key files, and excludes do not affect tracked files.
    writeExcludes(root, excludedPatterns);
    auto identifying = git.ensureIdentity(root);
    co_await identifying;
    // The legacy files are brought in only when the cloud lists no branch for the project. This
    // comes before the first commit, so that commit holds them.
    if (m_projectId && !ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        auto listing = GitRemoteStore::listRefs(m_neighbours->git(), *m_projectId);
        const QList<GitRefModel> refs = co_await listing;
        if (refs.isEmpty()) {
            auto importing = m_neighbours->importLegacyOntoDisk(*m_projectId, root);
            co_await importing;
        }
    }
    auto reading = git.currentSha(root);
    const GitCommandResult head = co_await reading;
    // No current commit means a repository without a version, so the first one is made now. An
    // empty folder has nothing to commit, which is accepted and leaves the repository without a
    // commit.
    if (!head.ok) {
        auto committing = git.commitAll(firstVersionMessage, root);
        const GitCommandResult commit = co_await committing;
        if (!commit.ok && !saysNothingToCommit(commit))
            co_return gitResultText(commit);
    }
    co_return std::nullopt;
}

// --- refreshing -----------------------------------------------------------------------------

QCoro::Task<void> ControllerProjectGit::refresh(bool allowCleanChrome, bool includeRemotes)
{
    if (!m_projectRoot || m_projectRoot->isEmpty())
        co_return;
    // Requests that arrive during a run are merged into a single rerun, and a wish made by any of
    // them holds: (true, false) and (false, true) lead to one refresh(true, true).
    if (m_isRefreshing) {
        m_refreshQueued = true;
        m_queuedAllowCleanChrome = m_queuedAllowCleanChrome || allowCleanChrome;
        m_queuedIncludeRemotes = m_queuedIncludeRemotes || includeRemotes;
        co_return;
    }
    m_isRefreshing = true;
    const QString root = *m_projectRoot;
    GitWorkflowHelper& git = m_neighbours->git();
    try {
        auto testing = git.isGitRepo(root);
        if (!co_await testing) {
            // Without a repository no status or conflict may linger from an earlier read.
            m_status = ScmStatusSnapshotModel::empty();
            m_conflict.reset();
        } else {
            // Everything is read first and then taken in at once, so nobody
            // reading the controller between the reads sees a status without
            // its conflict (or the reverse) before the notification.
            auto reading = git.status(root);
            ScmStatusSnapshotModel status = co_await reading;
            decltype(m_conflict) conflict;
            // Files left to settle show in the status; a clean one has none.
            if (!status.entries.isEmpty()) {
                auto finding = GitAiReconcileHelper::pendingConflict(m_neighbours->git(), root);
                conflict = co_await finding;
            }
            auto branching = git.localBranches(root);
            auto localBranches = co_await branching;
            auto logging = git.log(root, ProjectDiskSyncHelper::isUserVisibleInSaveChanges, logLength);
            auto log = co_await logging;
            // Stays empty when the remotes are not asked for, so the earlier m_remoteRefs are kept
            // rather than replaced by an empty list.
            std::optional<decltype(m_remoteRefs)> remoteRefs;
            if (includeRemotes && m_projectId) {
                auto listing = GitRemoteStore::listRefs(m_neighbours->git(), *m_projectId);
                remoteRefs = co_await listing;
            }
            // The branch comes from the status just read. currentBranch() would still look at the
            // old m_status, which is replaced only after the last read.
            const QString branch = status.branch.value_or(QString()).trimmed();
            auto counting =
                trackingCounts(git, root, branch.isEmpty() ? GitWorkflowHelper::defaultBranch : branch);
            const std::pair<int, int> tracking = co_await counting;
            m_status = std::move(status);
            m_conflict = std::move(conflict);
            m_localBranches = std::move(localBranches);
            m_log = std::move(log);
            if (remoteRefs)
                m_remoteRefs = std::move(*remoteRefs);
            m_incoming = tracking.first;
            m_outgoing = tracking.second;
            // From here the order of the cases matters: a change git sees comes first, then
            // unsaved editor work, then the waiting time for a late write. Only when none of these
            // applies may allowCleanChrome clear the flag.
            const bool editorPending = m_editor->hasVisibleUnsavedEdits() || m_neighbours->hasPendingDiskSaves();
            if (!changeViews().isEmpty()) {
                m_localEdits = true;
                // Git has now seen the change, so there is nothing left to wait for.
                m_dirtyCatchUpUntil.reset();
            } else if (editorPending) {
                m_localEdits = true;
            } else if (m_dirtyCatchUpUntil) {
                // A clean status before the deadline may just be too early: with a deadline of
                // 5000, a read at 4000 keeps the project marked as edited, and one at 5000 may
                // clear it.
                if (nowMs() < *m_dirtyCatchUpUntil) {
                    m_localEdits = true;
                } else if (allowCleanChrome) {
                    m_localEdits = false;
                    m_dirtyCatchUpUntil.reset();
                }
            } else if (allowCleanChrome) {
                m_localEdits = false;
            }
        }
    } catch (const std::exception& e) {
        // The fields are assigned after the last read, so a read that throws leaves the previous
        // values together and unmixed.
        qWarning().noquote() << QStringLiteral("ControllerProjectGit.refresh: ") + ErrorText::of(e);
    }
    m_isRefreshing = false;
    notify();
    // The queued wishes are taken out and the flag is cleared before the rerun starts, so requests
    // made during the rerun queue up for another one.
    if (m_refreshQueued) {
        const bool clean = std::exchange(m_queuedAllowCleanChrome, false);
        const bool remotes = std::exchange(m_queuedIncludeRemotes, false);
        m_refreshQueued = false;
        GuardedScope::start(refresh(clean, remotes));
    }
}

QCoro::Task<void> ControllerProjectGit::updateTracking()
{
    if (!m_projectRoot)
        co_return;
    // The counts compare with the tracking ref stored in the local repository. They say nothing
    // about newer cloud versions until a fetch has moved that ref.
    auto counting = trackingCounts(m_neighbours->git(), *m_projectRoot, currentBranch());
    const std::pair<int, int> counts = co_await counting;
    m_incoming = counts.first;
    m_outgoing = counts.second;
}

QCoro::Task<std::pair<int, int>> ControllerProjectGit::trackingCounts(GitWorkflowHelper& git, QString root,
                                                                      QString branch)
{
    const QString ref = GitWorkflowHelper::remoteTrackingRoot + branch;
    auto verifying = git.verifyRef(ref, root);
    const GitCommandResult verified = co_await verifying;
    // A branch without a tracking ref has nothing to compare with and counts as level. In the
    // pair, the first number is incoming and the second outgoing.
    if (!verified.ok)
        co_return std::pair<int, int>{0, 0};
    auto counting = git.aheadBehind(root, ref);
    co_return co_await counting;
}

// --- saving and sharing ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ControllerProjectGit::markersProblem(QString root)
{
    // Looks only at paths git lists as conflicted, so marker-like text in other files does not
    // block a save. A listed file that cannot be opened is not reported here.
    auto listing = m_neighbours->git().conflictedPaths(root);
    const QStringList conflicted = co_await listing;
    QStringList marked;
    for (const QString& path : conflicted) {
        QFile in(root + QLatin1Char('/') + path);
        if (in.open(QIODevice::ReadOnly) && GitAiReconcileHelper::hasConflictMarkers(QString::fromUtf8(in.readAll())))
            marked << path;
    }
    if (marked.isEmpty())
        co_return std::nullopt;
    co_return markersLeftMessage.arg(marked.join(QStringLiteral(", ")));
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::pushCurrentBranch(QString holder)
{
    const QString branch = currentBranch();
    // The cloud's version that this repository holds (last fetched or
    // pushed), not the newest one listed: a version listed but never fetched
    // is not in HEAD, and replacing it would lose it.
    std::optional<QString> expected;
    // The tracking ref names the cloud version this repository knows. If it is missing, expected
    // stays empty and the push states no known version.
    auto verifying =
        m_neighbours->git().verifyRef(GitWorkflowHelper::remoteTrackingRoot + branch, *m_projectRoot);
    const GitCommandResult known = co_await verifying;
    if (known.ok && !known.stdoutText.trimmed().isEmpty()) {
        expected = known.stdoutText.trimmed();
        // A version fetched (by a background fetch, even since the caller
        // looked) but not yet in `holder` would be lost: it must be loaded first.
        auto holding = m_neighbours->git().isAncestor(*expected, holder, *m_projectRoot);
        // Example: the tracking ref is at C and holder is at B, the parent of C. C is not
        // contained in B, so the push is refused with the stale message. With holder at D, a child
        // of C, it goes on.
        if (!co_await holding) {
            m_neighbours->recordPush(false);
            co_return GitRemoteStore::staleMessage;
        }
    }
    auto pushing = GitRemoteStore::pushBranch(m_neighbours->git(), cloudFiles(), branch, expected,
                                              m_neighbours->signedInUserId(), *m_projectId, *m_projectRoot);
    const std::optional<QString> answer = co_await pushing;
    // The answer is a problem text, so an empty one is recorded as a successful push.
    m_neighbours->recordPush(!answer.has_value());
    co_return answer;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::saveAndShare()
{
    if (!m_projectRoot || !m_projectId)
        co_return noFolderMessage;
    // The editor's delayed saves must be on disk before git looks at the folder, or the version
    // would miss the latest typing.
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    const QString root = *m_projectRoot;
    ProjectGitBusyScope busy(*this, savingLabel);
    ProjectGitWriteScope write(*this);
    auto finding = GitAiReconcileHelper::pendingConflict(m_neighbours->git(), root);
    // With a conflict open, an ordinary commit is not the way on. The files are taken as they
    // stand on disk and the conflict is completed with them, including the push.
    if (const std::optional<GitConflictState> pending = co_await finding) {
        auto settling = saveConflictAsIs(*pending);
        co_return co_await settling;
    }
    if (m_localEdits || !changeViews().isEmpty() || m_editor->hasVisibleUnsavedEdits()) {
        // Checked before the commit, so text with both sides and their markers does not become a
        // saved version.
        auto checking = markersProblem(root);
        const std::optional<QString> markers = co_await checking;
        if (markers) {
            m_lastError = markers;
            co_return markers;
        }
        auto committing = m_neighbours->git().commitAll(autoVersionNote(), root);
        const GitCommandResult commit = co_await committing;
        // Nothing to commit is no failure here: earlier commits may still wait to be shared, so
        // the method goes on to the push.
        if (!commit.ok && !saysNothingToCommit(commit)) {
            m_lastError = gitResultText(commit);
            co_return m_lastError;
        }
        // The version holds what the editor wrote: a clean status after it
        // is no write git has yet to see.
        m_dirtyCatchUpUntil.reset();
    }
    m_lastError.reset();
    auto tracking = updateTracking();
    co_await tracking;
    // When the cloud version has commits this branch lacks, the save stays local and nothing is
    // pushed. The answer is still null; m_incoming tells the screens that a newer version has to
    // be loaded.
    if (m_incoming > 0) {
        auto refreshing = refresh(true, true);
        co_await refreshing;
        co_return std::nullopt;
    }
    auto pushing = pushCurrentBranch();
    const std::optional<QString> pushed = co_await pushing;
    auto refreshing = refresh(true, true);
    co_await refreshing;
    co_return pushed;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::shareAfterAiTurn()
{
    if (!m_projectRoot || !m_projectId)
        co_return std::nullopt;
    // While another operation is busy nothing is fetched or saved, and only the refresh below
    // runs.
    if (!m_isBusy) {
        auto tracking = updateTracking();
        co_await tracking;
        // Newer versions are loaded first, because saveAndShare would commit but not push while
        // m_incoming is above zero.
        if (m_incoming > 0) {
            auto fetching = fetchLatest();
            const std::optional<QString> fetched = co_await fetching;
            if (fetched)
                co_return fetched;
        }
        if (hasLocalEdits() || m_editor->hasVisibleUnsavedEdits()) {
            auto saving = saveAndShare();
            std::optional<QString> answer = co_await saving;
            // Someone else's version got in between the fetch and the push. It is loaded and the
            // save tried once more; a second stale answer goes back to the caller.
            if (answer == GitRemoteStore::staleMessage) {
                auto fetching = fetchLatest();
                const std::optional<QString> fetched = co_await fetching;
                if (fetched)
                    co_return fetched;
                auto again = saveAndShare();
                answer = co_await again;
            }
            co_return answer;
        }
    }
    auto refreshing = refresh();
    co_await refreshing;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::shareFirstVersion(QString projectId, QString folder)
{
    // Attaching prepares the repository and its first commit, so the root and id are read only
    // afterwards.
    auto attaching = attachProject(projectId, folder);
    co_await attaching;
    if (!m_projectRoot)
        co_return noFolderMessage;
    if (!m_projectId)
        co_return noFolderMessage;
    const QString root = *m_projectRoot;
    GitWorkflowHelper& git = m_neighbours->git();
    ProjectGitBusyScope busy(*this, firstVersionLabel);
    ProjectGitWriteScope write(*this);
    auto reading = git.status(root);
    const ScmStatusSnapshotModel snapshot = co_await reading;
    if (snapshot.changedCount() > 0) {
        // Three entries are enough to tell none, one and several apart. With none or one, the
        // changes still belong to the first version, and the last argument is true when that
        // version already exists. With two or more the changes are left uncommitted.
        auto logging = git.log(root, {}, 3);
        const QList<GitLogEntry> entries = co_await logging;
        if (entries.size() <= 1) {
            auto committing = git.commitAll(firstVersionMessage, root, entries.size() == 1);
            co_await committing;
        }
    }
    m_lastError.reset();
    auto pushing = pushCurrentBranch();
    const std::optional<QString> pushed = co_await pushing;
    auto refreshing = refresh(true, true);
    co_await refreshing;
    co_return pushed;
}

// --- fetching -------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ControllerProjectGit::fetchLatest()
{
    if (!m_projectRoot || !m_projectId)
        co_return noFolderMessage;
    // Unsaved text goes to disk first, so git takes it into account when the incoming version is
    // applied.
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    // Reset before the first way out that follows, so a failed or needless fetch does not leave
    // the true of an earlier one.
    m_lastFetchAppliedIncoming = false;
    const QString root = *m_projectRoot;
    auto finding = GitAiReconcileHelper::pendingConflict(m_neighbours->git(), root);
    if (co_await finding)
        co_return conflictPendingMessage;
    ProjectGitBusyScope busy(*this, fetchingLabel);
    ProjectGitWriteScope write(*this);
    const QString branch = currentBranch();
    auto fetching = GitRemoteStore::fetchBranch(m_neighbours->git(), cloudFiles(), branch, *m_projectId, root);
    const std::optional<QString> fetched = co_await fetching;
    if (fetched)
        co_return fetched;
    auto tracking = updateTracking();
    co_await tracking;
    auto reading = m_neighbours->git().currentSha(root);
    const GitCommandResult head = co_await reading;
    // With nothing incoming the work is done only if the folder has a commit and holds a supported
    // project. A folder without them goes on, since its count can be 0 while the files are still
    // missing.
    if (m_incoming < 1 && head.ok && ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        auto refreshing = refresh(true, true);
        co_await refreshing;
        co_return std::nullopt;
    }
    auto applying = applyIncomingVersion(branch);
    const std::optional<QString> applied = co_await applying;
    if (applied) {
        // A conflict waits for the user's choice: the screens read it.
        auto refreshing = refresh(true, true);
        co_await refreshing;
        co_return applied;
    }
    // Set only after the incoming version went in without a problem.
    m_lastFetchAppliedIncoming = true;
    auto refreshing = refresh(true, true);
    co_await refreshing;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::applyIncomingVersion(QString branch)
{
    const QString root = *m_projectRoot;
    GitWorkflowHelper& git = m_neighbours->git();
    const QString ref = GitWorkflowHelper::remoteTrackingRoot + branch;
    auto verifying = git.verifyRef(ref, root);
    const GitCommandResult verified = co_await verifying;
    // The cloud holds nothing for this branch, so there is nothing to apply and that is no error.
    if (!verified.ok)
        co_return std::nullopt;
    auto reading = git.currentSha(root);
    const GitCommandResult head = co_await reading;
    // A folder without a commit or without a supported project has no local work to merge, so the
    // branch is checked out from the tracking ref. Otherwise the two histories are merged.
    if (!head.ok || !ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        auto checking = git.checkoutBranchFrom(branch, root, ref);
        const GitCommandResult checkout = co_await checking;
        if (!checkout.ok)
            co_return gitResultText(checkout);
    } else {
        // The operation keeps its own copies of ref and root. It holds git by reference, which
        // lives on with the neighbours while this method waits.
        auto reconciling =
            applyIncoming([&git, ref, root]() { return git.mergeBranch(ref, root, true); });
        const GitReconcileResult outcome = co_await reconciling;
        if (!outcome.applied()) {
            // The files now hold both versions: the editor shows them so.
            if (outcome.kind == GitReconcileKind::conflict)
                GuardedScope::start(m_editor->refreshFromDisk(true));
            co_return outcome.message.value_or(fetchFailedMessage);
        }
    }
    // Started and not awaited, so the answer does not wait for the editor to reload the changed
    // files.
    GuardedScope::start(m_editor->refreshFromDisk(true));
    co_return std::nullopt;
}

void ControllerProjectGit::fetchRemotesInBackground()
{
    // The controller is passed as a parameter, not captured. A coroutine copies its parameters
    // into its own frame, while captures live in the lambda object, which is gone after this
    // statement even if the task is still waiting.
    GuardedScope::start([](ControllerProjectGit* self) -> QCoro::Task<void> {
        auto fetching = self->fetchRemotes();
        co_await fetching;
    }(this));
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::fetchRemotes()
{
    if (!m_projectRoot || !m_projectId)
        co_return std::nullopt;
    const QString root = *m_projectRoot;
    // Only the fetch runs here: nothing is merged, the files stay as they are and no busy state is
    // shown. The new counts tell the screens that a version is waiting.
    auto fetching =
        GitRemoteStore::fetchBranch(m_neighbours->git(), cloudFiles(), currentBranch(), *m_projectId, root);
    const std::optional<QString> answer = co_await fetching;
    if (answer && DiskSpaceExceptionHelper::isDiskFullText(*answer))
        m_neighbours->noticeDiskFull();
    // Another project may have been attached during the fetch. Its counts must not be touched on
    // behalf of the old folder.
    if (m_projectRoot == root) {
        auto tracking = updateTracking();
        co_await tracking;
        notify();
    }
    co_return answer;
}

QCoro::Task<GitReconcileResult> ControllerProjectGit::applyIncoming(Operation operation)
{
    // No resolver: nothing is chosen for the user; conflicts wait for settleConflict.
    return GitAiReconcileHelper::applyIncoming(m_neighbours->git(), std::move(operation),
                                               m_projectRoot.value_or(QString()));
}

// --- settling a conflict ----------------------------------------------------------------------

QCoro::Task<GitConflictSides> ControllerProjectGit::conflictSides(QString path)
{
    // When no conflict has been read yet, the sides are taken as those of a merge.
    const GitConflictOrigin origin = m_conflict ? m_conflict->origin : GitConflictOrigin::merge;
    auto reading =
        GitAiReconcileHelper::conflictSides(m_neighbours->git(), m_projectRoot.value_or(QString()), path, origin);
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::settleConflict(QList<GitConflictChoice> choices)
{
    if (!m_projectRoot)
        co_return noFolderMessage;
    auto flushing = m_editor->flushPendingDiskSaves();
    co_await flushing;
    ProjectGitBusyScope busy(*this, savingLabel);
    ProjectGitWriteScope write(*this);
    auto completing = completeConflict(std::move(choices));
    co_return co_await completing;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::completeConflict(QList<GitConflictChoice> choices)
{
    const QString root = *m_projectRoot;
    // A delayed editor save for one of these files could overwrite the settled text, so it is
    // dropped before git writes. The disk watch is told to ignore the change for the same reason
    // as other git writes.
    for (const GitConflictChoice& choice : choices) {
        m_editor->clearPendingDiskSave(choice.path);
        m_editor->suppressDiskWatchForPath(choice.path);
    }
    auto settling = GitAiReconcileHelper::settle(m_neighbours->git(), root, std::move(choices));
    const GitReconcileResult outcome = co_await settling;
    // Runs for success and failure alike, because a settle that stopped halfway may already have
    // changed files.
    GuardedScope::start(m_editor->refreshFromDisk(true));
    if (!outcome.applied()) {
        m_lastError = outcome.message.value_or(fetchFailedMessage);
        auto refreshing = refresh(true, true);
        co_await refreshing;
        co_return m_lastError;
    }
    m_lastError.reset();
    std::optional<QString> answer;
    // Without a project id the conflict is settled locally and the answer stays null.
    if (m_projectId) {
        auto pushing = pushCurrentBranch();
        answer = co_await pushing;
    }
    auto refreshing = refresh(true, true);
    co_await refreshing;
    co_return answer;
}

QCoro::Task<std::optional<QString>> ControllerProjectGit::saveConflictAsIs(GitConflictState pending)
{
    const QString root = *m_projectRoot;
    auto checking = markersProblem(root);
    if (const std::optional<QString> markers = co_await checking) {
        m_lastError = markers;
        co_return markers;
    }
    QList<GitConflictChoice> choices;
    for (const QString& path : pending.paths) {
        QFile in(root + QLatin1Char('/') + path);
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The whole file is decoded so that hasError can tell text from other content. A file that
        // cannot be opened, such as one deleted in the conflict, is also left to the user's
        // choice.
        const QString text = in.open(QIODevice::ReadOnly) ? decoder.decode(in.readAll()) : QString();
        // A file that is no text is chosen on the conflict screen only.
        if (!in.isOpen() || decoder.hasError()) {
            // Returned from inside the loop, before completeConflict is called, so one unsuitable
            // file leaves the entire conflict as it was.
            m_lastError = GitAiReconcileHelper::chooseEachMessage;
            co_return m_lastError;
        }
        // The text on disk is passed as an edited choice, so what the user made of the file is
        // kept rather than either side.
        choices.append(GitConflictChoice{path, GitConflictChoiceKind::edited, text});
    }
    auto completing = completeConflict(std::move(choices));
    co_return co_await completing;
}

// --- undoing ----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ControllerProjectGit::undoLatestSave(QString commitId)
{
    if (!m_projectRoot)
        co_return noFolderMessage;
    // The first version has nothing before it to go back to, so the log must hold at least two
    // entries.
    if (m_log.size() <= 1)
        co_return initialUndoMessage;
    commitId = commitId.trimmed();
    // Only the newest entry may be undone: with a log of C, B, A, the id C passes and B is
    // refused. An id from a list that has since become outdated is refused in the same way.
    if (commitId.isEmpty() || commitId != m_log.first().sha)
        co_return latestUndoMessage;
    if (m_conflict)
        co_return conflictPendingMessage;
    // Undoing while a newer cloud version waits would set the branch apart from it, so that
    // version has to be loaded first.
    if (m_incoming > 0)
        co_return loadNewerMessage;
    const QString root = *m_projectRoot;
    GitWorkflowHelper& git = m_neighbours->git();
    ProjectGitBusyScope busy(*this, undoingLabel);
    ProjectGitWriteScope write(*this);
    auto listing = git.diffNameStatusForCommit(root, commitId);
    const QList<GitNameStatusEntry> changes = co_await listing;
    QStringList paths;
    for (const GitNameStatusEntry& entry : changes)
        paths << entry.path;
    // Open and unsaved files join those of the commit, since a delayed save of any of them could
    // write old text back after the undo. A file can be in several of the lists, hence the removal
    // of duplicates.
    paths << m_editor->dirtyPaths() << m_neighbours->openFilePaths();
    paths.removeDuplicates();
    for (const QString& path : paths) {
        m_editor->clearPendingDiskSave(path);
        m_editor->suppressDiskWatchForPath(path);
    }
    auto undoing = git.undoLatestCommit(root);
    const GitCommandResult undone = co_await undoing;
    if (!undone.ok) {
        // On failure the method returns before the editor's unsaved text is discarded.
        m_lastError = gitResultText(undone);
        co_return m_lastError;
    }
    m_editor->discardUnsavedEditsAndRefreshFromDisk();
    m_dirtyCatchUpUntil.reset();
    m_localEdits = false;
    // HEAD is now the parent of the undone save, so a check against HEAD would refuse the push as
    // stale. With commitId as holder it passes when the tracking ref is at that commit or an
    // ancestor of it, and fails when the cloud version has moved past it.
    if (m_projectId) {
        // The cloud may lose only the undone save itself.
        auto pushing = pushCurrentBranch(commitId);
        const std::optional<QString> pushed = co_await pushing;
        // A failed push does not bring the save back: the undo stands locally, and the refresh
        // shows how the branch now differs from the cloud version.
        if (pushed) {
            auto refreshing = refresh(true, true);
            co_await refreshing;
            co_return pushed;
        }
    }
    m_lastError.reset();
    auto refreshing = refresh(true, true);
    co_await refreshing;
    m_localEdits = false;
    m_dirtyCatchUpUntil.reset();
    co_return std::nullopt;
}
