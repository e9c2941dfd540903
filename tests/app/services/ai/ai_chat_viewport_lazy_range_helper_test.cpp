// The lazy column's rules: the boot set, the rows that meet a window, and the
// half-pixel hysteresis of measurements.

#include "services/ai/display/ai_chat_viewport_lazy_range_helper.h"

#include <gtest/gtest.h>

namespace Range = AiChatViewportLazyRangeHelper;

namespace {

// Both ends are included, and a range whose end lies before its start gives an empty set.
QSet<int> span(int from, int to)
{
    QSet<int> set;
    for (int i = from; i <= to; ++i)
        set.insert(i);
    return set;
}

} // namespace

// The head is 3 rows and the tail 8. At 11 rows they just meet and cover the list; at 12 row 3 is
// the first left out, and at 20 rows 3 to 11 are. A count of zero or less gives no rows.
TEST(AiChatViewportLazyRangeHelper, BootIndicesAreTheHeadAndTheTail)
{
    EXPECT_TRUE(Range::bootIndices(0).isEmpty());
    EXPECT_TRUE(Range::bootIndices(-2).isEmpty());
    EXPECT_EQ(Range::bootIndices(5), span(0, 4));
    EXPECT_EQ(Range::bootIndices(11), span(0, 10));
    EXPECT_EQ(Range::bootIndices(12), span(0, 2) | span(4, 11));
    EXPECT_EQ(Range::bootIndices(20), span(0, 2) | span(12, 19));
}

TEST(AiChatViewportLazyRangeHelper, IndicesForWindowWalksRowsWithTheirGaps)
{
    // With a gap of 4 between rows, row 0 covers 0..100, row 1 104..204 and row 2 208..308.
    const QList<std::optional<double>> measured{100.0, 100.0, 100.0};
    struct Case {
        const char* name;
        double start;
        double end;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {"rows 1 (104..204) and 2 (208..308)", 150, 250, {1, 2}},
        {"inside the gap after row 0 meets no row", 101, 103, {-1, -1}},
        {"a window edge on a row's bottom counts", 100, 100, {0, 0}},
        {"everything", -50, 1000, {0, 2}},
        {"below the last row", 400, 500, {-1, -1}},
        {"end above start", 250, 150, {-1, -1}},
    };
    // The window's end is passed before its start. Swapped arguments would look like a reversed
    // window, which meets no row.
    for (const Case& c : cases)
        EXPECT_EQ(Range::indicesForWindow(measured, {}, 3, c.end, c.start), c.expected) << c.name;
    EXPECT_EQ(Range::indicesForWindow({}, {}, 0, 100, 0), std::make_pair(-1, -1));

    // Unmeasured rows take their estimate, else 96.
    const QList<std::optional<double>> none(3);
    // An estimate of 0 counts as none, so rows 1 and 2 fall back to 96. The window 41..143 begins
    // and ends inside gaps and meets row 1 alone.
    const auto estimate = [](int i) { return i == 0 ? 40.0 : 0.0; };
    // Row 0: 0..40, row 1: 44..140, row 2: 144..240.
    EXPECT_EQ(Range::indicesForWindow(none, estimate, 3, 143, 41), std::make_pair(1, 1));
    EXPECT_EQ(Range::rowExtent(none, estimate, 1), 96);
}

TEST(AiChatViewportLazyRangeHelper, MeasurementsBelowHalfAPixelAreIgnored)
{
    // A first measurement has nothing to be compared with and is taken if it is above zero. After
    // that a move of exactly 0.5 counts, up or down.
    EXPECT_TRUE(Range::acceptsMeasurement(std::nullopt, 80));
    EXPECT_FALSE(Range::acceptsMeasurement(std::nullopt, 0));
    EXPECT_FALSE(Range::acceptsMeasurement(80.0, 80.4));
    EXPECT_FALSE(Range::acceptsMeasurement(80.0, 79.6));
    EXPECT_TRUE(Range::acceptsMeasurement(80.0, 80.5));
    EXPECT_TRUE(Range::acceptsMeasurement(80.0, 79.5));
}
