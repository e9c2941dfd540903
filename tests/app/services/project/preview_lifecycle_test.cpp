/*
 * Runs the stop of all preview builds twice on a fake clock, so the twelve-second limit passes
 * without a real wait. The owners either finish at once or wait on a future that the test settles
 * itself. They count stops begun, stops finished and performance sessions ended, which shows how
 * far the sequence got when the stop was left behind.
 */
#include "services/project/preview_lifecycle_helper.h"

#include "infra/async/shared_future.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <gtest/gtest.h>

namespace {

// The run's owners: the stop waits for `release` when asked to hang.
class FakeRunOwners final : public PreviewRunOwners {
public:
    bool hang = false;
    SharedFuture<bool> release;
    int stops = 0;
    // Counted after the wait, so `stops` 1 with `stopsFinished` 0 means a stop is still suspended.
    int stopsFinished = 0;
    int performanceEnds = 0;

    QCoro::Task<void> stopDebug() override
    {
        ++stops;
        if (hang) {
            auto waiting = release.wait();
            co_await waiting;
        }
        ++stopsFinished;
    }
    void endActivePerformanceSession() override { ++performanceEnds; }
};

struct InstalledOwners {
    explicit InstalledOwners(std::shared_ptr<FakeRunOwners> owners) { PreviewLifecycleHelper::setRunOwners(owners); }
    // The owners are set through a static call, so each pass clears them before the next installs
    // its own.
    ~InstalledOwners() { PreviewLifecycleHelper::setRunOwners(nullptr); }
};

} // namespace

TEST(PreviewLifecycle, AHangingRunStopIsLeftAfterTwelveSecondsAndTheRestStillRuns)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    for (const bool hang : {false, true}) {
        auto owners = std::make_shared<FakeRunOwners>();
        owners->hang = hang;
        InstalledOwners installed(owners);
        const qint64 startMs = clock.monotonicMs();
        auto running = launch(PreviewLifecycleHelper::stopAllPreviewBuilds());
        // Thirteen seconds leaves one second of room beyond the expected 12000 ms.
        ASSERT_TRUE(driveUntil(clock, [&] { return owners->performanceEnds == 1; }, std::chrono::seconds(13)));
        EXPECT_EQ(owners->stops, 1);
        EXPECT_EQ(clock.monotonicMs() - startMs, hang ? 12000 : 0) << hang;
        EXPECT_EQ(owners->stopsFinished, hang ? 0 : 1);
        ASSERT_TRUE(driveUntil(clock, [&] { return running->done; }));
        EXPECT_FALSE(running->error);
        owners->release.settle(true); // the abandoned stop may end now
        drainEvents();
        EXPECT_EQ(owners->stopsFinished, 1);
    }
}
