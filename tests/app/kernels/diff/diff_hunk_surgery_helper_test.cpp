#include "kernels/diff/diff_hunk_surgery_helper.h"

#include "kernels/diff/text_diff_helper.h"

#include "diff_test_support.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QList<DiffHunk> hunksOf(const QString& current, const QString& baseline)
{
    return DiffHunkSurgeryHelper::hunksFromLines(TextDiffHelper::computeFullEditor(current, baseline).lines());
}

} // namespace

TEST(DiffHunkSurgeryHelper, TwoSeparatedChanges)
{
    const QString baseline = "a\nb\nc\nd\ne\nf";
    const QString current = "a\nB\nc\nd\ne\nf\ng";
    const QList<DiffHunk> hunks = hunksOf(current, baseline);
    ASSERT_EQ(hunks.size(), 2);
    EXPECT_EQ(hunks[0], (DiffHunk{0, 2, 2, 2, 2, {"b"}, {"B"}}));
    EXPECT_EQ(hunks[1], (DiffHunk{1, 7, 6, 7, 7, {}, {"g"}}));

    // Applied from the second to the first, the baseline becomes the current text.
    EXPECT_EQ(DiffHunkSurgeryHelper::applyHunkToBaseline(
                  DiffHunkSurgeryHelper::applyHunkToBaseline(baseline, hunks[1]), hunks[0]),
              current);
    // Each hunk alone.
    EXPECT_EQ(DiffHunkSurgeryHelper::applyHunkToBaseline(baseline, hunks[0]), "a\nB\nc\nd\ne\nf");
    EXPECT_EQ(DiffHunkSurgeryHelper::removeHunkFromCurrent(current, hunks[0]), "a\nb\nc\nd\ne\nf\ng");
    // Reverting lines added at the end removes exactly them.
    const QString reverted = DiffHunkSurgeryHelper::removeHunkFromCurrent(current, hunks[1]);
    EXPECT_EQ(reverted, "a\nB\nc\nd\ne\nf");
    EXPECT_EQ(reverted.split(u'\n').size(), baseline.split(u'\n').size());
}

TEST(DiffHunkSurgeryHelper, RemovalOnlyHunkAndInvertedRange)
{
    const QList<DiffHunk> hunks = hunksOf("a\nc", "a\nb\nc");
    ASSERT_EQ(hunks.size(), 1);
    EXPECT_EQ(hunks[0], (DiffHunk{0, 2, 2, 2, 1, {"b"}, {}}));
    EXPECT_EQ(DiffHunkSurgeryHelper::removeHunkFromCurrent("a\nc", hunks[0]), "a\nb\nc");
    EXPECT_EQ(DiffHunkSurgeryHelper::applyHunkToBaseline("a\nb\nc", hunks[0]), "a\nc");

    const DiffHunk inverted{0, 4, 1, 3, 1, {"x"}, {"y"}};
    EXPECT_EQ(DiffHunkSurgeryHelper::removeHunkFromCurrent("a\nb", inverted), "a\nb");
    EXPECT_EQ(DiffHunkSurgeryHelper::applyHunkToBaseline("a\nb", inverted), "a\nb");
}

// Applying every hunk to the baseline gives the current text, and reverting
// every hunk of the current text gives the baseline (last hunk first, so
// earlier line numbers stay valid). The lines are never empty here: a text of
// one empty line is the empty text, which has no lines, so a step that passed
// through it would lose that line.
TEST(DiffHunkSurgeryHelper, ApplyingOrRevertingEveryHunkOfRandomTexts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    for (int round = 0; round < 500; ++round) {
        const int alphabet = std::uniform_int_distribution<int>(1, 5)(random);
        const auto oldIds = difftest::randomIds(random, std::uniform_int_distribution<int>(0, 30)(random), alphabet);
        const auto newIds = round % 3 == 0
            ? difftest::randomIds(random, std::uniform_int_distribution<int>(0, 30)(random), alphabet)
            : difftest::mutated(random, oldIds, std::uniform_int_distribution<int>(0, 6)(random), alphabet);
        const QString baseline = difftest::textOf(oldIds, false);
        const QString current = difftest::textOf(newIds, false);
        const QList<DiffHunk> hunks = hunksOf(current, baseline);
        QString applied = baseline;
        QString reverted = current;
        for (auto hunk = hunks.crbegin(); hunk != hunks.crend(); ++hunk) {
            applied = DiffHunkSurgeryHelper::applyHunkToBaseline(applied, *hunk);
            reverted = DiffHunkSurgeryHelper::removeHunkFromCurrent(reverted, *hunk);
        }
        ASSERT_EQ(applied, current) << "round " << round;
        ASSERT_EQ(reverted, baseline) << "round " << round;
        for (qsizetype i = 0; i < hunks.size(); ++i)
            ASSERT_EQ(hunks[i].index, i);
    }
}
