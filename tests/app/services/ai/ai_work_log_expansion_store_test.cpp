// The work-log expansion store: its bound of 256 entries and the transfer of
// a choice made while the answer streamed to the message's final id.

#include "services/ai/display/ai_work_log_expansion_store.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(AiWorkLogExpansionStore, ForgetsTheOldestChoiceAfter256)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    AiWorkLogExpansionStore store;
    for (int i = 0; i < 257; ++i) {
        store.setExpanded(true, QStringLiteral("m%1").arg(i));
        if (i % 2)
            clock.advance(1s);
    }
    EXPECT_EQ(store.size(), 256);
    EXPECT_FALSE(store.expandedOrNull("m0"));
    EXPECT_EQ(store.expandedOrNull("m1"), true);
    // The forgotten one opens in its default state.
    EXPECT_FALSE(store.isCollapsedOnMount("m0", true));
    EXPECT_TRUE(store.isCollapsedOnMount("m0", false));
    // A choice made again counts as new: m1 stays, the next oldest goes.
    store.setExpanded(false, "m1");
    store.setExpanded(true, "fresh");
    EXPECT_EQ(store.expandedOrNull("m1"), false);
    EXPECT_FALSE(store.expandedOrNull("m2"));
}

TEST(AiWorkLogExpansionStore, StreamingChoiceFollowsTheMessageWithinThirtyMinutes)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    AiWorkLogExpansionStore store;

    // Collapsed while streaming; the id comes 30 minutes later: still collapsed.
    store.setExpanded(false, "streaming");
    clock.advance(30min);
    EXPECT_TRUE(store.isCollapsedOnMount("m1", true));
    EXPECT_FALSE(store.expandedOrNull("streaming"));

    // A second later than that: the choice is dropped, the default holds.
    store.setExpanded(false, "streaming");
    clock.advance(30min + 1s);
    EXPECT_FALSE(store.isCollapsedOnMount("m2", true));
    EXPECT_FALSE(store.expandedOrNull("streaming"));

    // A key with its own choice keeps it; the streaming entry goes anyway.
    store.setExpanded(true, "m3");
    store.setExpanded(false, "streaming");
    store.transferStreamingTo("m3");
    EXPECT_EQ(store.expandedOrNull("m3"), true);
    EXPECT_FALSE(store.expandedOrNull("streaming"));

    // Empty and "streaming" keys take nothing.
    store.setExpanded(false, "streaming");
    store.transferStreamingTo("");
    store.transferStreamingTo("streaming");
    EXPECT_EQ(store.expandedOrNull("streaming"), false);
}
