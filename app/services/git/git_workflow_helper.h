#pragma once
// The single place that runs git: one argument list at a time per repository
// folder, each run with a time-out, every outcome a GitCommandResult. Every run
// carries GitRunSettings (paths as they are, none of the repository's hooks,
// monitor, drivers or other programs); status and diff-tree read the
// NUL-separated form. On top of the runner: one small
// operation per git command the system uses, and pure helpers for branch and
// stash names.

#include "services/git/git_command_result.h"
#include "services/git/scm_status_models.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class GitProcessLauncher;
class SerialQueue;

class GitWorkflowHelper {
public:
    static constexpr std::chrono::milliseconds gitTimeout{25000};
    static constexpr std::chrono::milliseconds bundleTimeout{180000};
    static const QString defaultBranch;       // "main"
    static const QString identityName;        // "Orvane"
    static const QString identityEmail;       // the same for every repository
    static const QString keepEditsStash;      // "orvane-keep-edits"
    static const QString remoteTrackingRoot;  // "refs/remotes/orvane/"
    static inline const QString nestedRepositoryMessage = QStringLiteral("it holds a repository of its own");
    // The one status form every reader of the work tree's status uses
    // (porcelain v1, branch header, NUL-separated).
    static const QStringList statusArguments;

    // The program holds one runner (made with the toolchain's launcher) and
    // hands it to every part that runs git, so that the runs in one folder
    // queue behind each other. Without a launcher: "git" from the search path.
    GitWorkflowHelper();
    explicit GitWorkflowHelper(std::shared_ptr<GitProcessLauncher> launcher);
    ~GitWorkflowHelper();
    GitWorkflowHelper(const GitWorkflowHelper&) = delete;
    GitWorkflowHelper& operator=(const GitWorkflowHelper&) = delete;

    struct RunOptions {
        std::function<void(const QString&)> onOutputLine;
        std::optional<std::chrono::milliseconds> timeout;
    };
    QCoro::Task<GitCommandResult> runGitArgs(QStringList args, QString workingDirectory, RunOptions options = {});
    // A typed line "git …" run as git when GitCommandPolicy::check admits it
    // in `workingDirectory` (the project folder) and, for "switch", the branch
    // exists; each output line streamed to `onLine`. A refused line answers
    // the policy's text ("Not a git command", "Blocked git command: <line>").
    QCoro::Task<GitCommandResult> runGitCommand(QString command, std::function<void(const QString&)> onLine,
                                                QString workingDirectory);
    // Whether a run of ours (queued or running) works in `root` or below it.
    bool hasActiveRun(const QString& root) const;

    QCoro::Task<bool> isGitRepo(QString folder);

