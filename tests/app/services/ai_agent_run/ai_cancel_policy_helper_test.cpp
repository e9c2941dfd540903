/*
 * Drives a cancel with a deadline on a fake clock through three endings: no answer, an answer in
 * time and a failure. Each case starts the task, then moves the clock or settles the pending
 * result. The outcome is read only once the task holds a value.
 */
#include "services/ai/turn/ai_cancel_policy_helper.h"

#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/start_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(CancelPolicy, ACancelIsAwaitedForAtMostTwoSeconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);

    PendingResult<bool> never;
    const auto silent = startTask(AiCancelPolicyHelper::cancelRunWithDeadline([&never] { return never.get(); }));
    // One millisecond short of the limit, so the next step shows the exact moment the wait ends.
    clock.advance(1999ms);
    EXPECT_FALSE(silent->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(silent->has_value());
    EXPECT_FALSE(**silent) << "a sidecar that never answers gives false at the deadline";
    EXPECT_EQ(never.calls(), 1) << "the cancel was sent, and is left running";

    PendingResult<bool> quick;
    const auto answered = startTask(AiCancelPolicyHelper::cancelRunWithDeadline([&quick] { return quick.get(); }));
    clock.advance(500ms);
    quick.complete(true);
    drainEvents();
    ASSERT_TRUE(answered->has_value());
    EXPECT_TRUE(**answered);

    PendingResult<bool> failing;
    const auto failed = startTask(AiCancelPolicyHelper::cancelRunWithDeadline([&failing] { return failing.get(); }));
    // An error from the cancel becomes false and does not reach the caller as an exception.
    failing.fail(std::runtime_error("UNAVAILABLE"));
    drainEvents();
    ASSERT_TRUE(failed->has_value());
    EXPECT_FALSE(**failed);

    never.complete(true); // the late answer reaches nobody
    drainEvents();
}
