// The git runner: the result of one run, the argument lists of the operations
// (through a recording launcher), one run at a time per repository, and the
// operations that change files, against real git in temporary repositories.

#include "services/git/git_workflow_helper.h"

#include "services/git/git_bundle_file.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/recording_git_launcher.h"
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests the git runner in two ways. The first fixture puts it on a recording launcher with queued
// answers, which shows the exact argument lists, time limits, fallbacks and queueing without a git
// process. The second uses real git in temporary repositories and checks what the operations leave
// behind in files, refs and the stash. In both, runTask drives one coroutine to its end, while the
// queueing test starts several and pumps the event loop by hand.
QStringList words(const QString& line)
{
    return line.split(QLatin1Char(' '));
}

// Queued answers are used up in the order the runs reach the launcher, and a run that finds none
// queued succeeds. A test therefore queues its answers before it starts the run that needs them.
class GitRunnerFake : public ::testing::Test {
protected:
    // A file with a bundle header in the staging folder of `staged`.
    QString stagedBundle()
    {
        // fetchBundle accepts only a file in the staging folder of the root it is given, so tests
        // that use this file pass staged.path() and not root.
        const QString folder = GitBundleFile::stagingFolder(staged.path());
        QDir().mkpath(folder);
        QFile out(folder + QStringLiteral("/x.bundle"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The header line alone is enough for the check before the fetch, as the recording
        // launcher never reads the file. QFile writes out its buffer when it is destroyed on
        // return.
        out.write("# v2 git bundle\n");
        return out.fileName();
    }

    // Has to stay above helper: members are initialised in the order they are declared, and helper
    // takes a copy of this pointer.
    std::shared_ptr<RecordingGitLauncher> launcher = std::make_shared<RecordingGitLauncher>();
    GitWorkflowHelper helper{launcher};
    const QString root = QStringLiteral("/p");
    QTemporaryDir staged;
};

TEST_F(GitRunnerFake, ResultShapeOfOneRun)
{
    // Five answers for the five runs below, in the same order: a silent failure, a success with a
    // warning, a git error, a time-out and a failed start.
    launcher->answer(1);
    launcher->answer(0, QStringLiteral("  out\n"), QStringLiteral("warning: soon"));
    launcher->answer(128, {}, QStringLiteral("  fatal: no\n"));
    launcher->answerFailure(std::make_exception_ptr(
        ProcessTimeoutException(QStringLiteral("/usr/bin/git timed out after 25s"), std::chrono::seconds(25))));
    launcher->answerFailure(std::make_exception_ptr(
        ProcessException(QStringLiteral("git"), {}, QStringLiteral("git could not start"))));

    const GitCommandResult silent = runTask(helper.runGitArgs({QStringLiteral("x")}, root));
    EXPECT_FALSE(silent.ok);
    // With nothing on standard error, the message is made from the exit code.
    EXPECT_EQ(silent.error, QStringLiteral("Exit 1"));
    EXPECT_EQ(silent.exitCode, 1);

    const GitCommandResult warned = runTask(helper.runGitArgs({QStringLiteral("x")}, root));
    EXPECT_TRUE(warned.ok);
    // Text on standard error is no error while the exit code is 0, so callers may rely on an empty
    // error after success.
    EXPECT_EQ(warned.error, std::nullopt);
    // Output comes back untouched, blanks and line end included. Only the error text is trimmed,
    // as the next run shows: "  fatal: no\n" becomes "fatal: no".
    EXPECT_EQ(warned.stdoutText, QStringLiteral("  out\n"));

    const GitCommandResult fatal = runTask(helper.runGitArgs({QStringLiteral("x")}, root));
    EXPECT_EQ(fatal.error, QStringLiteral("fatal: no"));

    const GitCommandResult late = runTask(helper.runGitArgs({QStringLiteral("x")}, root));
    // The launcher throws here, but the runner turns the exception into a failed result, so
    // callers need no try block. No exit code is set, which tells this case from a git that ran
    // and failed.
    EXPECT_FALSE(late.ok);
    EXPECT_TRUE(late.stdoutText.isEmpty());
    EXPECT_EQ(late.exitCode, std::nullopt);
    EXPECT_TRUE(late.error->contains(QStringLiteral("timed out after")));

    const GitCommandResult unstarted = runTask(helper.runGitArgs({QStringLiteral("x")}, root));
    EXPECT_EQ(unstarted.error, QStringLiteral("git could not start"));
    EXPECT_EQ(unstarted.exitCode, std::nullopt);

    // Every run reads paths unescaped, in the given folder, with the git time-out.
    EXPECT_TRUE(launcher->calls.first().arguments.contains(QStringLiteral("core.quotePath=false")));
    // commands() holds just the words of the operation, without the settings put before them,
    // whereas calls keeps the full argument list.
    EXPECT_EQ(launcher->commands().first(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(launcher->calls.first().workingDirectory, root);
    EXPECT_EQ(launcher->calls.first().limit, GitWorkflowHelper::gitTimeout);
}

TEST_F(GitRunnerFake, OutputLinesKeepLeadingSpaceAndDropTrailingSpaceAndBlankLines)
{
    QStringList lines;
    GitWorkflowHelper::RunOptions options;
    options.onOutputLine = [&lines](const QString& line) { lines << line; };
    // Three lines arrive: "a", an empty one that is skipped, and "  b  ", which loses its trailing
    // blanks but keeps the leading ones.
    launcher->answer(0, QStringLiteral("a\n\n  b  \n"));
    const GitCommandResult result = runTask(helper.runGitArgs({QStringLiteral("x")}, root, options));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("  b")}));
    // The trimming is for the callback only, the collected output keeps each byte.
    EXPECT_EQ(result.stdoutText, QStringLiteral("a\n\n  b  \n"));
}

TEST_F(GitRunnerFake, ArgumentListsOfTheOperations)
{
    using Op = std::function<QCoro::Task<GitCommandResult>(GitWorkflowHelper&)>;
    const QString r = root;
    const QString bundle = stagedBundle();
    const QString stagedRoot = staged.path();
    // expected lists the runs in order, since one operation may start several: commitAll makes
    // four. An empty outer list means that the launcher must not be called. A row without a limit
    // gets the ordinary git time-out, and the bundle rows name their longer-running kind. In the
    // update-ref row the empty last word is an argument of its own: git reads an empty old value
    // as "the ref must not exist yet", so dropping it would turn the call into an unconditional
    // write.
    const struct {
        const char* name;
        Op op;
        QList<QStringList> expected;
        std::chrono::milliseconds limit = GitWorkflowHelper::gitTimeout;
    } cases[] = {
        {"bundle of a branch adds HEAD", [r](auto& h) { return h.bundleCreate("/b/x.bundle", r, "dev"); },
         {words("bundle create /b/x.bundle --end-of-options dev HEAD")}, GitWorkflowHelper::bundleTimeout},
        {"bundle of HEAD names it once", [r](auto& h) { return h.bundleCreate("/b/x.bundle", r, " HEAD "); },
         {words("bundle create /b/x.bundle --end-of-options")  << QStringLiteral(" HEAD ")}, GitWorkflowHelper::bundleTimeout},
        {"switch without a start point", [r](auto& h) { return h.switchBranch("dev", r); }, {words("switch dev")}},
        {"switch with a start point", [r](auto& h) { return h.switchBranch("dev", r, "main"); },
         {words("switch -c dev main")}},
        {"checkout from", [r](auto& h) { return h.checkoutBranchFrom("dev", r, "orvane/dev"); },
         {words("switch -C dev orvane/dev")}},
        {"merge", [r](auto& h) { return h.mergeBranch("dev", r); }, {words("merge --no-edit dev")}},
        {"merge unrelated", [r](auto& h) { return h.mergeBranch("dev", r, true); },
         {words("merge --no-edit --allow-unrelated-histories dev")}},
        {"stash push default message", [r](auto& h) { return h.stashPush(r); },
         {words("stash push -u -m orvane-keep-edits")}},
        {"stash pop at", [r](auto& h) { return h.stashPopAt(2, r); }, {words("stash pop stash@{2}")}},
        {"stash drop at", [r](auto& h) { return h.stashDropAt(1, r); }, {words("stash drop stash@{1}")}},
        {"verify a ref", [r](auto& h) { return h.verifyRef("orvane/dev", r); },
         {words("rev-parse --verify --end-of-options orvane/dev")}},
        {"set a ref only while it names a commit", [r](auto& h) { return h.setRef(r, "refs/x", "b1", "a1"); },
         {words("update-ref refs/x b1 a1")}},
        {"set a ref only while it does not exist", [r](auto& h) { return h.setRef(r, "refs/x", "b1", QString()); },
         {QStringList{"update-ref", "refs/x", "b1", ""}}},
        {"add paths one argument each", [r](auto& h) { return h.addPaths({"a b.txt", "-c"}, r); },
         {QStringList{"add", "--", "a b.txt", "-c"}}},
        {"add nothing runs nothing", [r](auto& h) { return h.addPaths({}, r); }, {}},
        {"commit all amends", [r](auto& h) { return h.commitAll("msg", r, true); },
         {QStringList{"config", "user.email", GitWorkflowHelper::identityEmail}, words("config user.name Orvane"),
          words("add -A"), words("commit --amend -m msg")}},
        {"init", [r](auto& h) { return h.initRepo(r); }, {words("init -b main")}},
        {"restore path", [r](auto& h) { return h.restorePath("a.txt", r); },
         {words("restore --staged --worktree -- a.txt")}},
        {"fetch bundle tries branch refspecs",
         [bundle, stagedRoot](auto& h) { return h.fetchBundle("dev", bundle, "refs/remotes/orvane/dev", stagedRoot); },
         {QStringList{"fetch", "--", bundle, "+refs/heads/dev:refs/remotes/orvane/dev"}}, GitWorkflowHelper::bundleTimeout},
    };
    // The branch given to bundleCreate is trimmed only to compare it with HEAD. " HEAD " therefore
    // gets no second HEAD, yet reaches git with its blanks, while "dev" gets HEAD added behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The launcher is shared by the rows, so the calls of the row before would otherwise be
        // compared too.
        launcher->calls.clear();
        const GitCommandResult result = runTask(c.op(helper));
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(launcher->commands(), c.expected);
        // Checked on each call, so an operation of several runs has to use the same limit
        // throughout.
        for (const auto& call : launcher->calls)
            EXPECT_EQ(call.limit, c.limit);
    }
}

