/*
 * Checks the rules behind reviewing a changed file in the editor: which rows are shown, where a
 * jump lands, how long the live view lasts and what accepting or rejecting does to the text. The
 * rules are free functions that take their whole state as arguments. Simple ones are checked with
 * literal values, while the hunk tests run a real diff, turn its lines into hunks and pass a hunk
 * on. Accepting moves the baseline towards the current text; rejecting moves the text back towards
 * the baseline.
 */
#include "services/ide/editor_diff_review_rules.h"

#include "kernels/diff/text_diff_helper.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace EditorDiffReviewRules;

namespace {

// Builds an added line, a run of unchanged lines and a removed line, so the run lies between two
// hunks. The added line has no old number and shifts the new ones: unchanged line i is i + 1 in
// the old text and i + 2 in the new.
QList<AiDiffLine> contextThenChange(int unchanged)
{
    QList<AiDiffLine> lines;
    lines.append(AiDiffLine{AiDiffLineType::add, "new", {}, 1});
    for (int i = 0; i < unchanged; ++i)
        lines.append(AiDiffLine{AiDiffLineType::context, QString::number(i), i + 1, i + 2});
    lines.append(AiDiffLine{AiDiffLineType::remove, "old", unchanged + 1, {}});
    return lines;
}

// The keys of changed count from 0, and the text given replaces the whole line: {2, "two"} changes
// the third line.
QString numbered(int count, const QHash<int, QString>& changed = {})
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += changed.value(i, QStringLiteral("line %1").arg(i)) + QLatin1Char('\n');
    return text;
}

} // namespace

TEST(EditorDiffReviewRules, UnchangedRunsFoldAboveEightLines)
{
    const QList<BodyRow> eight = bodyRows(contextThenChange(8), {});
    EXPECT_EQ(eight.size(), 10);
    for (const BodyRow& row : eight)
        EXPECT_EQ(row.kind, BodyRow::Kind::line);

    const QList<BodyRow> nine = bodyRows(contextThenChange(9), {});
    // The run of nine shows three lines at each end and hides 9 - 3 - 3 = 3 behind the expander at
    // index 4. The changed lines take the first and the last row.
    ASSERT_EQ(nine.size(), 1 + 3 + 1 + 3 + 1);
    EXPECT_EQ(nine[4].kind, BodyRow::Kind::expander);
    EXPECT_EQ(nine[4].hiddenLines, 3);
    EXPECT_EQ(nine[4].run, 0);
    EXPECT_EQ(nine[3].line, 3);
    EXPECT_EQ(nine[5].line, 7); // the last three of the run: lines 7, 8, 9
    EXPECT_EQ(nine.last().hunk, 1);
    EXPECT_EQ(expanderText(3), QStringLiteral("3 unchanged lines"));

    // The set holds run numbers as reported by the expander's run field. With run 0 open the rows
    // are 1 + 9 + 1.
    EXPECT_EQ(bodyRows(contextThenChange(9), {0}).size(), 11); // unfolded by the user
}

TEST(EditorDiffReviewRules, JumpsWrapAroundTheHunks)
{
    struct Case {
        int current, step, count, expected;
    };
    // -1 means no hunk is current. Stepping back from there must land on the last hunk, 2, where
    // plain modulo arithmetic would give 1. With no hunks the answer stays -1.
    for (const Case& c : QList<Case>{{-1, +1, 3, 0}, {-1, -1, 3, 2}, {0, -1, 3, 2}, {2, +1, 3, 0}, {1, +1, 3, 2},
                                     {-1, +1, 0, -1}})
        EXPECT_EQ(jumpTarget(c.current, c.step, c.count), c.expected)
            << c.current << " " << c.step << " of " << c.count;
}

TEST(EditorDiffReviewRules, TheLiveWindowLastsFiveSecondsWhileStreaming)
{
    // What remains is 5000 less the time since the start: 5999 - 1000 leaves 1, and at 6000 it is
    // 0. Without streaming it is 0 even though 4000 would be left.
    EXPECT_EQ(liveRemainingMs(1000, 1000, true), 5000);
    EXPECT_EQ(liveRemainingMs(1000, 5999, true), 1);
    EXPECT_EQ(liveRemainingMs(1000, 6000, true), 0);
    EXPECT_EQ(liveRemainingMs(1000, 2000, false), 0);
}

