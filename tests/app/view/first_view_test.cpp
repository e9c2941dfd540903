/*
 * Checks the start-up view's progress texts, when it starts its work, and when its content comes
 * into being. The controller holds the loading value; the work passed to the view changes it, and
 * the panel turns it into a status and a percentage. The view tests run on a fake clock, so time
 * passes only through advance(), while drainEvents() lets queued work run. Both are needed to
 * reach a delayed step.
 */
#include "controller/first_view_controller/controller_first_view.h"
#include "infra/window/launch_screen_holder.h"
#include "view/first_view/first_view.h"
#include "widgets/first_view/first_view_progress_panel.h"

#include "support/fake_clock.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstViewProgressPanel, StatusFollowsTheFirstMatchingRule)
{
    struct Row {
        double value;
        bool slow;
        const char* status;
        const char* percent;
    };
    // The status follows the raw value but the percentage is rounded: 0.549 and 0.55 both read 55%
    // yet fall on different sides of a status boundary, and 0.999 reads 100% without being Ready.
    // A slow connection wins over the value, even at 0.0.
    const Row rows[] = {
        {0.0, false, "Starting up", "0%"},
        {0.15, false, "Checking connectivity…", "15%"},
        {0.549, false, "Checking connectivity…", "55%"},
        {0.55, false, "Loading configuration…", "55%"},
        {0.85, false, "Restoring session…", "85%"},
        {0.999, false, "Restoring session…", "100%"},
        {1.0, false, "Ready", "100%"},
        {0.55, true, "Slow connection…", "55%"},
        {0.0, true, "Slow connection…", "0%"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FirstViewProgressPanel::statusText(row.value, row.slow), QString::fromUtf8(row.status)) << row.value;
        EXPECT_EQ(FirstViewProgressPanel::percentText(row.value), QString::fromUtf8(row.percent)) << row.value;
    }
    // Values above 1 are capped, so 1.5 gives 100% and not 150%.
    EXPECT_EQ(FirstViewProgressPanel::percentText(1.5), "100%");
}

TEST(FirstView, FirstFrameStartsTheWorkOnceAndReleasesTheLaunchScreen)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    LaunchScreenHolder launchScreen;
    launchScreen.hold();
    ControllerFirstView controller;
    controller.setLoadingValue(0.7); // left from an earlier visit
    int runs = 0;
    bool videoFinishedWhenRun = false;
    FirstView view(controller, [&]() -> QCoro::Task<void> {
        ++runs;
        // Noted while the work runs, because a look afterwards could not tell whether the video
        // was marked finished before or after the start.
        videoFinishedWhenRun = controller.isVideoFinished();
        controller.setLoadingValue(0.55);
        co_return;
    }, &launchScreen);
    view.resize(1024, 680);
    EXPECT_EQ(runs, 0);
    view.show();
    EXPECT_EQ(runs, 0); // after the first frame, not during it
    drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(videoFinishedWhenRun);
    EXPECT_FALSE(launchScreen.isHeld());
    EXPECT_TRUE(controller.isSlowTimerActive());
    EXPECT_EQ(view.progressPanel()->shownStatus(), QString::fromUtf8("Loading configuration…"));
    EXPECT_EQ(view.progressPanel()->shownPercent(), "55%");

    // Showing the view again brings another first paint after hiding, which must not start the
    // work a second time.
    view.hide();
    view.show();
    drainEvents();
    EXPECT_EQ(runs, 1);
}

// A start that routes on within a moment of the view's first paint never
// builds the logo and the panel; after that moment they are built, and they
// show the controller's state. Asked for its panel, the view builds them at
// once.
TEST(FirstView, ItsContentIsBuiltAMomentAfterItsFirstPaint)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ControllerFirstView controller;
    controller.setLoadingValue(0.85);
    FirstView view(controller, nullptr);
    view.resize(1024, 680);
    EXPECT_EQ(view.findChild<FirstViewProgressPanel*>(), nullptr);

    view.show();
    // Painting twice must not shorten the delay: the fake clock stands still here, so no content
    // may appear.
    view.repaint();
    drainEvents();
    view.repaint();
    drainEvents();
    EXPECT_EQ(view.findChild<FirstViewProgressPanel*>(), nullptr);
    // Stops one millisecond short of the delay, so that the next single millisecond pins the exact
    // moment.
    clock.advance(std::chrono::milliseconds(FirstView::contentDelayMs - 1));
    drainEvents();
    EXPECT_EQ(view.findChild<FirstViewProgressPanel*>(), nullptr);

    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    auto* panel = view.findChild<FirstViewProgressPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownStatus(), QString::fromUtf8("Restoring session…"));
    EXPECT_EQ(view.progressPanel(), panel);

    // This view is never shown, so only the call itself can have built the panel. The count of one
    // shows that asking does not build a duplicate.
    FirstView asked(controller, nullptr);
    EXPECT_NE(asked.progressPanel(), nullptr);
    EXPECT_EQ(asked.findChildren<FirstViewProgressPanel*>().size(), 1);
}

// Until its content is built the view has nothing to click and lets the
// pointer through to the window beneath; its content takes clicks.
TEST(FirstView, ItTakesThePointerOnlyOnceItsContentIsBuilt)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ControllerFirstView controller;
    QWidget window;
    window.resize(1024, 680);
    auto* view = new FirstView(controller, nullptr, nullptr, &window);
    view->resize(window.size());
    window.show();
    drainEvents();
    const QPoint middle = window.rect().center();
    // childAt() skips widgets that are transparent to the mouse, so null here, with the view
    // filling the window, means that a click would pass through it.
    EXPECT_EQ(window.childAt(middle), nullptr);

    FirstViewProgressPanel* panel = view->progressPanel();
    // The panel was only just created; without activating the layout it would have no proper
    // geometry to map the point from.
    view->layout()->activate();
    const QPoint onPanel = panel->mapTo(&window, panel->rect().center());
    QWidget* hit = window.childAt(onPanel);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == view || view->isAncestorOf(hit));
}

} // namespace