TEST_F(GitRunnerFake, FallbacksRunTheNextListOnlyAfterAFailure)
{
    // Stands for a git that does not know "init -b". The runner then tries a plain init, which
    // finds no queued answer and succeeds.
    launcher->answer(129, {}, QStringLiteral("unknown switch b"));
    EXPECT_TRUE(runTask(helper.initRepo(root)).ok);

    launcher->answer(1);
    launcher->answer(1);
    launcher->answer(1, {}, QStringLiteral("no HEAD"));
    const QString bundle = stagedBundle();
    // A blank branch name leaves no branch refspec to try, so HEAD is the only one and its failure
    // is the result.
    const GitCommandResult fetched = runTask(helper.fetchBundle(" ", bundle, "refs/t", staged.path()));
    EXPECT_EQ(fetched.error, QStringLiteral("Exit 1"));
    launcher->answer(1, {}, QStringLiteral("bad email"));
    // Setting the address fails, so the name is not tried: the list below ends with user.email.
    EXPECT_FALSE(runTask(helper.ensureIdentity(root)).ok);

    // The whole record of the test: two runs for init, one for the fetch and one for the identity.
    EXPECT_EQ(launcher->commands(), (QList<QStringList>{words("init -b main"), words("init"),
                                                         QStringList{"fetch", "--", bundle, "+HEAD:refs/t"},
                                                         {"config", "user.email", GitWorkflowHelper::identityEmail}}));
}

