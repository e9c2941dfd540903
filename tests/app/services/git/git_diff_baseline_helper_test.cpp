/*
 * Checks a cache of committed file texts with both of its inputs, git and the time, under the
 * test's control. The fake runner counts its runs, which shows whether an answer came from the
 * cache or from git, and the fake clock lets entries expire without waiting. On the UI thread a
 * miss answers nullopt and starts an asynchronous read that lands through the event loop, while a
 * worker thread gets its text from blocking runs. An empty text means that git has no committed
 * version to show, and nullopt means that nothing is known. The last test uses real repositories
 * instead.
 */
#include "services/git/git_diff_baseline_helper.h"
#include "services/git/git_workflow_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_git_baseline_runner.h"
#include "support/temp_git_repository.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct GitDiffBaselineCache : ::testing::Test {
    FakeClock clock;
    // Members are built from top to bottom, so the scope must follow the clock it refers to, just
    // as cache must follow runner.
    FakeClockScope clockScope{clock};
    QTemporaryDir folder;
    std::shared_ptr<FakeGitBaselineRunner> runner = std::make_shared<FakeGitBaselineRunner>();
    GitDiffBaselineHelper cache{runner};
};

} // namespace

TEST_F(GitDiffBaselineCache, OnTheUiThreadAMissStartsOneBackgroundReadAndNeverABlockingOne)
{
    // Keeps the first run open until the gate is completed, so the second call below meets a read
    // that is still under way.
    runner->held = true;
    const QString root = folder.path();
    EXPECT_EQ(cache.headContent(root, "lib/a.dart"), std::nullopt);
    EXPECT_EQ(cache.headContent(root, "lib/a.dart"), std::nullopt);
    EXPECT_TRUE(cache.isReading(root, "lib/a.dart"));
    EXPECT_EQ(runner->asyncRuns, 1); // the second call started no second read

    runner->gate.complete(true);
    drainEvents();
    EXPECT_FALSE(cache.isReading(root, "lib/a.dart"));
    const int runsAfterRead = runner->asyncRuns;
    EXPECT_EQ(runsAfterRead, 3); // rev-parse, ls-files, show
    // An entry aged exactly 30s still counts as fresh. The extra millisecond further down is what
    // expires it.
    clock.advance(30s);
    EXPECT_EQ(cache.headContent(root, "lib/a.dart"), QStringLiteral("committed\n"));
    EXPECT_EQ(runner->asyncRuns, runsAfterRead);

    // Expired: the stale text is not served, a refresh starts.
    clock.advance(1ms);
    runner->answers[QStringLiteral("show")] = {0, QStringLiteral("newer\n")};
    EXPECT_EQ(cache.headContent(root, "lib/a.dart"), std::nullopt);
    drainEvents();
    EXPECT_EQ(runner->asyncRuns, runsAfterRead + 3);
    EXPECT_EQ(cache.headContent(root, "lib/a.dart"), QStringLiteral("newer\n"));
    EXPECT_EQ(runner->syncRuns, 0);
}

