#include "services/ai/turn/ai_cursor_stream_idle_watchdog.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Counts what the watchdog tells its owner; `busy` is the agent's state.
class IdleWatchdog : public ::testing::Test, public AiCursorStreamIdleWatchdog::Owner {
protected:
    void streamIdle() override { ++idles; }
    void streamQuietWarning() override { ++warnings; }
    bool agentBusy() const override { return busy; }

    FakeClock clock;
    FakeClockScope scope{clock};
    int warnings = 0;
    int idles = 0;
    bool busy = false;
    AiCursorStreamIdleWatchdog watchdog{480s, *this, 0.6};
};

} // namespace

TEST_F(IdleWatchdog, WarnsOncePerQuietPeriodAndFiresOnceAtTheLimit)
{
    EXPECT_EQ(watchdog.warningDelay(), 288s);
    watchdog.noteEvent();
    for (int i = 0; i < 5; ++i) { // events every 200 s never warn
        clock.advance(200s);
        watchdog.noteEvent();
    }
    EXPECT_EQ(warnings, 0);

    clock.advance(287s);
    EXPECT_EQ(warnings, 0);
    clock.advance(1s);
    EXPECT_EQ(warnings, 1) << "a gap warns at 288 s";
    clock.advance(12s);
    EXPECT_EQ(warnings, 1) << "once per quiet period";
    watchdog.noteEvent();
    clock.advance(288s);
    EXPECT_EQ(warnings, 2) << "the next quiet period warns again";
    EXPECT_EQ(idles, 0);
    clock.advance(192s);
    EXPECT_EQ(idles, 1) << "fires 480 s after the last event";

    watchdog.noteEvent(); // dead after firing
    clock.advance(2000s);
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(watchdog.hasFired());
}

TEST_F(IdleWatchdog, ARunningToolCallReArmsUntilItEnds)
{
    busy = true;
    watchdog.noteEvent();
    clock.advance(20min); // a tool call runs for 20 minutes without events
    EXPECT_EQ(idles, 0);
    EXPECT_EQ(warnings, 0) << "never warned while busy";
    busy = false;
    // The busy test is asked only at an expiry: the last re-arm was at 16:00,
    // so its warning comes at 20:48 and its idle expiry at 24:00.
    clock.advance(47s);
    EXPECT_EQ(warnings, 0);
    clock.advance(1s);
    EXPECT_EQ(warnings, 1);
    clock.advance(191s);
    EXPECT_EQ(idles, 0);
    clock.advance(1s);
    EXPECT_EQ(idles, 1);
}

TEST_F(IdleWatchdog, CancelStopsBothTimersAndTheFractionIsClamped)
{
    watchdog.noteEvent();
    watchdog.cancel();
    clock.advance(1h);
    EXPECT_EQ(warnings + idles, 0);
    EXPECT_FALSE(watchdog.hasFired());

    AiCursorStreamIdleWatchdog low{1000ms, *this, 0.01};
    AiCursorStreamIdleWatchdog high{1000ms, *this, 5.0};
    EXPECT_EQ(low.warningDelay(), 300ms);
    EXPECT_EQ(high.warningDelay(), 900ms);
}