TEST_F(GitRunnerFake, ParkedStashOfABranch)
{
    const QString list = QStringLiteral("stash@{0}: On main: orvane-leave-on:main\n"
                                        "stash@{1}: On dev: orvane-leave-on:dev\n");
    // The index is taken from the stash@{1} at the start of the matching line, and the branch name
    // is trimmed before the comparison.
    EXPECT_EQ(GitWorkflowHelper::leaveStashIndexIn(list, QStringLiteral(" dev ")), 1);
    EXPECT_EQ(GitWorkflowHelper::leaveStashIndexIn(list, QStringLiteral("feature")), std::nullopt);
    // The marker alone is not enough. Without a leading stash@{n} there is no index to return.
    EXPECT_EQ(GitWorkflowHelper::leaveStashIndexIn(QStringLiteral("junk orvane-leave-on:dev"), QStringLiteral("dev")),
              std::nullopt);

    launcher->answer(0, list);
    EXPECT_EQ(runTask(helper.leaveStashIndex(QStringLiteral("main"), root)), 0);
    // The same readable list, but with a failing exit code: its output is then not used, and the
    // caller sees no parked stash.
    launcher->answer(128, list);
    EXPECT_EQ(runTask(helper.leaveStashIndex(QStringLiteral("main"), root)), std::nullopt);
    EXPECT_EQ(launcher->commands().first(), words("stash list"));
}

