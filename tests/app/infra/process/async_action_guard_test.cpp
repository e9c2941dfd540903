/*
 * Checks that a guard lets one action run at a time, turns away what starts meanwhile, and is free
 * again after success or failure. The actions wait on AppClock, which FakeClockScope points at a
 * FakeClock, so a run ends only when the test advances the time. One test awaits the results
 * through recordOutcome; the other presses bound callbacks that nobody awaits.
 */
#include "infra/async_action_guard/async_action_guard.h"

#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "infra/clock/app_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Starts `task` and records its outcome once it finishes.
template <class T>
QCoro::Task<void> recordOutcome(QCoro::Task<T> task, std::optional<T>& result, QString& error)
{
    try {
        // co_await rethrows what the task threw, so on failure `result` keeps its earlier value
        // and only `error` changes.
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
}

} // namespace

TEST(AsyncActionGuard, RunsOneActionAtATimeAndIsFreeAgainAfterAFailure)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    AsyncActionGuard guard;
    int started = 0;
    bool fail = false;
    const auto action = [&]() -> QCoro::Task<int> {
        ++started;
        auto delayTask = AppClock::instance().delay(100ms);
        co_await delayTask;
        // Read after the delay, so the flag decides the outcome when the clock moves on, not when
        // the action starts.
        if (fail)
            throw std::runtime_error("picker crashed");
        co_return started;
    };

    // The outer optional tells whether the call has finished, the inner one is the guard's answer:
    // empty when the action was turned away.
    std::optional<std::optional<int>> first, second;
    QString firstError, secondError;
    // QCoro tasks start at once and run to their first suspension, so this action is already
    // waiting out its 100 ms when the next line asks for another.
    auto a = recordOutcome(guard.run(action), first, firstError);
    auto b = recordOutcome(guard.run(action), second, secondError);
    EXPECT_TRUE(guard.isBusy());
    ASSERT_TRUE(second.has_value());  // answered at once
    EXPECT_EQ(*second, std::nullopt);
    EXPECT_EQ(started, 1);
    clock.advance(100ms);
    EXPECT_EQ(first, std::optional<std::optional<int>>(1));
    EXPECT_FALSE(guard.isBusy());

    fail = true;
    // Cleared so that the 1 from the earlier run cannot pass for a result of the failing one.
    first.reset();
    auto c = recordOutcome(guard.run(action), first, firstError);
    clock.advance(100ms);
    EXPECT_EQ(firstError, QStringLiteral("picker crashed"));
    EXPECT_FALSE(first.has_value());
    EXPECT_FALSE(guard.isBusy());

    fail = false;
    auto d = recordOutcome(guard.run(action), first, firstError);
    clock.advance(100ms);
    // The action returns its start number: 1 for the first run, 2 for the failed one, 3 now. The
    // call that was turned away never started, so it took no number.
    EXPECT_EQ(first, std::optional<std::optional<int>>(3));
}

TEST(AsyncActionGuard, BoundPressStartsOnceWhileRunningAndNoneBindsToNone)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    AsyncActionGuard guard;
    // An empty callback, in whichever form, binds to an empty function, so the result can still be
    // tested for having something to call.
    EXPECT_FALSE(guard.bindNullable(nullptr));
    EXPECT_FALSE(guard.bindNullable(std::function<void()>()));
    EXPECT_FALSE(guard.bindNullable(std::function<QCoro::Task<void>()>()));

    int presses = 0;
    bool fail = false;
    const std::function<void()> press = guard.bindNullable([&]() -> QCoro::Task<void> {
        ++presses;
        auto delayTask2 = AppClock::instance().delay(50ms);
        co_await delayTask2;
        if (fail)
            throw std::runtime_error("save failed");
    });
    press();
    press();
    EXPECT_EQ(presses, 1);
    clock.advance(50ms);
    press();
    EXPECT_EQ(presses, 2);
    clock.advance(50ms);

    MessageCapture capture;
    fail = true;
    press();
    clock.advance(50ms);
    // Nobody awaits a press: its failure is reported by the crash hooks.
    EXPECT_EQ(capture.startingWith("[44991] AppCrashReportHelper.guardedScope: save failed").size(), 1);
    fail = false;
    press();
    // Presses 1 and 2 succeeded, 3 failed, and this is 4: the failure did not leave the guard
    // busy.
    EXPECT_EQ(presses, 4);
    // Lets the fourth press finish; while it waits, the synchronous callback below would be turned
    // away.
    clock.advance(50ms);

    // A synchronous callback is guarded the same way.
    int syncPresses = 0;
    guard.bindNullable([&] { ++syncPresses; })();
    EXPECT_EQ(syncPresses, 1);
    EXPECT_FALSE(guard.isBusy());
}
