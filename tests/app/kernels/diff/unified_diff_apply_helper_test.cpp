/*
 * Checks that an older text can be rebuilt from the present text and a unified diff leading to it.
 * Two tests run tables of hand-written diffs through reconstructBefore. A third draws random pairs
 * of texts, lets TextDiffHelper compare them, renders the result through unifiedDiff and expects
 * the older text back exactly. The tables hold header forms and damaged input that unifiedDiff
 * never writes.
 */
#include "kernels/diff/unified_diff_apply_helper.h"

#include "kernels/diff/text_diff_helper.h"

#include "diff_test_support.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A unified diff of the display lines of TextDiffHelper::compute, hunk by hunk.
QString unifiedDiff(const TextDiffResult& result)
{
    QStringList out{"--- a/file", "+++ b/file"};
    // Starts with one empty hunk, so hunks.last() is valid before any separator has been seen.
    QList<QList<AiDiffLine>> hunks{{}};
    for (const AiDiffLine& line : result.lines()) {
        if (line.isHunkSeparator())
            hunks.append(QList<AiDiffLine>());
        else
            hunks.last().append(line);
    }
    for (const auto& hunk : hunks) {
        // Zero stands for "no numbered line seen yet". A hunk in which no line carries an old
        // number keeps it, so a new file of two lines gets "@@ -0,0 +1,2 @@".
        int oldStart = 0;
        int newStart = 0;
        int oldCount = 0;
        int newCount = 0;
        QStringList body;
        for (const AiDiffLine& line : hunk) {
            if (line.oldLineNumber && oldStart == 0)
                oldStart = *line.oldLineNumber;
            if (line.newLineNumber && newStart == 0)
                newStart = *line.newLineNumber;
            // A context line counts on both sides, an added one only as new, a removed one only as
            // old: three context lines, one removal and two additions give 4 old and 5 new lines.
            oldCount += line.type != AiDiffLineType::add;
            newCount += line.type != AiDiffLineType::remove;
            const char marker = line.type == AiDiffLineType::add ? '+' : line.type == AiDiffLineType::remove ? '-' : ' ';
            body << QChar::fromLatin1(marker) + line.text;
        }
        out << QStringLiteral("@@ -%1,%2 +%3,%4 @@").arg(oldStart).arg(oldCount).arg(newStart).arg(newCount);
        out << body;
    }
    return out.join(u'\n');
}

} // namespace

// Hunks as `git diff -U0` writes them: no context, and a hunk of no new lines
// ("+4,0") numbered by the line after which its lines were removed.
TEST(UnifiedDiffApplyHelper, HunksWithoutContextAsGitWritesThem)
{
    const QString original = "1\n2\n3\n4\n5\n6\n7\n8\n";
    struct Case {
        const char* name;
        QString after;
        QString diff;
    };
    const Case cases[] = {
        {"two lines removed after line 4", "1\n2\n3\n4\n7\n8\n", "@@ -5,2 +4,0 @@\n-5\n-6"},
        {"first line removed", "2\n3\n4\n5\n6\n7\n8\n", "@@ -1 +0,0 @@\n-1"},
        {"last line removed", "1\n2\n3\n4\n5\n6\n7\n", "@@ -8 +7,0 @@\n-8"},
        {"a change, a removal and an addition", "1\nX\n3\n5\n6\n7\n8\nY\n",
         "@@ -2 +2 @@\n-2\n+X\n@@ -4 +3,0 @@\n-4\n@@ -8,0 +8 @@\n+Y"},
        {"an addition at the start", "0\n1\n2\n3\n4\n5\n6\n7\n8\n", "@@ -0,0 +1 @@\n+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnifiedDiffApplyHelper::reconstructBefore(c.after, "--- a/f\n+++ b/f\n" + c.diff), original);
    }
}

TEST(UnifiedDiffApplyHelper, Cases)
{
    struct Case {
        const char* name;
        QString after;
        QString diff;
        // nullopt means the diff could not be applied. That differs from an empty QString, which
        // is a valid result: the file did not exist or was empty before.
        std::optional<QString> before;
    };
    const Case cases[] = {
        {"blank diff", "a", " \n\n  ", std::nullopt},
        {"no hunk header", "a", "--- a\n+++ b\n-x\n+a", std::nullopt},
        {"new file", "a\nb", "@@ -0,0 +1,2 @@\n+a\n+b", QString()},
        {"emptied file: the lines go back before the empty last line", "", "@@ -1,2 +0,0 @@\n-a\n-b", "a\nb\n"},
        {"replaced line, headers and preamble skipped", "1\n2\nY\n4\n5",
         "diff --git a/f b/f\nindex 1..2\n--- a/f\n+++ b/f\n@@ -2,3 +2,3 @@\n 2\n-X\n+Y\n 4\n\\ No newline at end of file",
         "1\n2\nX\n4\n5"},
        {"context is trusted, not compared", "1\n2\nY\n4", "@@ -2,3 +2,3 @@\n two\n-X\n+Y\n four", "1\n2\nX\n4"},
        {"two hunks", "A\n2\n3\n4\n5\n6\n7\n8\nH",
         "@@ -1,2 +1,2 @@\n-a\n+A\n 2\n@@ -7,2 +7,2 @@\n 7\n 8\n-h\n+H", "a\n2\n3\n4\n5\n6\n7\n8\nh"},
        {"empty line inside a hunk is an empty context line", "a\n\nB", "@@ -1,3 +1,3 @@\n a\n\n-b\n+B", "a\n\nb"},
        {"broken header line is skipped", "a\nB", "@@ -1,2 +1,2 @@\n a\n@@ nonsense\n-b\n+B", "a\nb"},
        {"unreadable new start counts as 1", "B", "@@ -1 +99999999999 @@\n-b\n+B", "b"},
        {"removed line starting with two hyphens is skipped", "a\nc", "@@ -1,3 +1,2 @@\n a\n--- b\n c", "a\nc"},
        {"added line outside the text", "a", "@@ -1,1 +5,1 @@\n+x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnifiedDiffApplyHelper::reconstructBefore(c.after, c.diff), c.before);
    }
}

// A unified diff with three lines of context, written from the same two texts,
// takes the new text back to the old one.
TEST(UnifiedDiffApplyHelper, InvertsUnifiedDiffsOfRandomTexts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    for (int round = 0; round < 500; ++round) {
        // Few distinct ids make repeated lines likely, so a hunk put back at the wrong place can't
        // count on unique lines to go unnoticed or be corrected.
        const int alphabet = std::uniform_int_distribution<int>(1, 5)(random);
        const auto oldIds = difftest::randomIds(random, std::uniform_int_distribution<int>(0, 40)(random), alphabet);
        const auto newIds = difftest::mutated(random, oldIds, std::uniform_int_distribution<int>(1, 6)(random), alphabet);
        const QString oldText = difftest::textOf(oldIds);
        const QString newText = difftest::textOf(newIds);
        // The empty text is one empty line, which a diff that empties the
        // file leaves after the old lines.
        if (newText.isEmpty() || newText == oldText)
            continue;
        // The new text is passed before the old one. The diff must still lead from old to new,
        // since the next check undoes it on newText.
        const QString diff = unifiedDiff(TextDiffHelper::compute(3, 0, newText, oldText));
        // A refused diff fails here too, because nullopt never equals an optional that holds a
        // text. The assertion ends the test at the first bad round and prints its diff.
        ASSERT_EQ(UnifiedDiffApplyHelper::reconstructBefore(newText, diff), std::optional<QString>(oldText))
            << "round " << round << "\n" << diff.toStdString();
    }
}