TEST_F(GitRunnerFake, OneRunAtATimePerRepository)
{
    // The first run to reach the launcher takes this held answer and stays unfinished until
    // release is settled.
    SharedFuture<bool> release;
    launcher->answerHeld(release);
    int finished = 0;
    // Each body is a named local, because its coroutine goes on using the captures after it
    // suspends.
    auto firstBody = [&]() -> QCoro::Task<void> {
        auto task = helper.runGitArgs({QStringLiteral("one")}, QStringLiteral("/p"));
        co_await task;
        ++finished;
    };
    auto first = firstBody();
    auto secondBody = [&]() -> QCoro::Task<void> {
        // The trailing slash makes another string of the same folder. Both spellings have to share
        // one queue, or two git processes could work in one repository at once.
        auto task = helper.runGitArgs({QStringLiteral("two")}, QStringLiteral("/p/"));
        co_await task;
        ++finished;
    };
    auto second = secondBody();
    // A run starts once its settings are read (on a worker).
    ASSERT_TRUE(processEventsWhile([&] { return launcher->commands().isEmpty(); }));
    auto otherBody = [&]() -> QCoro::Task<void> {
        auto task = helper.runGitArgs({QStringLiteral("three")}, QStringLiteral("/q"));
        co_await task;
        ++finished;
    };
    // Started only after "one" is in the launcher. Sooner, "three" could reach it first and take
    // the held answer, and the test would wait on the wrong run.
    auto other = otherBody();
    // The second run in /p waits for the first; /q runs, and ends, meanwhile.
    ASSERT_TRUE(processEventsWhile([&] { return finished < 1; }));
    // Gives "two" every chance to start too early before the record is checked.
    drainEvents();
    EXPECT_EQ(launcher->commands(), (QList<QStringList>{{"one"}, {"three"}}));
    // "one" is still held and "two" is waiting in /p, while the only run in /q has ended.
    EXPECT_TRUE(helper.hasActiveRun(QStringLiteral("/p")));
    EXPECT_FALSE(helper.hasActiveRun(QStringLiteral("/q")));
    // Ending "one" lets "two" start, which then finds no queued answer and succeeds at once.
    release.settle(true);
    processEventsWhile([&] { return finished < 3; });
    EXPECT_EQ(launcher->commands().last(), QStringList{"two"});
    // The repository counts as idle only when the waiting run is done as well.
    EXPECT_FALSE(helper.hasActiveRun(QStringLiteral("/p")));
}

