// The single place that runs git.
#include "services/git/git_workflow_helper.h"

#include "infra/async/serial_queue.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "services/git/git_bundle_file.h"
#include "services/git/git_process_launcher.h"
#include "services/git/git_run_settings.h"
#include "services/git/git_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

using GitText::slashed;
using GitText::stripTrailing;

QString s(const char* text)
{
    return QString::fromLatin1(text);
}

// Blank pieces are dropped, so the separator that ends git's output adds no entry: "a\n\n b\n"
// gives "a" and "b".
QStringList trimmedLines(const QString& output, QChar separator = QLatin1Char('\n'))
{
    QStringList lines;
    for (const QString& line : output.split(separator)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

// The output is kept for a failed run too, since git explains some failures there. With nothing on
// standard error, the error becomes the exit code, such as "Exit 1".
GitCommandResult resultOf(const ProcessResult& process)
{
    GitCommandResult result;
    result.ok = process.exitCode == 0;
    result.stdoutText = process.standardOutput;
    result.exitCode = process.exitCode;
    if (!result.ok) {
        const QString error = process.standardError.trimmed();
        result.error = error.isEmpty() ? QStringLiteral("Exit %1").arg(process.exitCode) : error;
    }
    return result;
}

// Turns each exception of the launcher into a failed result, so the callers above test `ok` and
// need no handlers of their own for a timeout or a git that does not start.
QCoro::Task<GitCommandResult> launchOnce(std::shared_ptr<GitProcessLauncher> launcher, QStringList args,
                                         QString workingDirectory, std::chrono::milliseconds limit)
{
    std::optional<QString> failure;
    try {
        auto running = launcher->run(std::move(args), std::move(workingDirectory), limit);
        const ProcessResult process = co_await running;
        co_return resultOf(process);
    } catch (const ProcessTimeoutException& timeout) {
        failure = timeout.message();
    } catch (const ProcessException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    } catch (...) {
        failure = QStringLiteral("git could not be run");
    }
    co_return GitCommandResult::failure(*failure);
}

// One run with the settings every run carries; refused before it starts when
// the repository's settings cannot be made safe.
QCoro::Task<GitCommandResult> launchWithSettings(std::shared_ptr<GitProcessLauncher> launcher, QStringList args,
                                                 QString workingDirectory, std::chrono::milliseconds limit)
{
    // The settings read the repository's configuration and its index, which
    // is megabytes in a large project: on a worker, never on the UI thread.
    auto reading = BackgroundIsolateHelper::run(
        [](const QString& folder) { return GitRunSettings::forFolder(folder); }, workingDirectory, {.force = true});
    const GitRunSettings::Prefix prefix = co_await reading;
    if (prefix.refusal)
        co_return GitCommandResult::failure(*prefix.refusal);
    // The prefix goes before the subcommand, the place where git reads its general options. The
    // limit covers this launch and not the reading of the settings above.
    auto running = launchOnce(std::move(launcher), prefix.arguments + args, std::move(workingDirectory), limit);
    co_return co_await running;
}

// Removes `folder` and each folder above it that a deletion left empty, up to
// (not including) the repository folder.
void removeEmptyFolders(QString folder, const QString& root)
{
    // Both paths are cleaned because they are compared as text. The slash added to `top` below
    // keeps the repository folder itself from being removed, and keeps "/p/app2" from passing as a
    // folder inside "/p/app".
    const QString top = QDir::cleanPath(QDir(root).absolutePath());
    folder = QDir::cleanPath(folder);
    while (folder.startsWith(top + QLatin1Char('/')) &&
           QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A folder that cannot be removed ends the climb, as the folders above it are then not
        // empty either.
        if (!QDir().rmdir(folder))
            return;
        folder = QFileInfo(folder).absolutePath();
    }
}

} // namespace

const QString GitWorkflowHelper::defaultBranch = QStringLiteral("main");
// `ensureIdentity` writes this name and the address below into the repository's configuration
// before each commit made here.
const QString GitWorkflowHelper::identityName = QStringLiteral("Orvane");
const QString GitWorkflowHelper::identityEmail = QStringLiteral("saves@orvane.local");
// The message doubles as the stash's label: `stashPush` writes it when it is given no other, and
// `keepEditsStashIndex` searches for it. Changing the text would leave existing stashes unfound.
const QString GitWorkflowHelper::keepEditsStash = QStringLiteral("orvane-keep-edits");
const QString GitWorkflowHelper::remoteTrackingRoot = QStringLiteral("refs/remotes/orvane/");
// Shared by `status` and `isWorktreeDirty`, whose parser depends on this format. With -z the paths
// come unquoted and separated by NUL, and --untracked-files=all names each new file instead of
// just its folder.
const QStringList GitWorkflowHelper::statusArguments = {s("status"), s("--porcelain=v1"), s("-b"), s("-z"),
                                                       s("--untracked-files=all")};

// What the runs of one folder share: the queue they all pass through, and the number of them
// waiting or under way. The entry lives in `m_repositories` from the first of these runs until the
// last one ends.
struct GitWorkflowHelper::Repository {
    SerialQueue queue;
    int active = 0;
};

GitWorkflowHelper::GitWorkflowHelper(std::shared_ptr<GitProcessLauncher> launcher)
    : m_launcher(std::move(launcher))
{
}

GitWorkflowHelper::GitWorkflowHelper()
    : GitWorkflowHelper(std::make_shared<GitProcessLauncherOfSearchPath>())
{
}

GitWorkflowHelper::~GitWorkflowHelper() = default;

// Different spellings of a folder must give one key, or their runs would land in separate queues:
// "/p/app/" and "/p/./app" both give "/p/app". Links are not resolved, so a linked path has a key
// of its own.
QString GitWorkflowHelper::repositoryKey(const QString& folder)
{
    return QDir::cleanPath(QDir(slashed(folder)).absolutePath());
}

// Counts runs in the folder and in the folders below it: for "/p/app" a run in "/p/app/sub"
// counts, and one in "/p/app2" does not. Runs still waiting in a queue count as well.
bool GitWorkflowHelper::hasActiveRun(const QString& root) const
{
    const QString key = repositoryKey(root);
    for (auto it = m_repositories.cbegin(); it != m_repositories.cend(); ++it) {
        if (it.value()->active > 0 && (it.key() == key || it.key().startsWith(key + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// The path nearly every git run takes: find or create the folder's entry, count the run, wait for
// its turn in the queue, launch it with the repository's settings, then hand out the output lines.
// Failure comes back in the result.
QCoro::Task<GitCommandResult> GitWorkflowHelper::runGitArgs(QStringList args, QString workingDirectory,
                                                            RunOptions options)
{
    const QString key = repositoryKey(workingDirectory);
    std::shared_ptr<Repository>& slot = m_repositories[key];
    if (!slot)
        slot = std::make_shared<Repository>();
    // The coroutine keeps its own share, because the reference into the map may no longer hold
    // once other runs have changed the map during the wait.
    const std::shared_ptr<Repository> repository = slot;
    // Raised before the first wait, so `hasActiveRun` sees this run while it is still queued.
    ++repository->active;
    // Undoes the count on each way out, an exception included, and the last run takes the entry
    // out of the map. It reaches the map through `helper`, so the GitWorkflowHelper must outlive
    // its runs.
    struct Done {
        GitWorkflowHelper* helper;
        QString key;
        std::shared_ptr<Repository> repository;
        ~Done()
        {
            // The entry is removed only if the map still holds this same one.
            if (--repository->active == 0 && helper->m_repositories.value(key) == repository)
                helper->m_repositories.remove(key);
        }
    } done{this, key, repository};

    const std::chrono::milliseconds limit = options.timeout.value_or(gitTimeout);
    // The job holds copies of its arguments and a share of the launcher, and does not reach back
    // into this object.
    auto queued = repository->queue.run<GitCommandResult>(
        [launcher = m_launcher, args, workingDirectory, limit] {
            return launchWithSettings(launcher, args, workingDirectory, limit);
        });
    GitCommandResult result = co_await queued;
    // The lines arrive after the run has ended, not while git works, and for a failed run too.
    // Indentation is kept; blank lines and trailing whitespace, such as a carriage return, are
    // dropped.
    if (options.onOutputLine) {
        for (const QString& line : result.stdoutText.split(QLatin1Char('\n'))) {
            const QString kept = stripTrailing(line);
            if (!kept.isEmpty())
                options.onOutputLine(kept);
        }
    }
    co_return result;
}

// Not a coroutine itself: it passes on the task of `runGitArgs`, which owns its arguments by
// value, so nothing refers to locals that are gone. The short methods below that return run(...)
// rely on the same.
QCoro::Task<GitCommandResult> GitWorkflowHelper::run(QStringList args, QString root, std::chrono::milliseconds timeout)
{
    RunOptions options;
    options.timeout = timeout;
    return runGitArgs(std::move(args), std::move(root), std::move(options));
}

// Goes straight to the launcher, so this check neither waits in the folder's queue nor counts as
// an active run. A folder anywhere inside a work tree answers true, not just its top.
QCoro::Task<bool> GitWorkflowHelper::isGitRepo(QString folder)
{
    if (!QFileInfo(folder).isDir())
        co_return false;
    auto running = launchWithSettings(m_launcher, {s("rev-parse"), s("--is-inside-work-tree")}, std::move(folder),
                                      gitTimeout);
    const GitCommandResult result = co_await running;
    // Inside the .git folder git succeeds but prints "false", so the exit code alone would not do.
    co_return result.exitCode == 0 && result.stdoutText.trimmed().toLower() == QStringLiteral("true");
}

QCoro::Task<ScmStatusSnapshotModel> GitWorkflowHelper::status(QString root)
{
    auto running = run(statusArguments, std::move(root));
    const GitCommandResult result = co_await running;
    // A failed run is parsed as well: its error text goes to the parser along with whatever output
    // there is.
    auto parsing = BackgroundIsolateHelper::run(
        [](const GitCommandResult& output) {
            return ScmStatusSnapshotModel::parseStatusOutput(output.stdoutText, output.error);
        },
        result, {.payloadBytes = result.stdoutText.size()});
    co_return co_await parsing;
}

QCoro::Task<QList<GitLogEntry>> GitWorkflowHelper::log(QString root, GitLogEntry::PathFilter includePath, int limit)
{
    // The fields are split by the control character 0x1f, which a commit subject is unlikely to
    // hold, where a comma or a tab could well occur. The touched paths follow each commit's line.
    auto running = run({s("log"), s("-n"), QString::number(limit), s("--name-only"),
                        s("--format=%H%x1f%s%x1f%an%x1f%cI")},
                       std::move(root));
    const GitCommandResult result = co_await running;
    if (!result.ok)
        co_return QList<GitLogEntry>{};
    // A commit of many files names them all: parsed on a worker.
    struct Output {
        QString text;
        GitLogEntry::PathFilter includePath;
    };
    // The filter goes along to the worker, so it must not rely on state that belongs to the
    // calling thread.
    auto parsing = BackgroundIsolateHelper::run(
        [](const Output& output) { return GitLogEntry::parseLogOutput(output.text, output.includePath); },
        Output{result.stdoutText, std::move(includePath)}, {.payloadBytes = result.stdoutText.size()});
    co_return co_await parsing;
}

// An empty list can mean a failed run as well as a repository without branches.
QCoro::Task<QStringList> GitWorkflowHelper::localBranches(QString root)
{
    auto running = run({s("branch"), s("--format=%(refname:short)")}, std::move(root));
    const GitCommandResult result = co_await running;
    co_return result.ok ? trimmedLines(result.stdoutText) : QStringList{};
}

// The output ends in a line break, so callers trim it, as `undoLatestCommit` does.
QCoro::Task<GitCommandResult> GitWorkflowHelper::currentSha(QString root)
{
    return run({s("rev-parse"), s("HEAD")}, std::move(root));
}

// Fails, and so answers false, for the first commit and for a repository that has no commit yet.
QCoro::Task<bool> GitWorkflowHelper::hasParentCommit(QString root)
{
    auto running = run({s("rev-parse"), s("--verify"), s("HEAD~1")}, std::move(root));
    const GitCommandResult result = co_await running;
    co_return result.ok;
}

QCoro::Task<std::optional<QString>> GitWorkflowHelper::toplevel(QString root)
{
    auto running = run({s("rev-parse"), s("--show-toplevel")}, std::move(root));
    const GitCommandResult result = co_await running;
    const QString folder = result.stdoutText.trimmed();
    if (!result.ok || folder.isEmpty())
        co_return std::nullopt;
    co_return folder;
}

// The first number counts the commits `ref` has and HEAD lacks, the second the reverse: two new
// ones there and three here give {2, 3}. An unknown ref gives {0, 0}, the same as two sides that
// are level.
QCoro::Task<std::pair<int, int>> GitWorkflowHelper::aheadBehind(QString root, QString ref)
{
    auto incomingRun = run({s("rev-list"), s("--count"), QStringLiteral("HEAD..%1").arg(ref)}, root);
    const GitCommandResult incoming = co_await incomingRun;
    auto outgoingRun = run({s("rev-list"), s("--count"), QStringLiteral("%1..HEAD").arg(ref)}, root);
    const GitCommandResult outgoing = co_await outgoingRun;
    // toInt answers 0 for what it cannot read.
    co_return std::pair<int, int>{incoming.stdoutText.trimmed().toInt(), outgoing.stdoutText.trimmed().toInt()};
}

// MERGE_HEAD exists from a merge that stopped until it is committed or aborted.
QCoro::Task<bool> GitWorkflowHelper::isMergeInProgress(QString root)
{
    auto running = run({s("rev-parse"), s("-q"), s("--verify"), s("MERGE_HEAD")}, std::move(root));
    const GitCommandResult result = co_await running;
    co_return result.ok && !result.stdoutText.trimmed().isEmpty();
}

// The command prints nothing, and its exit code is the answer. Git reads the path from the top of
// the repository and with forward slashes; any failure counts as absent.
QCoro::Task<bool> GitWorkflowHelper::pathExistsInHead(QString path, QString root)
{
    auto running = run({s("cat-file"), s("-e"), QStringLiteral("HEAD:%1").arg(path)}, std::move(root));
    const GitCommandResult result = co_await running;
    co_return result.ok;
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::showPath(QString path, QString root, QString rev)
{
    return run({s("show"), QStringLiteral("%1:%2").arg(rev, path)}, std::move(root));
}

QCoro::Task<QList<GitNameStatusEntry>> GitWorkflowHelper::diffNameStatusForCommit(QString root, QString sha)
{
    // With --root the first commit lists its files as added instead of showing nothing. -M reports
    // a moved file as a rename, and -z keeps unusual file names unquoted.
    auto running = run({s("diff-tree"), s("--root"), s("--no-commit-id"), s("--name-status"), s("-r"), s("-M"),
                        s("-z"), sha},
                       std::move(root));
    const GitCommandResult result = co_await running;
    if (!result.ok)
        co_return QList<GitNameStatusEntry>{};
    co_return GitNameStatusEntry::parseNameStatusOutput(result.stdoutText);
}

QCoro::Task<QStringList> GitWorkflowHelper::conflictedPaths(QString root)
{
    // The filter U leaves the unmerged paths, and splitting at NUL keeps a name with a line break
    // in one piece.
    auto running = run({s("diff"), s("--name-only"), s("--diff-filter=U"), s("-z")}, std::move(root));
    const GitCommandResult result = co_await running;
    co_return trimmedLines(result.stdoutText, QChar(QChar::Null));
}

// New files count as changes, because the status arguments list untracked files. A status that
// failed answers false, the same as an unchanged tree.
QCoro::Task<bool> GitWorkflowHelper::isWorktreeDirty(QString root)
{
    auto running = run(statusArguments, std::move(root));
    const GitCommandResult result = co_await running;
    co_return result.ok && !ScmStatusSnapshotModel::parseStatusOutput(result.stdoutText).entries.isEmpty();
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::initRepo(QString root)
{
    auto withBranch = run({s("init"), s("-b"), defaultBranch}, root);
    const GitCommandResult first = co_await withBranch;
    if (first.ok)
        co_return first;
    // Older git does not know -b. The plain form then starts on whatever branch git's own settings
    // name, which need not be `defaultBranch`.
    auto plain = run({s("init")}, root);
    co_return co_await plain;
}

// Without --global the values go into this repository's configuration alone, replacing any set
// there before. A failure on the address ends the method before the name is written.
QCoro::Task<GitCommandResult> GitWorkflowHelper::ensureIdentity(QString root)
{
    auto email = run({s("config"), s("user.email"), identityEmail}, root);
    const GitCommandResult emailResult = co_await email;
    if (!emailResult.ok)
        co_return emailResult;
    auto name = run({s("config"), s("user.name"), identityName}, root);
    co_return co_await name;
}

// Stages everything, deletions and new files included, and answers with the commit's result alone.
// When nothing has changed, git exits with 1 and explains it on standard output, so `error` reads
// "Exit 1" and the reason is in `stdoutText`.
QCoro::Task<GitCommandResult> GitWorkflowHelper::commitAll(QString message, QString root, bool amend)
{
    auto identity = ensureIdentity(root);
    co_await identity;
    auto adding = run({s("add"), s("-A")}, root);
    co_await adding;
    QStringList args{s("commit")};
    if (amend)
        args << s("--amend");
    args << s("-m") << message;
    auto committing = run(args, root);
    co_return co_await committing;
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::commitMerge(QString root)
{
    auto identity = ensureIdentity(root);
    co_await identity;
    // --no-edit takes the message the merge prepared, so no editor opens and waits for input. Git
    // refuses this commit while paths are still unmerged.
    auto committing = run({s("commit"), s("--no-edit")}, root);
    co_return co_await committing;
}

// The "--" ends the options, so a path that begins with a dash is still read as a path.
QCoro::Task<GitCommandResult> GitWorkflowHelper::addPaths(QStringList paths, QString root)
{
    if (paths.isEmpty())
        co_return GitCommandResult::success();
    auto adding = run(QStringList{s("add"), s("--")} + paths, std::move(root));
    co_return co_await adding;
}

// -u takes untracked files along. With nothing to stash git still succeeds, so `ok` does not prove
// that a stash was made.
QCoro::Task<GitCommandResult> GitWorkflowHelper::stashPush(QString root, std::optional<QString> message)
{
    return run({s("stash"), s("push"), s("-u"), s("-m"), message.value_or(keepEditsStash)}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::stashPop(QString root)
{
    // Git drops the stash only after it applied without conflicts; otherwise the stash stays in
    // the list.
    return run({s("stash"), s("pop")}, std::move(root));
}

// Index 0 is the newest stash, and a push, pop or drop shifts the numbers, so the index should be
// looked up right before this call.
QCoro::Task<GitCommandResult> GitWorkflowHelper::stashPopAt(int index, QString root)
{
    return run({s("stash"), s("pop"), QStringLiteral("stash@{%1}").arg(index)}, std::move(root));
}

// No value means either that the listing failed or that the branch has no such stash.
QCoro::Task<std::optional<int>> GitWorkflowHelper::leaveStashIndex(QString branch, QString root)
{
    auto listing = run({s("stash"), s("list")}, std::move(root));
    const GitCommandResult result = co_await listing;
    if (!result.ok)
        co_return std::nullopt;
    co_return leaveStashIndexIn(result.stdoutText, branch);
}

QCoro::Task<std::optional<int>> GitWorkflowHelper::keepEditsStashIndex(QString root)
{
    auto listing = run({s("stash"), s("list")}, std::move(root));
    const GitCommandResult result = co_await listing;
    if (!result.ok)
        co_return std::nullopt;
    co_return stashIndexIn(result.stdoutText, keepEditsStash);
}

// Writes the chosen side into the work tree, but the path stays unmerged in the index until it is
// added, for which `addPaths` serves.
QCoro::Task<GitCommandResult> GitWorkflowHelper::checkoutStage(QString path, QString root, bool ours)
{
    return run({s("checkout"), ours ? s("--ours") : s("--theirs"), s("--"), path}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::unstagePaths(QStringList paths, QString root)
{
    // Git reports an error for a restore without paths, so an empty list ends here as done.
    if (paths.isEmpty())
        co_return GitCommandResult::success();
    auto restoring = run(QStringList{s("restore"), s("--staged"), s("--")} + paths, std::move(root));
    co_return co_await restoring;
}

// A conflict makes git exit with an error and leaves the merge open. `isMergeInProgress` and
// `conflictedPaths` tell that case from a merge that did not start, and `mergeAbort` takes it
// back.
QCoro::Task<GitCommandResult> GitWorkflowHelper::mergeBranch(QString ref, QString root, bool allowUnrelatedHistories)
{
    QStringList args{s("merge"), s("--no-edit")};
    if (allowUnrelatedHistories)
        args << s("--allow-unrelated-histories");
    args << ref;
    return run(args, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::mergeAbort(QString root)
{
    return run({s("merge"), s("--abort")}, std::move(root));
}

// -C moves an existing branch to `startRef`, and commits that only this branch held drop out of
// it. `createBranch` uses -c, which fails for a name that is taken.
QCoro::Task<GitCommandResult> GitWorkflowHelper::checkoutBranchFrom(QString branch, QString root, QString startRef)
{
    return run({s("switch"), s("-C"), branch, startRef}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::createBranch(QString name, QString root)
{
    return run({s("switch"), s("-c"), name}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::switchBranch(QString branch, QString root, QString startPoint)
{
    // With a start point the branch is created and must not exist yet; without one, git switches
    // to the branch by name.
    if (!startPoint.isEmpty())
        return run({s("switch"), s("-c"), branch, startPoint}, std::move(root));
    return run({s("switch"), branch}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::deleteBranch(QString branch, QString root)
{
    // -D also deletes a branch whose commits were never merged. Git still refuses for the branch
    // that is checked out.
    return run({s("branch"), s("-D"), branch}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::deleteRef(QString root, QString ref)
{
    return run({s("update-ref"), s("-d"), ref}, std::move(root));
}

// With `expectedOld` git moves the ref only if it still holds that value, so a change made in
// between is not overwritten. Without it the ref is set whatever it held.
QCoro::Task<GitCommandResult> GitWorkflowHelper::setRef(QString root, QString ref, QString sha,
                                                       std::optional<QString> expectedOld)
{
    QStringList args{s("update-ref"), ref, sha};
    if (expectedOld)
        args << *expectedOld;
    return run(std::move(args), std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::verifyRef(QString ref, QString root)
{
    // --end-of-options keeps a ref that begins with a dash from being read as an option.
    return run({s("rev-parse"), s("--verify"), s("--end-of-options"), ref}, std::move(root));
}

// Git exits with 1 for "no" and with other codes for errors, and both answer false here. A commit
// counts as its own ancestor.
QCoro::Task<bool> GitWorkflowHelper::isAncestor(QString ancestor, QString descendant, QString root)
{
    auto running = run({s("merge-base"), s("--is-ancestor"), s("--end-of-options"), ancestor, descendant}, std::move(root));
    co_return (co_await running).ok;
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::stashDropAt(int index, QString root)
{
    return run({s("stash"), s("drop"), QStringLiteral("stash@{%1}").arg(index)}, std::move(root));
}

// Sets both the index and the file back to HEAD, which fails for a path HEAD does not have;
// `discardWorktreePath` checks that first.
QCoro::Task<GitCommandResult> GitWorkflowHelper::restorePath(QString path, QString root)
{
    return run({s("restore"), s("--staged"), s("--worktree"), s("--"), path}, std::move(root));
}

// A path known to HEAD is put back from there; a new one is unstaged and deleted from disk. The
// deletion is final, so the path must first prove to lie inside `root`.
QCoro::Task<GitCommandResult> GitWorkflowHelper::discardWorktreePath(QString path, QString root)
{
    // Git looks up "HEAD:path" with forward slashes; with backslashes a tracked file would seem
    // new and be deleted.
    path = slashed(path);
    const std::optional<QString> target = safeJoin(root, path);
    if (!target)
        co_return GitCommandResult::failure(QStringLiteral("The path %1 lies outside the project folder").arg(path));
    auto inHead = pathExistsInHead(path, root);
    if (co_await inHead) {
        auto restoring = restorePath(path, root);
        co_return co_await restoring;
    }
    // Takes an added file out of the index, which would otherwise still list it after the
    // deletion. The result is not looked at, as git reports an error for a path that was never
    // staged.
    auto unstaging = run({s("restore"), s("--staged"), s("--"), path}, root);
    co_await unstaging;
    const QFileInfo info(*target);
    // A link to a folder falls to the branch below, where the link is removed and its target
    // stays.
    if (info.isDir() && !info.isSymLink()) {
        // A new folder (the status names one only when it holds a repository
        // of its own, which is never deleted).
        if (QFileInfo::exists(*target + QStringLiteral("/.git")))
            co_return GitCommandResult::failure(nestedRepositoryMessage);
        if (!QDir(*target).removeRecursively())
            co_return GitCommandResult::failure(QStringLiteral("Could not delete the folder %1").arg(path));
    } else if (info.exists() || info.isSymLink()) {
        QFile file(*target);
        if (!file.remove())
            co_return GitCommandResult::failure(file.errorString());
    }
    removeEmptyFolders(QFileInfo(*target).absolutePath(), root);
    co_return GitCommandResult::success();
}

// Takes the index and the files back to the parent commit while HEAD stays where it is. The "."
// covers the tracked paths from `root` down, and uncommitted edits to them are overwritten.
QCoro::Task<GitCommandResult> GitWorkflowHelper::restoreFromRevision(QString root)
{
    return run({s("restore"), s("--source=HEAD~1"), s("--staged"), s("--worktree"), s("--"), s(".")}, std::move(root));
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::resetMixedTo(QString root)
{
    // Moves the branch and the index back one commit and leaves the files as they are.
    return run({s("reset"), s("HEAD~1")}, std::move(root));
}

// The order matters: the commit's changes are listed and the files restored while HEAD still names
// it, and the branch moves last. After the reset, HEAD~1 would mean the commit before the parent.
QCoro::Task<GitCommandResult> GitWorkflowHelper::undoLatestCommit(QString root)
{
    auto parent = hasParentCommit(root);
    if (!co_await parent)
        co_return GitCommandResult::failure(QStringLiteral("The initial save cannot be undone"));
    auto shaRun = currentSha(root);
    const QString sha = (co_await shaRun).stdoutText.trimmed();
    QList<GitNameStatusEntry> changes;
    if (!sha.isEmpty()) {
        auto listing = diffNameStatusForCommit(root, sha);
        changes = co_await listing;
    }
    auto restoring = restoreFromRevision(root);
    const GitCommandResult restored = co_await restoring;
    // The branch has not moved at this point, so a failed restore leaves the commit in the
    // history.
    if (!restored.ok)
        co_return restored;
    // Of the listed changes only added, copied and renamed paths are handled, as these name files
    // the parent may not have; a modified or deleted path was settled by the restore.
    for (const GitNameStatusEntry& change : changes) {
        const QString letter = change.statusLetter();
        if (letter != QStringLiteral("A") && letter != QStringLiteral("C") && letter != QStringLiteral("R"))
            continue;
        // New in this commit; a path that would leave the folder is not touched.
        if (const std::optional<QString> target = safeJoin(root, change.path); target && QFileInfo(*target).isFile())
            QFile::remove(*target);
    }
    auto resetting = resetMixedTo(root);
    co_return co_await resetting;
}

QCoro::Task<GitCommandResult> GitWorkflowHelper::bundleCreate(QString bundleFile, QString root, QString branch)
{
    QStringList args{s("bundle"), s("create"), bundleFile, s("--end-of-options"), branch};
    // HEAD goes in as well, because `fetchBundle` falls back to it when it does not find the
    // branch by name. A branch given as "HEAD" is not listed twice.
    if (branch.trimmed() != QStringLiteral("HEAD"))
        args << s("HEAD");
    return run(args, std::move(root), bundleTimeout);
}

// Tries up to three sources in turn and returns the first success or else the last failure. For
// "main" these are refs/heads/main, then main as given, then HEAD, so a success does not prove
// that the bundle held the named branch.
QCoro::Task<GitCommandResult> GitWorkflowHelper::fetchBundle(QString branch, QString bundleFile, QString targetRef,
                                                             QString root)
{
    if (const std::optional<QString> problem = GitBundleFile::problem(bundleFile, root))
        co_return GitCommandResult::failure(*problem);
    QStringList refspecs;
    const QString name = branch.trimmed();
    // The leading "+" lets the target ref move even when the new commit does not follow from the
    // old one. Both values go into one arg call, so a "%2" inside the name is not replaced. A
    // blank name leaves HEAD as the sole source.
    if (!name.isEmpty())
        refspecs << QStringLiteral("+refs/heads/%1:%2").arg(name, targetRef)
                 << QStringLiteral("+%1:%2").arg(name, targetRef);
    refspecs << QStringLiteral("+HEAD:%1").arg(targetRef);
    GitCommandResult last;
    for (const QString& refspec : refspecs) {
        auto fetching = run({s("fetch"), s("--"), bundleFile, refspec}, root, bundleTimeout);
        last = co_await fetching;
        if (last.ok)
            break;
    }
    co_return last;
}

QCoro::Task<bool> GitWorkflowHelper::isValidBranchName(QString name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        co_return false;
    // The check reads no repository for a plain name; any folder serves.
    auto checking = run({s("check-ref-format"), s("--branch"), name}, QDir::rootPath());
    const GitCommandResult result = co_await checking;
    // Git expands shorthand such as "@{-1}" to the branch it stands for, so output that differs
    // from the input marks a name that was not a plain one.
    co_return result.ok && result.stdoutText.trimmed() == name;
}

// Trims, drops blanks and repeats, sorts, then puts the default branch first: " dev", "main",
// "dev", "alpha" gives "main", "alpha", "dev". The sort goes by character code, so capitals come
// before small letters.
QStringList GitWorkflowHelper::sortBranchNames(const QStringList& names)
{
    QStringList sorted;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !sorted.contains(trimmed))
            sorted.append(trimmed);
    }
    std::sort(sorted.begin(), sorted.end());
    if (sorted.removeOne(defaultBranch))
        sorted.prepend(defaultBranch);
    return sorted;
}

bool GitWorkflowHelper::isDefaultBranch(const QString& name)
{
    return name.trimmed() == defaultBranch;
}

// `leaveStashIndexIn` builds the same text to find the stash again, so the wording must stay as it
// is for existing stashes to be found.
QString GitWorkflowHelper::leaveStashMessage(const QString& branch)
{
    return QStringLiteral("orvane-leave-on:") + branch.trimmed();
}

std::optional<int> GitWorkflowHelper::leaveStashIndexIn(const QString& stashList, const QString& branch)
{
    return stashIndexIn(stashList, leaveStashMessage(branch));
}

// Git lists the newest stash first, so the first match is the latest one. A line "stash@{2}: On
// main: note" gives 2 for the message "note".
std::optional<int> GitWorkflowHelper::stashIndexIn(const QString& stashList, const QString& message)
{
    static const QRegularExpression number(QStringLiteral("^stash@\\{(\\d+)\\}"));
    for (const QString& raw : stashList.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The ": " in front makes the whole message match, so "note" does not find a stash
        // labelled "my-note".
        if (!line.endsWith(QStringLiteral(": ") + message))
            continue;
        const QRegularExpressionMatch match = number.match(line);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return std::nullopt;
}

void GitWorkflowHelper::deleteProjectGitDir(const QString& folder)
{
    const QString path = slashed(folder) + QStringLiteral("/.git");
    const QFileInfo info(path);
    // A ".git" file (a linked work tree) or link is left alone.
    if (info.isSymLink() || !info.isDir())
        return;
    // The repository's history goes for good here. On failure part of it may already be deleted,
    // as Qt carries on past what it cannot remove, and the caller learns of it only through the
    // log.
    if (!QDir(path).removeRecursively())
        qCWarning(lcProject).noquote() << QStringLiteral("GitWorkflowHelper.deleteProjectGitDir: cannot remove %1").arg(path);
}