TEST(EditorDiffReviewRules, WhatTheReviewShowsAndWhenItClosesItself)
{
    // The third text is used just when the first two are equal and it isn't empty.
    EXPECT_EQ(reviewNewText("same", "same", "assistant"), "assistant");
    EXPECT_EQ(reviewNewText("same", "same", ""), "same");
    EXPECT_EQ(reviewNewText("edited", "same", "assistant"), "edited");

    EXPECT_TRUE(closesItself(true, false, false));
    EXPECT_FALSE(closesItself(false, false, false));
    EXPECT_FALSE(closesItself(true, true, false));
    EXPECT_FALSE(closesItself(true, false, true));
}

TEST(EditorDiffReviewRules, RejectAsksOnlyAfterTheUsersOwnEdits)
{
    // No question is asked while the text equals either the second or the third argument, as
    // rejecting then loses no typing. With an empty third text, just the baseline can match.
    EXPECT_FALSE(rejectNeedsConfirmation("base", "base", "ai"));
    EXPECT_FALSE(rejectNeedsConfirmation("ai", "base", "ai"));
    EXPECT_TRUE(rejectNeedsConfirmation("ai and mine", "base", "ai"));
    EXPECT_TRUE(rejectNeedsConfirmation("changed", "base", ""));
}

TEST(EditorDiffReviewRules, RejectRemovesOnlyFilesTheTurnCreatedAndNeverWritesTheMarker)
{
    using K = RejectPlan::Kind;
    EXPECT_EQ(rejectPlan(QStringLiteral("before\n"), false), (RejectPlan{K::restore, "before\n"}));
    EXPECT_EQ(rejectPlan(QString(), false), (RejectPlan{K::restore, ""})); // a file that was empty
    EXPECT_EQ(rejectPlan(std::nullopt, false), (RejectPlan{K::keep, ""}));
    EXPECT_EQ(rejectPlan(QStringLiteral("\u0001"), false), (RejectPlan{K::keep, ""}));
    EXPECT_EQ(rejectPlan(QString(), true), (RejectPlan{K::remove, ""}));
}

TEST(EditorDiffReviewRules, AcceptingEveryHunkAcceptsTheFile)
{
    const QString baseline = numbered(30);
    const QString current = numbered(30, {{2, "two"}, {15, "fifteen"}, {27, "twenty-seven"}});
    QString moving = baseline;
    int accepted = 0;
    for (;;) {
        // The diff is made again in every round because each accept changes the baseline, and
        // hunks found before would carry outdated line positions.
        const TextDiffResult diff = TextDiffHelper::computeFullEditor(current, moving);
        const QList<DiffHunk> hunks = DiffHunkSurgeryHelper::hunksFromLines(diff.lines());
        // Stops the test if no difference is left but the loop hasn't ended, and guards first() on
        // an empty list.
        ASSERT_FALSE(hunks.isEmpty());
        const std::optional<QString> next = baselineAfterHunkAccept(moving, current, hunks.first());
        ++accepted;
        // No value means this accept left nothing to review. That happens on the third of the
        // three changed lines.
        if (!next)
            break;
        EXPECT_NE(*next, moving);
        moving = *next;
    }
    EXPECT_EQ(accepted, 3);
}

TEST(EditorDiffReviewRules, RejectingAHunkChangesTheTextOnDiskOrInTheEditor)
{
    const QString baseline = numbered(12);
    const QString current = numbered(12, {{3, "three"}, {9, "nine"}});
    const TextDiffResult diff = TextDiffHelper::computeFullEditor(current, baseline);
    const QList<DiffHunk> hunks = DiffHunkSurgeryHelper::hunksFromLines(diff.lines());
    ASSERT_EQ(hunks.size(), 2);
    EXPECT_EQ(textAfterHunkReject(current, current, hunks[0]), numbered(12, {{9, "nine"}}));
    // The review showed the card's pair, not the file's text: nothing is written.
    EXPECT_EQ(textAfterHunkReject(current, numbered(12, {{3, "mine"}}), hunks[0]), std::nullopt);
}