TEST(GitWorkflowHelperNames, BranchNamesAndStashMessages)
{
    // Names are trimmed, the blank one is dropped and the two spellings of "feature" become one.
    // "main" goes first, and the rest is sorted with case, so "Zeta" comes before "alpha".
    EXPECT_EQ(GitWorkflowHelper::sortBranchNames({" feature", "main", "Zeta", "alpha", "feature", " "}),
              (QStringList{"main", "Zeta", "alpha", "feature"}));
    EXPECT_TRUE(GitWorkflowHelper::isDefaultBranch(QStringLiteral(" main ")));
    // Blanks are forgiven but case is not, as git branch names differ by case.
    EXPECT_FALSE(GitWorkflowHelper::isDefaultBranch(QStringLiteral("Main")));
    // The name is trimmed here just as in leaveStashIndexIn, so a stash parked under " dev " is
    // found again under "dev".
    EXPECT_EQ(GitWorkflowHelper::leaveStashMessage(QStringLiteral(" dev ")), QStringLiteral("orvane-leave-on:dev"));
}

// Real git from here on.
class GitRepositoryTest : public ::testing::Test {
protected:
    TempGitRepository repo;
    GitWorkflowHelper helper{std::make_shared<GitProcessLauncherOfSearchPath>()};
};

TEST_F(GitRepositoryTest, StatusReadsNamesAsTheyAre)
{
    repo.write(QStringLiteral("old name.txt")).write(QStringLiteral("keep.txt")).commit();
    // The new name contains " -> ", which git's short status also prints between the old and new
    // name of a rename. Reading it by splitting at the arrow would give a wrong path.
    repo.git({QStringLiteral("mv"), QStringLiteral("old name.txt"), QStringLiteral("née -> x.txt")});
    // git puts a name with double quotes in quotes and escapes it, even with core.quotePath off,
    // unless the output is separated by NUL bytes.
    repo.write(QStringLiteral("keep.txt"), "changed\n").write(QStringLiteral("Ω \"q\".txt"));

    const ScmStatusSnapshotModel snapshot = runTask(helper.status(repo.root()));
    EXPECT_TRUE(snapshot.isGitRepo);
    EXPECT_EQ(snapshot.branch, QStringLiteral("main"));
    // Each entry holds the path, the state in the index and the state in the work tree. The edit
    // of keep.txt is not staged, so only its second state is set. git mv stages the rename, so
    // there only the first is, and the entry carries the new name.
    EXPECT_EQ(snapshot.entries,
              (QList<ScmStatusEntryModel>{
                  {QStringLiteral("keep.txt"), ScmFileStatus::unchanged, ScmFileStatus::modified},
                  {QStringLiteral("née -> x.txt"), ScmFileStatus::renamed, ScmFileStatus::unchanged},
                  {QStringLiteral("Ω \"q\".txt"), ScmFileStatus::untracked, ScmFileStatus::untracked},
              }));
    EXPECT_TRUE(runTask(helper.isWorktreeDirty(repo.root())));
}

