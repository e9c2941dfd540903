/*
 * Drives the update flow through its phases: the requirement check, the wait for the assistant,
 * download, install and relaunch, or failure and retry. The fake neighbours supply the required
 * version, the link and the progress reports, and can hold or fail an install. Time is a fake
 * clock that a test advances by hand, and work queued on the event loop runs when drainEvents is
 * called. A signal spy counts the notifications, since the number of them is part of what is
 * checked.
 */
#include "controller/app_update_controller/controller_app_update.h"

#include "support/app_update_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Phase = AppUpdatePhase;

class ControllerAppUpdateTest : public ::testing::Test {
protected:
    // Declaration order matters: the clock and its scope are in place before the controller is
    // built, and the spy needs the finished controller.
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<FakeAppUpdateNeighbours> fake = std::make_shared<FakeAppUpdateNeighbours>();
    ControllerAppUpdate controller{fake};
    QSignalSpy changes{&controller, &ControllerAppUpdate::changed};

    void requireUpdate() { fake->required = QStringLiteral("1.5.0"); }
};

TEST_F(ControllerAppUpdateTest, NoRequirementStaysIdleSilentlyAndAWithdrawnOneResetsWithANotice)
{
    runTask(controller.refreshUpdateRequirement());
    EXPECT_EQ(controller.phase(), Phase::idle);
    EXPECT_EQ(changes.count(), 0);

    requireUpdate();
    runTask(controller.refreshUpdateRequirement());
    EXPECT_EQ(controller.phase(), Phase::updateRequired);
    EXPECT_EQ(controller.detailText(), "Update required");
    EXPECT_EQ(controller.requiredVersion(), QStringLiteral("1.5.0"));
    EXPECT_GT(changes.count(), 0);

    // Withdrawn: everything is reset, and the screens are told.
    changes.clear();
    // The installed version satisfies this requirement, so the update is withdrawn although the
    // setting is not empty.
    fake->required = QStringLiteral("1.4.2");
    runTask(controller.refreshUpdateRequirement());
    EXPECT_EQ(controller.phase(), Phase::idle);
    EXPECT_EQ(controller.requiredVersion(), std::nullopt);
    EXPECT_TRUE(controller.detailText().isEmpty());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ControllerAppUpdateTest, WaitsForTheAssistantPollingEveryTwoSecondsThenDownloadsAndRelaunches)
{
    requireUpdate();
    fake->aiBusy = true;
    fake->size = 2097152;
    fake->reports = {{0.02, "Connecting to update server…"}, {0.5, "Downloading 1.0 MB / 2.0 MB"},
                     {0.85, "Download complete (2.0 MB)"}, {1.0, "Restarting…"}};
    // The task ends while the assistant is still busy; from then on the poll timer carries the
    // flow, not this call.
    runTask(controller.startUpdateFlow());
    EXPECT_EQ(controller.phase(), Phase::waitingForAi);
    EXPECT_EQ(controller.detailText(),
              "After AI finishes we will auto-update the app. This usually takes about 2 minutes.");
    EXPECT_TRUE(controller.isPollingForAi());

    // A second start while waiting returns at once.
    runTask(controller.startUpdateFlow());
    EXPECT_EQ(fake->installs, 0);

    clock.advance(2s);
    EXPECT_EQ(controller.phase(), Phase::waitingForAi); // still busy at this tick
    fake->aiBusy = false;
    // The first tick came at 2 s and found the assistant busy, so the next is due at 4 s. This
    // stops at 3.999 s, and the last millisecond below sets off the install.
    clock.advance(1999ms);
    EXPECT_EQ(fake->installs, 0);
    clock.advance(1ms);
    // The tick only gets the flow going again; the download and relaunch steps run from the event
    // loop.
    drainEvents();
    EXPECT_EQ(fake->installs, 1);
    EXPECT_FALSE(controller.isPollingForAi());
    EXPECT_EQ(controller.phase(), Phase::relaunching);
    EXPECT_EQ(controller.detailText(), "Restarting Orvane Rezidez…");
    EXPECT_EQ(fake->relaunches, 1);
    EXPECT_EQ(fake->lastSha256, fake->sha256);
    EXPECT_EQ(fake->lastSize, 2097152);
    // As many marks as there were progress reports.
    EXPECT_EQ(fake->trafficMarks, 4);
}

