/*
 * Checks the timers and coroutine delays of AppClock on a FakeClock, whose time moves only through
 * advance(). FakeClockScope puts the fake behind AppClock::instance(), so it stands before any
 * timer is created.
 */
#include "infra/clock/app_clock.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FakeClock, FiresTimersInDueOrderAndHonoursStopAndContext)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QStringList fired;
    auto a = AppClock::instance().createTimer();
    auto b = AppClock::instance().createTimer();
    auto periodic = AppClock::instance().createTimer();
    a->start(300ms, false, [&] { fired << QStringLiteral("a"); });
    b->start(100ms, false, [&] { fired << QStringLiteral("b"); });
    periodic->start(150ms, true, [&] { fired << QStringLiteral("p"); });

    clock.advance(299ms);
    EXPECT_EQ(fired, (QStringList{"b", "p"}));
    clock.advance(1ms);
    // At 300 ms both "a" and the second shot of the 150 ms timer are due, and "a" runs first.
    EXPECT_EQ(fired, (QStringList{"b", "p", "a", "p"}));
    periodic->stop();
    clock.advance(1000ms);
    EXPECT_EQ(fired.size(), 4);

    auto context = std::make_unique<QObject>();
    int shots = 0;
    AppClock::instance().singleShot(50ms, context.get(), [&] { ++shots; });
    AppClock::instance().singleShot(50ms, nullptr, [&] { ++shots; });
    // Destroying the context cancels its shot; the shot without a context still fires, hence one.
    context.reset();
    clock.advance(50ms);
    EXPECT_EQ(shots, 1);
    // The steps add up to 299 + 1 + 1000 + 50 = 1350 ms after 12:00:00.
    EXPECT_EQ(clock.nowUtc(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 1, 350), Qt::UTC));
}

TEST(FakeClock, DelayResumesCoroutineOnlyWhenTimeArrives)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    bool resumed = false;
    // The lambda outlives its coroutine: a coroutine reads its captures through the closure.
    auto body = [&]() -> QCoro::Task<void> {
        auto delayTask = AppClock::instance().delay(2s);
        co_await delayTask;
        resumed = true;
    };
    // A QCoro task starts running at once, so the delay is already counting before the first
    // advance.
    auto task = body();
    clock.advance(1999ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
}