TEST_F(GitRepositoryTest, RepositoryQueriesAndLog)
{
    // Made with false, this is a plain folder with no repository in it.
    TempGitRepository none(false);
    // A folder that does not exist gives false and not an exception.
    EXPECT_FALSE(runTask(helper.isGitRepo(none.path(QStringLiteral("missing")))));
    EXPECT_FALSE(runTask(helper.isGitRepo(none.root())));
    repo.write(QStringLiteral("a.txt")).commit(QStringLiteral("first"));
    EXPECT_TRUE(runTask(helper.isGitRepo(repo.root())));
    QDir().mkpath(repo.path(QStringLiteral("sub")));
    // A folder below the root counts as well, though it has no .git of its own.
    EXPECT_TRUE(runTask(helper.isGitRepo(repo.path(QStringLiteral("sub")))));
    EXPECT_FALSE(runTask(helper.hasParentCommit(repo.root())));
    EXPECT_FALSE(runTask(helper.isWorktreeDirty(repo.root())));

    repo.write(QStringLiteral("b ü.txt")).write(QStringLiteral("a.txt"), "2\n").commit(QStringLiteral("second"));
    const QList<GitLogEntry> log = runTask(helper.log(repo.root()));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).subject, QStringLiteral("second"));
    // The log is newest first.
    EXPECT_EQ(log.at(0).sha, repo.head());
    EXPECT_EQ(log.at(0).fileCount, 2);
    // The first commit has no parent to compare with, yet its one file is counted.
    EXPECT_EQ(log.at(1).fileCount, 1);
    EXPECT_TRUE(log.at(0).date.isValid());
    const auto onlyA = [](const QString& path) { return path == QStringLiteral("a.txt"); };
    // The filter narrows the file count: the second commit changed two files, and one passes.
    EXPECT_EQ(runTask(helper.log(repo.root(), onlyA)).at(0).fileCount, 1);

    const QList<GitNameStatusEntry> changes = runTask(helper.diffNameStatusForCommit(repo.root(), repo.head()));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).path, QStringLiteral("a.txt"));
    EXPECT_EQ(changes.at(1).path, QStringLiteral("b ü.txt"));
    // The status is git's own letter, here for an added file.
    EXPECT_EQ(changes.at(1).status, QStringLiteral("A"));

    EXPECT_EQ(runTask(helper.localBranches(repo.root())), QStringList{QStringLiteral("main")});
    // git reports the top folder with links resolved, so the expected path is resolved too. The
    // temporary folder may itself lie behind a link.
    EXPECT_EQ(runTask(helper.toplevel(repo.root())), QFileInfo(repo.root()).canonicalFilePath());
    EXPECT_TRUE(runTask(helper.pathExistsInHead(QStringLiteral("b ü.txt"), repo.root())));
    // Reads the file as of the first commit. "x\n" is what repo.write puts in a file when no
    // content is given.
    EXPECT_EQ(runTask(helper.showPath(QStringLiteral("a.txt"), repo.root(), QStringLiteral("HEAD~1"))).stdoutText,
              QStringLiteral("x\n"));
    // HEAD has one commit that HEAD~1 lacks and misses none of its commits. The first number thus
    // counts commits found only on the given ref, the second those found only on HEAD.
    EXPECT_EQ(runTask(helper.aheadBehind(repo.root(), QStringLiteral("HEAD~1"))), (std::pair<int, int>{0, 1}));
    // An unknown ref gives zeros, so the result alone does not tell it from a ref that is level
    // with HEAD.
    EXPECT_EQ(runTask(helper.aheadBehind(repo.root(), QStringLiteral("nowhere"))), (std::pair<int, int>{0, 0}));
    EXPECT_FALSE(runTask(helper.isMergeInProgress(repo.root())));
}

