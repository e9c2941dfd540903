/*
 * Checks the functions that turn a scroll position into what is drawn around it: fade stops, which
 * edges fade, a corrected offset, the overflow hint and whether a scrollbar may be painted,
 * followed by the decoration each scroll behaviour asks for per axis. No widget is created; the
 * positions are built by hand. An extent without a value means not measured yet, and the functions
 * then give no answer, or refuse to paint, rather than assume a range.
 */
#include "infra/orvane_scroll_behavior/orvane_scroll_behavior.h"
#include "infra/orvane_scroll_behavior/scroll_edge_fade_logic.h"
#include "infra/orvane_scroll_behavior/scroll_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Passing nullopt for either extent makes an unmeasured position; the minimum is 0 unless a case
// says otherwise.
ScrollPositionMetrics vertical(double pixels, std::optional<double> max, std::optional<double> min = 0.0)
{
    ScrollPositionMetrics metrics;
    metrics.axis = Qt::Vertical;
    metrics.pixels = pixels;
    metrics.minScrollExtent = min;
    metrics.maxScrollExtent = max;
    return metrics;
}

void expectStops(const QList<FadeStop>& actual, const QList<FadeStop>& expected)
{
    // Must stop here on a mismatch, as the loop indexes both lists by the size of the first.
    // Positions are compared with a tolerance because fractions such as 36 / 400 are not exact in
    // binary.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].position, expected[i].position, 1e-12) << "stop " << i;
        EXPECT_EQ(actual[i].alpha, expected[i].alpha) << "stop " << i;
    }
}

TEST(EdgeFadeStops, FadeLengthIsClampedBetweenTwoAndFortyPercent)
{
    // Positions are fractions of the length, with alpha 0 at a fading edge and 1 where content
    // shows in full. The cap of 0.4 keeps the inner stops of two fades in order, 0.4 before 0.6,
    // however short the length.
    const EdgeFadeFlags both{true, true};
    // 50 px: f = 25 (half), but the stops clamp to 0.4 / 0.6 -> 20-px fades.
    expectStops(edgeFadeStops(50, 36, both), {{0, 0}, {0.4, 1}, {0.6, 1}, {1, 0}});
    // 400 px: 36 / 400 = 0.09 -> 36-px fades.
    expectStops(edgeFadeStops(400, 36, both), {{0, 0}, {0.09, 1}, {0.91, 1}, {1, 0}});
    // 10,000 px: 0.0036 clamps to 0.02 / 0.98 -> 200-px fades.
    expectStops(edgeFadeStops(10000, 36, both), {{0, 0}, {0.02, 1}, {0.98, 1}, {1, 0}});
}

TEST(EdgeFadeStops, OneSidedAndNoFade)
{
    // An edge that does not fade keeps alpha 1 and has no inner stop, so three stops come back
    // instead of four.
    expectStops(edgeFadeStops(400, 36, {false, true}), {{0, 1}, {0.91, 1}, {1, 0}});
    expectStops(edgeFadeStops(400, 36, {true, false}), {{0, 0}, {0.09, 1}, {1, 1}});
    EXPECT_TRUE(edgeFadeStops(400, 36, {false, false}).isEmpty());
    // With a length of zero or less there is nothing to take a fraction of, so the list is empty
    // even with both fades asked for.
    EXPECT_TRUE(edgeFadeStops(0, 36, {true, true}).isEmpty());
    EXPECT_TRUE(edgeFadeStops(-5, 36, {true, true}).isEmpty());
}

TEST(EdgeFadeFlags, FollowTheOffsetWithHalfPixelTolerance)
{
    // An edge fades only when more than half a pixel lies beyond it. An offset of 0.5 therefore
    // still counts as the top, and at 799.6 of 800 the 0.4 px left count as the end.
    const struct {
        const char* name;
        ScrollPositionMetrics metrics;
        EdgeFadeFlags expected;
    } rows[] = {
        {"content fits", vertical(0, 0.4), {false, false}},
        {"top of long content", vertical(0, 800), {false, true}},
        {"within 0.5 of the top", vertical(0.5, 800), {false, true}},
        {"middle", vertical(400, 800), {true, true}},
        {"within 0.5 of the end", vertical(799.6, 800), {true, false}},
        {"at the end", vertical(800, 800), {true, false}},
    };
    for (const auto& row : rows) {
        const std::optional<EdgeFadeFlags> flags = edgeFadeFlagsFor(row.metrics, Qt::Vertical);
        // Stops before the dereference below, which is undefined on an empty optional.
        ASSERT_TRUE(flags.has_value()) << row.name;
        EXPECT_EQ(*flags, row.expected) << row.name;
    }
    // No value is a different answer from two false flags: it means the position says nothing
    // about this axis, not that neither edge fades.
    EXPECT_FALSE(edgeFadeFlagsFor(vertical(10, 800), Qt::Horizontal).has_value()) << "another axis";
    EXPECT_FALSE(edgeFadeFlagsFor(vertical(10, std::nullopt), Qt::Vertical).has_value()) << "not measured";
}