    QCoro::Task<ScmStatusSnapshotModel> status(QString root);
    QCoro::Task<QList<GitLogEntry>> log(QString root, GitLogEntry::PathFilter includePath = {}, int limit = 40);
    QCoro::Task<QStringList> localBranches(QString root);
    QCoro::Task<GitCommandResult> currentSha(QString root);
    QCoro::Task<bool> hasParentCommit(QString root);
    QCoro::Task<std::optional<QString>> toplevel(QString root);
    // (incoming, outgoing)
    QCoro::Task<std::pair<int, int>> aheadBehind(QString root, QString ref);
    QCoro::Task<bool> isMergeInProgress(QString root);
    QCoro::Task<bool> pathExistsInHead(QString path, QString root);
    QCoro::Task<GitCommandResult> showPath(QString path, QString root, QString rev);
    QCoro::Task<QList<GitNameStatusEntry>> diffNameStatusForCommit(QString root, QString sha);
    QCoro::Task<QStringList> conflictedPaths(QString root);
    QCoro::Task<bool> isWorktreeDirty(QString root);
    QCoro::Task<GitCommandResult> initRepo(QString root);
    QCoro::Task<GitCommandResult> ensureIdentity(QString root);
    QCoro::Task<GitCommandResult> commitAll(QString message, QString root, bool amend = false);
    QCoro::Task<GitCommandResult> commitMerge(QString root);
    QCoro::Task<GitCommandResult> addPaths(QStringList paths, QString root);
    QCoro::Task<GitCommandResult> stashPush(QString root, std::optional<QString> message = {});
    QCoro::Task<GitCommandResult> stashPop(QString root);
    QCoro::Task<GitCommandResult> stashPopAt(int index, QString root);
    QCoro::Task<std::optional<int>> leaveStashIndex(QString branch, QString root);
    // The newest stash "orvane-keep-edits".
    QCoro::Task<std::optional<int>> keepEditsStashIndex(QString root);
    // "checkout" "--ours" or "--theirs" of an unmerged path.
    QCoro::Task<GitCommandResult> checkoutStage(QString path, QString root, bool ours);
    // "restore" "--staged": the paths leave the index as they are in HEAD.
    QCoro::Task<GitCommandResult> unstagePaths(QStringList paths, QString root);
    QCoro::Task<GitCommandResult> mergeBranch(QString ref, QString root, bool allowUnrelatedHistories = false);
    QCoro::Task<GitCommandResult> mergeAbort(QString root);
    QCoro::Task<GitCommandResult> checkoutBranchFrom(QString branch, QString root, QString startRef);
    QCoro::Task<GitCommandResult> createBranch(QString name, QString root);
    QCoro::Task<GitCommandResult> switchBranch(QString branch, QString root, QString startPoint = {});
    QCoro::Task<GitCommandResult> deleteBranch(QString branch, QString root);
    QCoro::Task<GitCommandResult> deleteRef(QString root, QString ref);
    // "update-ref" <ref> <sha>; with `expectedOld` only while the ref still
    // names that commit (an empty one: only while the ref does not exist).
    QCoro::Task<GitCommandResult> setRef(QString root, QString ref, QString sha,
                                         std::optional<QString> expectedOld = std::nullopt);
    // "rev-parse" "--verify" <ref>: ok when the ref names an object.
    QCoro::Task<GitCommandResult> verifyRef(QString ref, QString root);
    // "merge-base" "--is-ancestor": whether `descendant` holds `ancestor` (or is it).
    QCoro::Task<bool> isAncestor(QString ancestor, QString descendant, QString root);
    QCoro::Task<GitCommandResult> stashDropAt(int index, QString root);
    QCoro::Task<GitCommandResult> restorePath(QString path, QString root);
    // Back to HEAD's version; a file HEAD lacks is deleted, a new folder with
    // its files (never one that holds a repository of its own), and so is
    // each folder the deletion leaves empty.
    QCoro::Task<GitCommandResult> discardWorktreePath(QString path, QString root);
    QCoro::Task<GitCommandResult> restoreFromRevision(QString root);
    QCoro::Task<GitCommandResult> resetMixedTo(QString root);
    QCoro::Task<GitCommandResult> undoLatestCommit(QString root);
    QCoro::Task<GitCommandResult> bundleCreate(QString bundleFile, QString root, QString branch);
    // Fetches only from a file that passes GitBundleFile::problem (a regular
    // file with a bundle header in the staging folder), else fails with its text.
    QCoro::Task<GitCommandResult> fetchBundle(QString branch, QString bundleFile, QString targetRef, QString root);

    // Whether `name` may be handed to git as a branch: not empty, not starting
    // with "-", and accepted unchanged by "check-ref-format --branch" (so no
    // "@{-1}" shorthand, no ".." and none of git's other refused forms). Names
    // that come from documents or typed input pass here before any git run.
    QCoro::Task<bool> isValidBranchName(QString name);

    static QStringList sortBranchNames(const QStringList& names);
    static bool isDefaultBranch(const QString& name);
    static QString leaveStashMessage(const QString& branch);
    // The stash number of the newest "stash list" line parked for `branch`.
    static std::optional<int> leaveStashIndexIn(const QString& stashList, const QString& branch);
    // The stash number of the newest "stash list" line whose message is `message`.
    static std::optional<int> stashIndexIn(const QString& stashList, const QString& message);

    // Removes the folder's ".git" with all its content when it is a folder; a
    // ".git" file (a linked work tree) or link is left alone. Failures are
    // printed, not passed on.
    static void deleteProjectGitDir(const QString& folder);

private:
    struct Repository;
    QCoro::Task<GitCommandResult> run(QStringList args, QString root,
                                      std::chrono::milliseconds timeout = gitTimeout);
    static QString repositoryKey(const QString& folder);

    std::shared_ptr<GitProcessLauncher> m_launcher;
    QHash<QString, std::shared_ptr<Repository>> m_repositories;
};
