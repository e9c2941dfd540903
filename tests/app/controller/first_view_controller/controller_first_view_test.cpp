/*
 * Drives the slow-connection count with a fake clock, so a minute passes without waiting, and
 * checks how the loading value is limited and turned into the bar's colour. initFirstView() starts
 * the count and clean() ends it and resets both flags.
 */
#include "controller/first_view_controller/controller_first_view.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ControllerFirstView, SlowNoticeComesOnTheSixtiethTick)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ControllerFirstView controller;
    controller.setLoadingValue(0.4);
    controller.initFirstView(); // starts clean
    EXPECT_EQ(controller.loadingValue(), 0.0);

    clock.advance(59s);
    EXPECT_FALSE(controller.isSlowConnection());
    clock.advance(1s);
    EXPECT_TRUE(controller.isSlowConnection());
    EXPECT_FALSE(controller.isSlowTimerActive());

    // Sets the second flag as well, so that clean() has both to reset.
    controller.onVideoFinished();
    controller.clean();
    EXPECT_FALSE(controller.isSlowConnection());
    EXPECT_FALSE(controller.isVideoFinished());

    // A fresh start counts from zero again; clean() stops the count.
    controller.initFirstView();
    clock.advance(30s);
    controller.clean();
    // 30 s and 60 s make 90 s, past the 60 s limit, so a count that outlived clean() would raise
    // the notice here.
    clock.advance(60s);
    EXPECT_FALSE(controller.isSlowConnection());
}

TEST(ControllerFirstView, LoadingValueIsClampedAndColoursTheBar)
{
    ControllerFirstView controller;
    controller.setLoadingValue(1.7);
    EXPECT_EQ(controller.loadingValue(), 1.0);
    EXPECT_EQ(controller.calculateProgressBarColor().rgba(), 0xFFF7951Fu);
    controller.setLoadingValue(-3.0);
    EXPECT_EQ(controller.loadingValue(), 0.0);
    EXPECT_EQ(controller.calculateProgressBarColor().rgba(), 0xFFF26623u);
    controller.setLoadingValue(0.5);
    const QColor middle = controller.calculateProgressBarColor();
    // Halfway is 242 + 0.5 * 5 = 244.5, which rounds up to 245, or 0xF5.
    EXPECT_EQ(middle.red(), 0xF5);   // 242 .. 247
    EXPECT_EQ(middle.green(), 0x7E); // 102 .. 149, 125.5 rounds up
    EXPECT_EQ(middle.blue(), 0x21);  // 35 .. 31
}

} // namespace