TEST(EdgeFadeClamp, PullsALeftOverOffsetIntoTheNewRange)
{
    EXPECT_EQ(clampedScrollOffset(vertical(900, 300)), 300.0);
    EXPECT_EQ(clampedScrollOffset(vertical(-4, 300)), 0.0);
    // An offset only 0.4 px past the end is left alone. No value means there is nothing to
    // correct, and the unmeasured case below gives the same.
    EXPECT_FALSE(clampedScrollOffset(vertical(300.4, 300)).has_value());
    EXPECT_FALSE(clampedScrollOffset(vertical(900, std::nullopt)).has_value());
}

TEST(OverflowHint, ShowsWhileContentRemainsBelow)
{
    // The result has three states: show, hide, or no value, on which the hint stays as it was.
    // With exactly 0.5 px left it is already hidden.
    EXPECT_EQ(overflowHintVisible(vertical(0, 300)), true);
    EXPECT_EQ(overflowHintVisible(vertical(299.6, 300)), false);
    EXPECT_EQ(overflowHintVisible(vertical(0, 0.5)), false);
    EXPECT_EQ(overflowHintVisible(std::nullopt), false);               // nothing attached: hidden
    EXPECT_FALSE(overflowHintVisible(vertical(0, std::nullopt)).has_value()); // unmeasured: unchanged
}

TEST(SafeScrollbarRule, OnlyOneMeasuredPositionWithExtentAboveZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(canPaintScrollbar({vertical(0, 1)}));
    EXPECT_FALSE(canPaintScrollbar({}));
    EXPECT_FALSE(canPaintScrollbar({vertical(0, 500), vertical(0, 500)})) << "a shared controller";
    EXPECT_FALSE(canPaintScrollbar({vertical(0, 0)})) << "content fits";
    // Comparisons with NaN are false, so a check for an extent above zero refuses it, while one
    // that only rejected zero or less would let it through.
    EXPECT_FALSE(canPaintScrollbar({vertical(0, nan)}));
    EXPECT_FALSE(canPaintScrollbar({vertical(0, 500, std::nullopt)})) << "not measured";
    // Two positions give none even when they are equal; neither is picked.
    EXPECT_FALSE(singlePositionOrNull({vertical(0, 1), vertical(0, 1)}).has_value());
}

TEST(ScrollBehaviors, DecorationPerAxis)
{
    const ScrollDecoration none{ScrollbarPolicy::Untouched, false, 0.0, true};
    const ScrollDecoration fadeOnly{ScrollbarPolicy::Untouched, true, 36.0, true};
    const struct {
        const char* name;
        // Held by value as the base type, so whatever a subclass adds is lost in the copy. The
        // decorations have to come from data the base carries.
        ScrollBehavior behavior;
        ScrollDecoration vertical, horizontal;
    } rows[] = {
        {"application", OrvaneScrollBehavior(), {ScrollbarPolicy::Guarded, true, 36.0, true},
         {ScrollbarPolicy::Hidden, false, 0.0, true}},
        {"local with fade", OrvaneLocalScrollbarScrollBehavior(true), fadeOnly, none},
        {"local without fade", OrvaneLocalScrollbarScrollBehavior(false), none, none},
        {"plain", OrvanePlainScrollBehavior(), none, none},
        {"dialogs", OrvanePlainScrollBehavior::forDialogs(), {ScrollbarPolicy::Hidden, false, 0.0, false},
         {ScrollbarPolicy::Hidden, false, 0.0, false}},
    };
    // Both axes are checked for each row because they can differ: the local behaviour with fade,
    // for one, fades vertically only.
    for (const auto& row : rows) {
        EXPECT_EQ(row.behavior.decorationFor(Qt::Vertical), row.vertical) << row.name;
        EXPECT_EQ(row.behavior.decorationFor(Qt::Horizontal), row.horizontal) << row.name;
    }
}

} // namespace
