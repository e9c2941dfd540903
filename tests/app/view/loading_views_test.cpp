/*
 * Checks the three screens that hold the user back: maintenance, no internet and an outdated
 * version. Each view gets its surroundings from the test, as a controller or as a set of
 * callbacks, so a test can change the state or finish a pending check and then watch what the view
 * does. Restarts are only counted or recorded, never carried out. Coroutines resume through
 * drainEvents() or runTask(), and timed steps move with the fake clock.
 */
#include "controller/app_wiring/config_wiring.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/config_controller/controller_config.h"
#include "view/loading/loading_maintenance_view.h"
#include "view/loading/loading_no_internet_view.h"
#include "view/loading/loading_old_app_version_view.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

#include "support/app_update_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

RemoteConfigModel maintenance(bool on)
{
    RemoteConfigModel model;
    model.isMaintenance = on;
    return model;
}

TEST(LoadingMaintenanceView, RestartsOnceWhenMaintenanceEnds)
{
    ControllerConfig config(AppWiring::configNeighbours());
    // Maintenance is on before the view exists, so the view starts from the state it is meant to
    // wait out.
    config.apply(maintenance(true));
    int restarts = 0;
    LoadingMaintenanceView view(config, [&]() -> QCoro::Task<void> {
        ++restarts;
        co_return;
    });
    // Applying the same value again is not an end of maintenance; only the change from true to
    // false asks for a restart.
    config.apply(maintenance(true)); // no change
    EXPECT_EQ(restarts, 0);
    config.apply(maintenance(false));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(view.restartRequested());
    // A second full cycle must not restart again, because the view keeps its request once made.
    config.apply(maintenance(true));
    config.apply(maintenance(false));
    EXPECT_EQ(restarts, 1);
}

// The callbacks capture this fixture, and the connection check stays open until a test completes
// it. That makes the time between the press and the answer observable.
class LoadingNoInternetViewTest : public ::testing::Test {
protected:
    LoadingNoInternetView::Actions actions()
    {
        LoadingNoInternetView::Actions a;
        a.checkInternetConnection = [this] { return check.get(); };
        // Reports that no overlay was popped; the restart is still expected to follow, and calls
        // records the order of the two.
        a.popNoInternetOverlay = [this] {
            calls << "pop overlay";
            return false;
        };
        a.restart = [this]() -> QCoro::Task<void> {
            calls << "restart";
            co_return;
        };
        return a;
    }

    FakeClock clock;
    FakeClockScope scope{clock};
    PendingResult<bool> check;
    QStringList calls;
};

TEST_F(LoadingNoInternetViewTest, PressingTwiceChecksOnceThenStartsOver)
{
    QWidget window;
    auto* view = new LoadingNoInternetView(actions());
    view->setParent(&window);
    OrvaneScaffoldMessenger::install(&window);
    view->reconnectButton()->click();
    // The first click is still waiting for its check, so this one must not begin another.
    view->reconnectButton()->click();
    EXPECT_EQ(check.calls(), 1);
    EXPECT_TRUE(view->isReconnecting());
    EXPECT_FALSE(view->reconnectButton()->isEnabled());

    check.complete(true);
    drainEvents();
    EXPECT_EQ(calls, (QStringList{"pop overlay", "restart"}));
    EXPECT_FALSE(view->isReconnecting());
    EXPECT_TRUE(view->reconnectButton()->isEnabled());
}

TEST_F(LoadingNoInternetViewTest, StillOfflineShowsTheSnackBarForFiveSeconds)
{
    QWidget window;
    window.resize(1024, 680);
    auto* view = new LoadingNoInternetView(actions());
    view->setParent(&window);
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&window);
    window.show();
    const auto shownText = [messenger] { return messenger->current() ? messenger->current()->snackBar().content : QString(); };
    // The answer is set before reconnect() asks for it, so runTask() can run the whole attempt
    // without outside help.
    check.complete(false);
    runTask(view->reconnect());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(shownText(), "Still no internet connection. Check your network and try again.");
    EXPECT_FALSE(view->isReconnecting());
    // Moves the fake clock by exactly the time the bar stays up, so the test does not wait five
    // real seconds.
    clock.advance(5s);
    EXPECT_TRUE(shownText().isEmpty());
}

TEST_F(LoadingNoInternetViewTest, CheckEndingAfterTheScreenWentDoesNothingMore)
{
    QPointer<LoadingNoInternetView> view = new LoadingNoInternetView(actions());
    auto pending = view->reconnect();
    // Deletes the view while its coroutine is suspended in the check. Completing the check then
    // resumes the coroutine, which must notice that the view is gone and neither pop nor restart.
    delete view;
    check.complete(true);
    runTask(std::move(pending));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(LoadingOldAppVersionView, TitleAndDetailFollowThePhase)
{
    struct Row {
        AppUpdatePhase phase;
        const char* detail;
        const char* title;
        const char* shownDetail;
    };
    // A detail text is shown only where the phase allows it: downloading shows "12 of 80 MB" as
    // given and falls back to its own text when empty, while failed replaces "disk full" with a
    // fixed message.
    const Row rows[] = {
        {AppUpdatePhase::idle, "", "Update required", "Update required"},
        {AppUpdatePhase::updateRequired, "", "Update required", "Update required"},
        {AppUpdatePhase::waitingForAi, "", "Update scheduled", "Orvane Rezidez will update after AI finishes"},
        {AppUpdatePhase::downloading, "", "Downloading update", "Downloading update…"},
        {AppUpdatePhase::installing, "", "Installing update", "Installing update…"},
        {AppUpdatePhase::relaunching, "", "Restarting", "Restarting Orvane Rezidez…"},
        {AppUpdatePhase::downloading, "12 of 80 MB", "Downloading update", "12 of 80 MB"},
        {AppUpdatePhase::failed, "disk full",
         "Update failed", "The installer did not finish. You can retry without losing your project."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LoadingOldAppVersionView::titleFor(row.phase), QString::fromUtf8(row.title));
        EXPECT_EQ(LoadingOldAppVersionView::detailFor(row.phase, QString::fromUtf8(row.detail)),
                  QString::fromUtf8(row.shownDetail));
    }
}

TEST(LoadingOldAppVersionView, IdleControllerShowsTheRequiredUpdateWithItsBar)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // The controller is left as built, with fakes around it, so showing the view is what sets
    // updateStarted().
    ControllerAppUpdate controller{std::make_shared<FakeAppUpdateNeighbours>()};
    LoadingOldAppVersionView view(controller);
    view.show();
    drainEvents();
    EXPECT_TRUE(view.updateStarted());
    // Idle and updateRequired share this title and detail, so these two checks hold in either
    // phase.
    EXPECT_EQ(view.shownTitle(), "Update required");
    EXPECT_EQ(view.shownDetail(), "Update required");
    EXPECT_TRUE(view.shownVersion().isEmpty());
    EXPECT_TRUE(view.showsProgressBar());
    EXPECT_FALSE(view.showsRetry());
}

} // namespace