TEST_F(GitDiffBaselineCache, TheAnswersOfGitAndAnAbsentResultIsCachedToo)
{
    struct Case {
        const char* name;
        QHash<QString, GitBaselineRunner::Run> answers;
        std::optional<QString> expected;
    };
    // The rows show that the rev-parse answer is trimmed and compared without regard to case, and
    // that a failing ls-files wins over a show that would succeed.
    const QList<Case> cases{
        {"tracked", {{"rev-parse", {0, " TRUE\n"}}, {"ls-files", {0, ""}}, {"show", {0, "old\n"}}}, "old\n"},
        {"untracked", {{"rev-parse", {0, "true"}}, {"ls-files", {1, ""}}, {"show", {0, "old\n"}}}, ""},
        {"show fails", {{"rev-parse", {0, "true"}}, {"ls-files", {0, ""}}, {"show", {128, "x"}}}, ""},
        {"no repository", {{"rev-parse", {128, ""}}}, std::nullopt},
        {"git not run", {}, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        runner->answers = c.answers;
        // A path of its own for each case, so no entry left by an earlier case can answer.
        const QString path = QStringLiteral("f%1.txt").arg(index++);
        EXPECT_EQ(runTask(cache.headContentAsync(folder.path(), path)), c.expected) << c.name;
        const int runs = runner->asyncRuns;
        clock.advance(20s);
        EXPECT_EQ(cache.headContent(folder.path(), path), c.expected) << c.name;
        // For the nullopt cases the value alone proves nothing, since a miss answers nullopt too.
        // The unchanged run count shows that the answer was cached.
        EXPECT_EQ(runner->asyncRuns, runs) << c.name << ": served from the cache";
    }
}

TEST_F(GitDiffBaselineCache, NoFolderOrAPathLeavingItAsksNothing)
{
    EXPECT_EQ(runTask(cache.headContentAsync(folder.path() + "/missing", "a.txt")), std::nullopt);
    EXPECT_EQ(runTask(cache.headContentAsync(folder.path(), "../a.txt")), std::nullopt);
    EXPECT_EQ(runTask(cache.headContentAsync(folder.path(), "/etc/passwd")), std::nullopt);
    EXPECT_EQ(runner->asyncRuns, 0);
    EXPECT_EQ(cache.cachedEntryCount(), 0);
}

TEST_F(GitDiffBaselineCache, The129thEntryClearsAFullCacheOfFreshEntries)
{
    // The clock stands still, so f0 to f127 are all fresh when the next entry arrives. Nothing can
    // be expired, the whole cache is cleared, and only "last" remains.
    for (int i = 0; i < GitDiffBaselineHelper::maxEntries; ++i)
        runTask(cache.headContentAsync(folder.path(), QStringLiteral("f%1").arg(i)));
    EXPECT_EQ(cache.cachedEntryCount(), 128);
    runTask(cache.headContentAsync(folder.path(), "last"));
    EXPECT_EQ(cache.cachedEntryCount(), 1);

    // Expired entries go first, so fresh ones survive when that makes room.
    clock.advance(31s);
    // "last" is now 31s old. With 127 new entries the cache is full at 128; "fresh" pushes out
    // only the expired one, which gives 127 + 1 = 128.
    for (int i = 0; i < 127; ++i)
        runTask(cache.headContentAsync(folder.path(), QStringLiteral("g%1").arg(i)));
    EXPECT_EQ(cache.cachedEntryCount(), 128);
    runTask(cache.headContentAsync(folder.path(), "fresh"));
    EXPECT_EQ(cache.cachedEntryCount(), 128);
}

TEST_F(GitDiffBaselineCache, OffTheUiThreadTheReadBlocksWithTheRunner)
{
    std::optional<QString> text;
    QThread* worker = QThread::create([&] { text = cache.headContent(folder.path(), "a.txt"); });
    worker->start();
    // Blocks the UI thread, so a read that needed its event loop could not finish. It also makes
    // reading text afterwards free of a race.
    worker->wait();
    delete worker;
    EXPECT_EQ(text, QStringLiteral("committed\n"));
    EXPECT_EQ(runner->syncRuns, 3);
    // The entry stored by the worker also serves the UI thread, without an asynchronous run.
    EXPECT_EQ(cache.headContent(folder.path(), "a.txt"), QStringLiteral("committed\n"));
    EXPECT_EQ(runner->asyncRuns, 0);
}

TEST(GitDiffBaselineHelper, ReadsTheCommittedTextOfARealRepository)
{
    TempGitRepository repo;
    repo.write("lib/a.txt", "before\n").commit();
    repo.write("lib/a.txt", "after\n").write("new.txt", "fresh\n");
    TempGitRepository plain(false);
    plain.write("a.txt", "x\n");
    GitWorkflowHelper git;
    GitDiffBaselineHelper cache(std::make_shared<GitBaselineRunnerOfWorkflow>(git));
    EXPECT_EQ(runTask(cache.headContentAsync(repo.root(), "lib/a.txt")), QStringLiteral("before\n"));
    // An untracked file has an empty committed text, not nullopt. A null QString compares equal to
    // an empty one.
    EXPECT_EQ(runTask(cache.headContentAsync(repo.root(), "new.txt")), QString());
    EXPECT_EQ(runTask(cache.headContentAsync(plain.root(), "a.txt")), std::nullopt);
}
