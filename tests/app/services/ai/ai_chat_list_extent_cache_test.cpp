// The transcript list's extent cache: refused and ignored heights, estimates
// of ranges with some rows measured, and the maximum scroll offset rule.

#include "services/ai/display/ai_chat_list_extent_cache.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QString keyOf(int i)
{
    return QStringLiteral("m%1").arg(i);
}

} // namespace

TEST(AiChatListExtentCache, RefusesBadHeightsAndIgnoresMovesWithinOnePixel)
{
    AiChatListExtentCache cache;
    for (double bad : {0.0, -4.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(cache.store("a", bad)) << bad;
    EXPECT_FALSE(cache.extentOf("a"));

    EXPECT_TRUE(cache.store("a", 200));
    EXPECT_FALSE(cache.store("a", 200.8));
    EXPECT_FALSE(cache.store("a", 199.0));
    EXPECT_EQ(cache.extentOf("a"), 200.0);
    EXPECT_TRUE(cache.store("a", 202));
    EXPECT_EQ(cache.extentOf("a"), 202.0);
}

TEST(AiChatListExtentCache, RetainKeysDropsRowsThatAreGone)
{
    AiChatListExtentCache cache;
    cache.store("m1", 80);
    cache.store("m2", 90);
    cache.store("streaming-message", 300);
    cache.retainKeys({"m1", "m3"});
    EXPECT_EQ(cache.extentOf("m1"), 80.0);
    EXPECT_FALSE(cache.extentOf("m2"));
    EXPECT_FALSE(cache.extentOf("streaming-message"));
}

TEST(AiChatListExtentCache, EstimatesRangesFromWhatIsMeasured)
{
    AiChatListExtentCache cache;
    EXPECT_EQ(cache.estimateRange(0, 0, 5, keyOf), 0);
    EXPECT_EQ(cache.estimateRange(10, 6, 2, keyOf), 0);
    // Nothing measured: 120 a row; indices are clamped to the list.
    EXPECT_EQ(cache.estimateRange(10, -3, 3, keyOf), 4 * 120);
    // Some measured: the others count their average.
    cache.store(keyOf(0), 100);
    cache.store(keyOf(1), 50);
    EXPECT_EQ(cache.estimateRange(10, 0, 3, keyOf), 100 + 50 + 2 * 75);
    // All measured: the exact sum.
    EXPECT_EQ(cache.estimateRange(10, 0, 1, keyOf), 150);
    // A hidden row (height 0) is never stored and counts as unmeasured.
    EXPECT_FALSE(cache.store(keyOf(2), 0));
    EXPECT_EQ(cache.estimateRange(10, 1, 2, keyOf), 100);
}

TEST(AiChatListExtentCache, MaxScrollOffsetGrowsOnlyWhenHalfTheRestIsMeasured)
{
    // Rows 10..19 below the last built row 9, which ends at 2000.
    const double end = 2000;
    AiChatListExtentCache cache;
    EXPECT_EQ(cache.estimateMaxScrollOffset(20, keyOf, 9, end), end);
    for (int i = 10; i < 14; ++i)
        cache.store(keyOf(i), 100);
    EXPECT_EQ(cache.estimateMaxScrollOffset(20, keyOf, 9, end), end);
    cache.store(keyOf(14), 100);
    EXPECT_EQ(cache.estimateMaxScrollOffset(20, keyOf, 9, end), end + 5 * 100 + 5 * 100);

    AiChatListExtentCache fresh;
    // One row after the last built one, unmeasured.
    EXPECT_EQ(fresh.estimateMaxScrollOffset(11, keyOf, 9, end), end + 120);
    // Nothing after it, or no rows at all.
    EXPECT_EQ(fresh.estimateMaxScrollOffset(10, keyOf, 9, end), end);
    EXPECT_EQ(fresh.estimateMaxScrollOffset(0, keyOf, -1, 12), 12);
}