TEST_F(GitRepositoryTest, UndoLatestCommit)
{
    repo.write(QStringLiteral("a.txt")).commit();
    const QString first = repo.head();
    // The only commit has no parent to go back to, so it is refused with a message and HEAD stays.
    const GitCommandResult initial = runTask(helper.undoLatestCommit(repo.root()));
    EXPECT_FALSE(initial.ok);
    EXPECT_EQ(initial.error, QStringLiteral("The initial save cannot be undone"));
    EXPECT_EQ(repo.head(), first);

    // The second commit both edits a known file and adds one in a new folder, as undoing has to
    // handle the two differently.
    repo.write(QStringLiteral("a.txt"), "2\n").write(QStringLiteral("new dir/n.txt")).commit();
    const GitCommandResult undone = runTask(helper.undoLatestCommit(repo.root()));
    EXPECT_TRUE(undone.ok) << qPrintable(undone.error.value_or(QString()));
    EXPECT_EQ(repo.head(), first);
    // Undoing does not keep the commit's changes as edits: the added file goes, the edited one
    // gets its old content back, and the work tree ends up with no changes.
    EXPECT_FALSE(QFileInfo::exists(repo.path(QStringLiteral("new dir/n.txt"))));
    QFile a(repo.path(QStringLiteral("a.txt")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("x\n"));
    EXPECT_FALSE(runTask(helper.isWorktreeDirty(repo.root())));
}

TEST_F(GitRepositoryTest, DiscardAPath)
{
    repo.write(QStringLiteral("kept.txt")).commit();
    repo.write(QStringLiteral("kept.txt"), "edited\n").write(QStringLiteral("fresh.txt"));
    // Staged but in no commit, so there is no earlier version to restore.
    repo.git({QStringLiteral("add"), QStringLiteral("fresh.txt")});

    EXPECT_TRUE(runTask(helper.discardWorktreePath(QStringLiteral("kept.txt"), repo.root())).ok);
    // Discarding such a path has to take it out of the index and delete the file. Doing only the
    // first would leave it untracked and the work tree dirty.
    EXPECT_TRUE(runTask(helper.discardWorktreePath(QStringLiteral("fresh.txt"), repo.root())).ok);
    EXPECT_FALSE(QFileInfo::exists(repo.path(QStringLiteral("fresh.txt"))));
    EXPECT_FALSE(runTask(helper.isWorktreeDirty(repo.root())));

    // A path that leaves the folder is refused before git runs or a file goes.
    TempGitRepository outside(false);
    outside.write(QStringLiteral("victim.txt"));
    // Leads up from the repository and down into the other temporary folder, so that with both in
    // one parent folder it names a file that exists.
    const QString escape = QStringLiteral("../") + QFileInfo(outside.root()).fileName() + QStringLiteral("/victim.txt");
    const GitCommandResult refused = runTask(helper.discardWorktreePath(escape, repo.root()));
    EXPECT_FALSE(refused.ok);
    // The error alone would not show that the file was spared, so its presence is checked too.
    EXPECT_TRUE(QFileInfo::exists(outside.path(QStringLiteral("victim.txt"))));
}

TEST_F(GitRepositoryTest, StashAndBranchRoundTrip)
{
    repo.write(QStringLiteral("a.txt")).commit();
    // With a start point the branch is created, without one, as further down, an existing branch
    // is switched to.
    EXPECT_TRUE(runTask(helper.switchBranch(QStringLiteral("dev"), repo.root(), QStringLiteral("main"))).ok);
    // Never added to git. It goes into the stash only because stashPush includes untracked files.
    repo.write(QStringLiteral("wip.txt"));
    EXPECT_TRUE(runTask(helper.stashPush(repo.root(), GitWorkflowHelper::leaveStashMessage(QStringLiteral("dev")))).ok);
    EXPECT_FALSE(QFileInfo::exists(repo.path(QStringLiteral("wip.txt"))));
    // The one entry sits at index 0 and is found by the message it was pushed with.
    EXPECT_EQ(runTask(helper.leaveStashIndex(QStringLiteral("dev"), repo.root())), 0);
    EXPECT_TRUE(runTask(helper.switchBranch(QStringLiteral("main"), repo.root())).ok);
    EXPECT_EQ(runTask(helper.localBranches(repo.root())), (QStringList{"dev", "main"}));
    // The stash belongs to no branch: it was pushed on dev and comes back on main.
    EXPECT_TRUE(runTask(helper.stashPopAt(0, repo.root())).ok);
    EXPECT_TRUE(QFileInfo::exists(repo.path(QStringLiteral("wip.txt"))));
}

TEST_F(GitRepositoryTest, AFetchTakesOnlyABundleFileWithItsHeaderFromTheStagingFolder)
{
    // Its history is unrelated to that of repo, so its commit can turn up there only through a
    // fetch.
    TempGitRepository other;
    other.write(QStringLiteral("theirs.txt")).commit();
    repo.write(QStringLiteral("a.txt")).commit();
    const QString root = repo.root();
    const QString folder = GitBundleFile::stagingFolder(root);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto stage = [&](const QString& name, const QByteArray& bytes) {
        QFile out(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    // A valid bundle outside the staging folder. It is refused for its place alone, since a copy
    // of it is accepted at the end.
    const QString elsewhere = repo.path(QStringLiteral("elsewhere.bundle"));
    // Only HEAD goes into the bundle, with no entry for the branch main.
    other.git({QStringLiteral("bundle"), QStringLiteral("create"), elsewhere, QStringLiteral("HEAD")});
    // The link and the folder below have the right place and suffix, so only the kind of file
    // gives them away.
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/link.bundle")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.bundle")));
    TempGitRepository linked(false);
    ASSERT_TRUE(QDir().mkpath(linked.path(QStringLiteral("git-bundles"))));
    ASSERT_TRUE(QFile::copy(elsewhere, linked.path(QStringLiteral("git-bundles/x.bundle"))));
    // The real folder is moved aside and a link put in its place. The staging path then leads to a
    // regular file with a valid header, and a check of the last path component alone would accept
    // it.
    ASSERT_TRUE(QFile::rename(repo.path(QStringLiteral(".orvane")), repo.path(QStringLiteral(".orvane-real"))));
    ASSERT_TRUE(QFile::link(linked.root(), repo.path(QStringLiteral(".orvane"))));
    const QString throughLink = folder + QStringLiteral("/x.bundle");
    // Makes sure the path does resolve, or the refusal below could simply mean a missing file.
    ASSERT_TRUE(QFileInfo(throughLink).isFile());
    EXPECT_EQ(runTask(helper.fetchBundle(QStringLiteral("main"), throughLink, QStringLiteral("refs/t"), root)).error,
              GitBundleFile::notABundleMessage)
        << "the staging folder is a link";
    // Removes the link itself and not the folder behind it. The real folder has to be back before
    // the next cases, which write into it.
    ASSERT_TRUE(QFile::remove(repo.path(QStringLiteral(".orvane"))));
    ASSERT_TRUE(QFile::rename(repo.path(QStringLiteral(".orvane-real")), repo.path(QStringLiteral(".orvane"))));

    // The first file is the least obvious: git follows a "gitdir:" file to the repository it
    // names, so a fetch from it could bring in commits without any bundle. The suffix says nothing
    // about the content, so the header is what has to decide.
    const QString files[] = {
        stage(QStringLiteral("gitdir.bundle"), "gitdir: " + other.path(QStringLiteral(".git")).toUtf8() + "\n"),
        stage(QStringLiteral("empty.bundle"), ""),
        stage(QStringLiteral("v4.bundle"), "# v4 git bundle\n"),
        folder + QStringLiteral("/link.bundle"),
        folder + QStringLiteral("/folder.bundle"),
        folder + QStringLiteral("/missing.bundle"),
        elsewhere,
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const GitCommandResult fetched = runTask(helper.fetchBundle(QStringLiteral("main"), file, QStringLiteral("refs/t"), root));
        EXPECT_FALSE(fetched.ok);
        EXPECT_EQ(fetched.error, GitBundleFile::notABundleMessage);
        // All cases aim at the same ref, so it must still be missing after each one. The fetch
        // that succeeds therefore has to come last.
        EXPECT_FALSE(runTask(helper.verifyRef(QStringLiteral("refs/t"), root)).ok) << "nothing was fetched";
    }
    const QString good = folder + QStringLiteral("/good.bundle");
    ASSERT_TRUE(QFile::copy(elsewhere, good));
    // The bundle has no refs/heads/main, so the branch refspec finds nothing and the fetch gets
    // through by falling back to HEAD.
    EXPECT_TRUE(runTask(helper.fetchBundle(QStringLiteral("main"), good, QStringLiteral("refs/t"), root)).ok);
    // The ref names the other repository's commit, so its objects did arrive.
    EXPECT_EQ(runTask(helper.verifyRef(QStringLiteral("refs/t"), root)).stdoutText.trimmed(), other.head());
}

TEST(GitProjectFolder, DeletesOnlyARepositoryFolder)
{
    TempGitRepository repo;
    GitWorkflowHelper::deleteProjectGitDir(repo.root());
    EXPECT_FALSE(QFileInfo::exists(repo.path(QStringLiteral(".git"))));
    GitWorkflowHelper::deleteProjectGitDir(repo.root()); // nothing left: nothing happens

    TempGitRepository linked(false);
    // A .git that is a file only points to a repository kept elsewhere, as in linked work trees
    // and submodules. Just a .git folder is deleted, so this file stays.
    linked.write(QStringLiteral(".git"), "gitdir: /elsewhere\n");
    GitWorkflowHelper::deleteProjectGitDir(linked.root());
    EXPECT_TRUE(QFileInfo::exists(linked.path(QStringLiteral(".git"))));
}

} // namespace