TEST_F(ControllerAppUpdateTest, ProgressReportsMoveBetweenDownloadingAndInstalling)
{
    requireUpdate();
    // Keeps the install from finishing, so the list can be compared before the relaunch phase adds
    // to it.
    fake->hold = true;
    QList<std::pair<Phase, double>> seen;
    QObject::connect(&controller, &ControllerAppUpdate::changed, &controller,
                     [&] { seen.append({controller.phase(), controller.progress()}); });
    // The phase follows the fraction of each report: 0.85 already counts as installing, and the
    // late 0.5 goes back to downloading. A fraction above 1 is capped, so 1.7 is seen as 1.0.
    fake->reports = {{0.0, "Connecting to update server…"}, {0.4, "Downloading"}, {0.85, "Download complete"},
                     {0.5, "late"}, {1.7, "Restarting…"}};
    // Not awaited here, because with the install held runTask would not return; it is finished
    // after release().
    auto flow = controller.startUpdateFlow();
    drainEvents();
    ASSERT_TRUE(fake->isHeld());
    const QList<std::pair<Phase, double>> expected = {
        {Phase::updateRequired, 0.0}, {Phase::updateRequired, 0.0}, // the requirement check
        {Phase::downloading, 0.0},                                   // "Preparing download…"
        {Phase::downloading, 0.0},  {Phase::downloading, 0.4},  {Phase::installing, 0.85},
        {Phase::downloading, 0.5},  {Phase::installing, 1.0}};
    EXPECT_EQ(seen, expected);
    fake->release();
    runTask(std::move(flow));
    EXPECT_EQ(controller.phase(), Phase::relaunching);
}

TEST_F(ControllerAppUpdateTest, FailuresEndInFailedAndOnlyRetryLeavesIt)
{
    requireUpdate();
    // The 404 status is what selects the notFound text; the message given here is not shown.
    fake->failWith = [] {
        throw AppUpdateFailure(QStringLiteral("Installer not found"), AppUpdateFailure::Kind::httpStatus, 404);
    };
    fake->hold = true;
    auto flow = controller.startUpdateFlow();
    drainEvents();
    // Retry in any other phase does nothing.
    controller.retryAfterFailure();
    EXPECT_EQ(controller.phase(), Phase::downloading);
    fake->release();
    runTask(std::move(flow));
    EXPECT_EQ(controller.phase(), Phase::failed);
    EXPECT_EQ(controller.errorMessage(), AppUpdateTexts::notFound);
    EXPECT_EQ(controller.detailText(), AppUpdateTexts::notFound);
    EXPECT_FALSE(controller.flowActive());
    EXPECT_EQ(fake->relaunches, 0);

    // Nothing restarts a failed flow by itself: a configuration change keeps failed.
    controller.attachConfigListener();
    // The update is still required at this point, so a refresh that ignored the phase would move
    // it back to updateRequired.
    Q_EMIT fake->config.changed();
    drainEvents();
    EXPECT_EQ(controller.phase(), Phase::failed);

    controller.retryAfterFailure();
    EXPECT_EQ(controller.phase(), Phase::updateRequired);
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_EQ(controller.detailText(), AppUpdateTexts::notFound); // until the next step

    // No link: failed with its own text; a relaunch that cannot start: failed too.
    fake->link = QStringLiteral("  ");
    // A link of blanks counts as none. The flow ends before the install, so the hold that is still
    // set does not block this task.
    runTask(controller.startUpdateFlow());
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("No download URL is configured for this platform."));
    controller.retryAfterFailure();
    fake->link = QStringLiteral("https://updates.test/a.tar.gz");
    // This time the install has to succeed, so that the failure can only come from the relaunch.
    fake->hold = false;
    fake->failWith = {};
    fake->relaunchFails = [] { throw AppUpdateFailure(QStringLiteral("Could not restart Orvane Rezidez: x")); };
    runTask(controller.startUpdateFlow());
    EXPECT_EQ(controller.phase(), Phase::failed);
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("Could not restart Orvane Rezidez: x"));
}

TEST_F(ControllerAppUpdateTest, AConfigurationChangeRaisesTheRequirementOnce)
{
    controller.attachConfigListener();
    controller.attachConfigListener();
    requireUpdate();
    Q_EMIT fake->config.changed();
    drainEvents();
    EXPECT_EQ(controller.phase(), Phase::updateRequired);
    // Two attached listeners would refresh twice and could add to this count.
    EXPECT_EQ(changes.count(), 2); // one refresh: the phase, then the requirement
}

TEST_F(ControllerAppUpdateTest, ChangelogIsDueUntilTheInstalledVersionIsRecorded)
{
    EXPECT_TRUE(runTask(controller.shouldShowChangelogPopup()));
    // A record of an older version is not enough; the installed version itself has to be recorded.
    fake->changelogSeen = QStringLiteral("1.4.1");
    EXPECT_TRUE(runTask(controller.shouldShowChangelogPopup()));
    // Trimmed before it is stored, so the record can be compared as plain text.
    runTask(controller.markChangelogSeen(QStringLiteral(" 1.4.2 ")));
    EXPECT_EQ(fake->changelogSeen, QStringLiteral("1.4.2"));
    // Blanks around the installed version are ignored as well, or the popup would come back at
    // every start.
    fake->installed = QStringLiteral("1.4.2 ");
    EXPECT_FALSE(runTask(controller.shouldShowChangelogPopup()));
}

} // namespace
