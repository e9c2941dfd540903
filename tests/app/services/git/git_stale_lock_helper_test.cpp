// Stale lock recovery by age, held back while a run of ours is active, and the
// failure texts that call for it.

#include "services/git/git_stale_lock_helper.h"

#include "services/git/git_workflow_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/recording_git_launcher.h"
#include "support/temp_git_repository.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs stale lock recovery on a real temporary repository whose lock files are back-dated against
// a fake clock, then checks the returned count and which files are left. The fixture's run helper
// shares its recording launcher with the test, so a run can be held open while recovery is tried.
// The last test needs no fixture: it feeds failure texts to the two classifiers and folder
// spellings to the git folder lookup.
class GitStaleLocks : public ::testing::Test {
protected:
    // A lock last written `age` before the clock's now.
    void lock(const QString& relative, std::chrono::seconds age)
    {
        repo.write(relative, {});
        QFile file(repo.path(relative));
        // Qt sets a file time only through an open file, and ReadWrite opens this one without
        // emptying it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(clock.nowUtc().addSecs(-age.count()), QFileDevice::FileModificationTime));
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(repo.path(relative)); }

    FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed first.
    FakeClockScope scope{clock};
    TempGitRepository repo;
    std::shared_ptr<RecordingGitLauncher> launcher = std::make_shared<RecordingGitLauncher>();
    GitWorkflowHelper runs{launcher};
};

TEST_F(GitStaleLocks, OnlyOldLocksGo)
{
    lock(QStringLiteral(".git/index.lock"), std::chrono::seconds(3));
    lock(QStringLiteral(".git/HEAD.lock"), std::chrono::seconds(60));
    // The upper-case suffix still counts as a lock, so the match ignores case.
    lock(QStringLiteral(".git/refs/heads/main.LOCK"), std::chrono::seconds(60));
    lock(QStringLiteral("work.lock"), std::chrono::seconds(60)); // in the work tree, not git's
    // Beside the loose objects (whose folders are not listed), git's own.
    lock(QStringLiteral(".git/objects/info/commit-graph.lock"), std::chrono::seconds(60));

    // With no age given the default applies: 3 s is too young and 60 s is old enough. The three
    // removed are HEAD.lock, main.LOCK and commit-graph.lock.
    EXPECT_EQ(GitStaleLockHelper::recover(runs, repo.root(), std::nullopt), 3);
    EXPECT_TRUE(exists(QStringLiteral(".git/index.lock")));
    EXPECT_FALSE(exists(QStringLiteral(".git/HEAD.lock")));
    EXPECT_FALSE(exists(QStringLiteral(".git/refs/heads/main.LOCK")));
    EXPECT_FALSE(exists(QStringLiteral(".git/objects/info/commit-graph.lock")));
    EXPECT_TRUE(exists(QStringLiteral("work.lock")));

    // A zero age still leaves a lock a running git may hold.
    EXPECT_EQ(GitStaleLockHelper::recover(runs, repo.root(), std::chrono::milliseconds(0)), 0);
    // The lock is 3 s old and stays although the caller asked for zero, so a minimum age holds
    // whatever is passed.
    EXPECT_TRUE(exists(QStringLiteral(".git/index.lock")));
    EXPECT_EQ(GitStaleLockHelper::recover(runs, QStringLiteral("  "), std::nullopt), 0);
}

TEST_F(GitStaleLocks, NothingGoesWhileOurRunIsActive)
{
    lock(QStringLiteral(".git/index.lock"), std::chrono::seconds(60));
    SharedFuture<bool> release;
    launcher->answerHeld(release);
    bool done = false;
    // The closure needs a name that outlives the coroutine, which reads its captures through it
    // after each suspension.
    auto runningBody = [&]() -> QCoro::Task<void> {
        auto task = runs.runGitArgs({QStringLiteral("commit")}, repo.root());
        co_await task;
        done = true;
    };
    auto running = runningBody();
    QCoreApplication::processEvents();
    // At 60 s this lock is old enough to go, so the 0 comes from the active run alone.
    EXPECT_EQ(GitStaleLockHelper::recover(runs, repo.root(), std::nullopt), 0);
    EXPECT_TRUE(exists(QStringLiteral(".git/index.lock")));
    release.settle(true);
    processEventsUntil(done);
    // The same lock goes once the run has ended.
    EXPECT_EQ(GitStaleLockHelper::recover(runs, repo.root(), std::nullopt), 1);
}

TEST(GitFailureTexts, Classification)
{
    // Contention takes more than a failed create: the second row names no lock file and matches
    // neither kind.
    const struct {
        const char* text;
        bool contention;
        bool timeout;
    } cases[] = {
        {"fatal: Unable to create '/p/.git/index.lock': File exists.", true, false},
        {"unable to create file", false, false},
        {"error: cannot lock ref: Unable to write '/p/.git/refs/heads/x.lock'", true, false},
        {"Another git process seems to be running (HEAD.lock)", true, false},
        {"/usr/bin/git timed out after 25s", false, true},
        {"Connection TIMEOUT", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GitStaleLockHelper::isLockContentionError(QString::fromUtf8(c.text)), c.contention);
        EXPECT_EQ(GitStaleLockHelper::isTimeoutError(QString::fromUtf8(c.text)), c.timeout);
    }
    // Blanks are trimmed, backslashes become slashes and .git is appended, unless the path already
    // ends in it. An empty path stays empty.
    EXPECT_EQ(GitStaleLockHelper::gitDirFor(QStringLiteral(" C:\\p ")), QStringLiteral("C:/p/.git"));
    EXPECT_EQ(GitStaleLockHelper::gitDirFor(QStringLiteral("/p/.git")), QStringLiteral("/p/.git"));
    EXPECT_EQ(GitStaleLockHelper::gitDirFor(QString()), QString());
}

} // namespace
