/*
 * Checks which character spans of a changed line get highlighted, first for one pair of lines,
 * then for the filter that drops spans covering too much of a line, then for rows of a displayed
 * diff. Spans are half-open: {8, 9} is the one character at index 8.
 */
#include "kernels/diff/intra_line_diff_helper.h"

#include <gtest/gtest.h>

namespace {

using Ranges = QList<IntraLineRange>;

} // namespace

TEST(IntraLineDiffHelper, RangesForPair)
{
    struct Case {
        const char* name;
        QString oldLine;
        QString newLine;
        Ranges oldRanges;
        Ranges newRanges;
    };
    // A span is what remains between the common prefix and suffix: 8 equal characters before and 1
    // after leave {8, 9}. "abc" against "xby" shares neither end, so the equal "b" does not split
    // the span.
    const Case cases[] = {
        {"one character changed", "abcdefghij", "abcdefghXj", {{8, 9}}, {{8, 9}}},
        {"first and last character differ", "abc", "xby", {}, {}},
        {"9 of 10 changed: not shown", "abcdefghij", "aBCDEFGHIJ", {}, {}},
        {"8 of 10 changed: shown", "abcdefghij", "aBCDEFGHIj", {{1, 9}}, {{1, 9}}},
        {"empty old line", "", "abc", {}, {}},
        {"insertion only: the old side has no span", "abc", "abXc", {}, {{2, 3}}},
        // Prefix and suffix never overlap: "aa" -> "aaa" is an insertion at 2.
        {"repeated characters", "aa", "aaa", {}, {{2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new line is passed first, although the table lists the old one first.
        const IntraLinePairRanges ranges = IntraLineDiffHelper::rangesForPair(c.newLine, c.oldLine);
        EXPECT_EQ(ranges.oldRanges, c.oldRanges);
        EXPECT_EQ(ranges.newRanges, c.newRanges);
    }
}

TEST(IntraLineDiffHelper, VisibleInlineRangesHideNearlyWholeLines)
{
    const QString twenty(20, u'x');
    EXPECT_EQ(IntraLineDiffHelper::visibleInlineRanges(twenty, {{0, 16}}), (Ranges{{0, 16}}));
    EXPECT_EQ(IntraLineDiffHelper::visibleInlineRanges(twenty, {{0, 17}}), Ranges{}); // exactly 85 %
    // Spans are summed: 10 + 7 covers 17 of 20, which reaches the limit.
    EXPECT_EQ(IntraLineDiffHelper::visibleInlineRanges(twenty, {{0, 10}, {12, 19}}), Ranges{});
    EXPECT_EQ(IntraLineDiffHelper::visibleInlineRanges(QString(), {{0, 1}}), Ranges{});
    EXPECT_EQ(IntraLineDiffHelper::visibleInlineRanges(twenty, {}), Ranges{});
}

// Only the last removed line and the first added line of a run are compared.
TEST(IntraLineDiffHelper, PairingOfDisplayLines)
{
    const QList<AiDiffLine> lines = {
        {AiDiffLineType::remove, "abcX", 1, std::nullopt},
        {AiDiffLineType::remove, "abcdY", 2, std::nullopt},
        {AiDiffLineType::add, "abcdZ", std::nullopt, 1},
        {AiDiffLineType::add, "abcdW", std::nullopt, 2},
        {AiDiffLineType::context, "abcdV", 3, 3},
    };
    const Ranges expected[] = {{}, {{4, 5}}, {{4, 5}}, {}, {}};
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(IntraLineDiffHelper::rangesForDisplayLine(lines, i), expected[i]) << "line " << i;
    // An index past the last row gives no spans.
    EXPECT_EQ(IntraLineDiffHelper::rangesForDisplayLine(lines, 9), Ranges{});
}
