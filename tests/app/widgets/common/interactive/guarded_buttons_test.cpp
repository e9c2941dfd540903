/*
 * Clicks buttons whose press handler is a coroutine and checks the guard that blocks a second run
 * while the first is pending. Each action suspends on a one-second delay from the app clock, so it
 * stays busy until the test advances the fake clock.
 */
#include "widgets/common/interactive/guarded_buttons.h"

#include "infra/clock/app_clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(GuardedButtons, OneActionAtATimeAndFreeAgainAfterAFailure)
{
    // The clock and its scope are declared before the button, so they are destroyed after it.
    FakeClock clock;
    FakeClockScope scope(clock);
    int started = 0;
    bool fail = false;
    GuardedElevatedButton button(QStringLiteral("Publish"));
    button.setOnPressed([&]() -> QCoro::Task<void> {
        ++started;
        auto delayTask = AppClock::instance().delay(1s);
        co_await delayTask;
        // Read after the delay, so the exception is thrown from the resumed coroutine and not from
        // within click().
        if (fail)
            throw std::runtime_error("publish failed");
    });
    ASSERT_TRUE(button.isEnabled());

    button.click();
    button.click(); // still running: does nothing, and the button keeps its look
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(button.guard().isBusy());
    EXPECT_TRUE(button.isEnabled());
    clock.advance(1s);
    EXPECT_FALSE(button.guard().isBusy());

    fail = true;
    button.click();
    clock.advance(1s); // fails; the guard prints it and lets go
    EXPECT_FALSE(button.guard().isBusy());
    button.click();
    // Four clicks give three runs, since the second was ignored. The flag is still set, so this
    // last run fails too once the clock advances.
    EXPECT_EQ(started, 3);
    clock.advance(1s);
}

TEST(GuardedButtons, NoActionMeansDisabledAndEachButtonHasItsOwnGuard)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    GuardedOutlinedButton idle(QStringLiteral("Retry"));
    EXPECT_FALSE(idle.isEnabled());

    int runs = 0;
    // Both buttons share this one callable, so only their guards can keep them apart. With a
    // common guard the second click would be dropped and runs would be 1.
    const auto action = [&]() -> QCoro::Task<void> {
        ++runs;
        auto delayTask2 = AppClock::instance().delay(1s);
        co_await delayTask2;
    };
    GuardedOutlinedButton first(QStringLiteral("A"));
    GuardedOutlinedButton second(QStringLiteral("B"));
    first.setOnPressed(action);
    second.setOnPressed(action);
    first.click();
    second.click();
    EXPECT_EQ(runs, 2);
    clock.advance(1s);

    // An empty callback takes the action away again, which disables a button that was enabled
    // before.
    first.setOnPressed({});
    EXPECT_FALSE(first.isEnabled());
}

} // namespace
