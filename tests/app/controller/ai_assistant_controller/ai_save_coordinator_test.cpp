/*
 * Exercises the postponed project share that follows an AI turn: when it runs, when it has to wait
 * and how it is retried. Tests mark a share as deferred, start maybeFlush and then compare the
 * coordinator's flags and notice with the counters of in-memory fakes. The mark is cleared by a
 * successful share, so a failed or held-back one is still there for the next flush.
 */
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/coro_test.h"
#include "support/pending_result.h"
#include "support/start_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FakeHost final : public AiAssistantHost {
public:
    int notifications = 0;
    std::optional<ProjectModel> selectedProject() const override { return std::nullopt; }
    std::optional<UserRole> userRole() const override { return std::nullopt; }
    void notifyUi() override { ++notifications; }
};

class FakeWork final : public AiTurnWorkState {
public:
    bool pending = false;
    bool hasPendingChatTurnWork() const override { return pending; }
};

class FakeShare final : public AiProjectShare {
public:
    int shares = 0;
    // Not owned; when set, the share stays suspended until the test completes it, which keeps a
    // flush open for inspection.
    PendingResult<std::optional<QString>>* pending = nullptr;
    std::optional<QString> failure;
    bool throws = false;
    QCoro::Task<std::optional<QString>> shareAfterAiTurn() override
    {
        // Counted before the throw, so failed attempts show up in the total too.
        ++shares;
        if (throws)
            throw std::runtime_error("offline");
        if (pending) {
            auto waiting = pending->get();
            co_return co_await waiting;
        }
        co_return failure;
    }
};

class SaveCoordinatorTest : public ::testing::Test {
protected:
    FakeHost host;
    FakeWork work;
    FakeShare share;
    // Declared after the three fakes because it is constructed from them, and so it is destroyed
    // before them.
    AiSaveCoordinator coordinator{host, work, share};
};

TEST_F(SaveCoordinatorTest, TwoQuickFlushesShareOnceForAnyNumberOfTurns)
{
    PendingResult<std::optional<QString>> sharing;
    share.pending = &sharing;
    coordinator.markShareDeferred();
    coordinator.markShareDeferred();
    // Started without waiting, since it stays suspended in the share until sharing completes; the
    // second flush therefore meets one already running.
    const auto first = startTask(coordinator.maybeFlush());
    const auto second = startTask(coordinator.maybeFlush());
    EXPECT_TRUE(*second) << "the second returns at once";
    EXPECT_TRUE(coordinator.isFlushing());
    sharing.complete(std::nullopt);
    drainEvents();
    EXPECT_TRUE(*first);
    EXPECT_EQ(share.shares, 1);
    EXPECT_FALSE(coordinator.isShareDeferred());
    runTask(coordinator.maybeFlush());
    EXPECT_EQ(share.shares, 1) << "nothing deferred any more";
}

TEST_F(SaveCoordinatorTest, NoShareWhileTurnWorkIsPending)
{
    coordinator.markShareDeferred();
    work.pending = true;
    runTask(coordinator.maybeFlush());
    EXPECT_EQ(share.shares, 0);
    EXPECT_TRUE(coordinator.isShareDeferred());
    work.pending = false;
    runTask(coordinator.maybeFlush());
    EXPECT_EQ(share.shares, 1);
}

TEST_F(SaveCoordinatorTest, AFailedShareStaysDeferredShowsTheNoticeAndIsRetried)
{
    ConsoleCapture console;
    // A share can fail by returning a message or by throwing, and both must end in the same state.
    for (const bool throws : {false, true}) {
        share.throws = throws;
        share.failure = throws ? std::nullopt : std::optional<QString>("Push rejected");
        coordinator.markShareDeferred();
        runTask(coordinator.maybeFlush());
        EXPECT_TRUE(coordinator.isShareDeferred());
        // A flag left set after a failure would make later flushes return at once and block the
        // retry.
        EXPECT_FALSE(coordinator.isFlushing());
        EXPECT_EQ(coordinator.cloudShareNotice(), QString("Cloud copy not updated"));
    }
    EXPECT_TRUE(console.contains("AiSaveCoordinator.shareAfterAiTurn: Push rejected"));
    EXPECT_TRUE(console.contains("AiSaveCoordinator.shareAfterAiTurn: offline"));

    share.throws = false;
    share.failure.reset();
    const int before = host.notifications;
    runTask(coordinator.maybeFlush());
    // Two failed attempts in the loop plus this one; no new mark was needed, as the failures left
    // the share deferred.
    EXPECT_EQ(share.shares, 3) << "the next idle flush tries again";
    EXPECT_FALSE(coordinator.isShareDeferred());
    EXPECT_EQ(coordinator.cloudShareNotice(), std::nullopt);
    EXPECT_EQ(host.notifications, before + 1);
}

} // namespace
