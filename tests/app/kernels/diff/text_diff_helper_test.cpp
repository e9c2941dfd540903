/*
 * Holds line diffs to exact counts and rows, from texts of a few characters up to files of 140,000
 * lines. Small cases spell out the expected rows in the compact notation of the shared test
 * support, so a failure shows the whole diff. Large cases are generated by formula and checked by
 * totals, by a few chosen rows, or row by row against the edit script of the same lines as ids.
 * The new text comes before the old one in calls and in the text pairs built here.
 */
#include "kernels/diff/text_diff_helper.h"

#include "diff_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using difftest::notation;

namespace {

QString lines(const QStringList& list)
{
    return list.join(u'\n');
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

// "+1 n1", "+2 n2", ...
QStringList added(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("+%1 n%1").arg(i);
    return out;
}

// c1, u1 .. u<gap>, c2 against C1, u1 .. u<gap>, C2: two changes <gap> unchanged lines apart.
std::pair<QString, QString> twoChanges(int gap)
{
    const QStringList middle = numbered(QStringLiteral("u"), gap);
    // The capital letters are the new text and come first, so the pair unpacks in the order in
    // which compute takes its texts.
    return {lines(QStringList{"C1"} + middle + QStringList{"C2"}), lines(QStringList{"c1"} + middle + QStringList{"c2"})};
}

} // namespace

// In compute, the first number is how many unchanged lines to show around a change, and the second
// caps the rows shown, with 0 meaning no cap.
TEST(TextDiffHelper, Cases)
{
    struct Case {
        const char* name;
        // A callable lets one table mix the different entry points, and delays the diff until the
        // loop has set the trace with the case name.
        std::function<TextDiffResult()> run;
        int additions;
        int deletions;
        // Changed lines that the cap left out. Additions and deletions still count the whole diff:
        // 5 and 5 with a cap of 6 leave 4 remaining.
        int remaining;
        int hunks;
        QStringList lines;
    };
    // With 3 lines of context per change, a gap of 6 is covered completely (3 + 3), so the changes
    // join in one hunk. A gap of 7 leaves u4 hidden, which splits them.
    const auto [near, nearOld] = twoChanges(6);
    const auto [far, farOld] = twoChanges(7);
    const QString tenNew = lines(numbered(QStringLiteral("n"), 10));
    // Five replaced lines followed by two shared ones make 10 changed lines at the very top. No
    // context row comes before them, so a cap of 6 is spent on five removals and one addition.
    const QString topNew = lines(numbered(QStringLiteral("n"), 5) + QStringList{"k1", "k2"});
    const QString topOld = lines(numbered(QStringLiteral("o"), 5) + QStringList{"k1", "k2"});

    // Context rows use up the cap as well: compute(1, 2, ...) on one replaced line shows " 2,2 b"
    // and "-3 c", then stops. One of the two changed lines is shown, so 1 remains.
    const Case cases[] = {
        {"two empty texts", [] { return TextDiffHelper::compute(3, 0, QString(), QString()); }, 0, 0, 0, 0, {}},
        {"equal texts", [] { return TextDiffHelper::compute(3, 0, "a\nb", "a\nb"); }, 0, 0, 0, 0, {}},
        {"new file, preview", [] { return TextDiffHelper::computePreview("a\nb\nc", QString()); }, 3, 0, 0, 1,
         {"+1 a", "+2 b", "+3 c"}},
        {"new file of ten lines, preview cap", [&] { return TextDiffHelper::computePreview(tenNew); }, 10, 0, 4, 1,
         added(6)},
        {"new file without cap", [&] { return TextDiffHelper::computeFull(tenNew, ""); }, 10, 0, 0, 1,
         added(10)},
        {"deleted file", [] { return TextDiffHelper::computeFull("", "x\ny"); }, 0, 2, 0, 1, {"-1 x", "-2 y"}},
        {"one line replaced: removal first", [] { return TextDiffHelper::computeFull("y", "x"); }, 1, 1, 0, 1,
         {"-1 x", "+1 y"}},
        {"replaced block: all removals first", [] { return TextDiffHelper::computeFull("c\nd", "a\nb"); }, 2, 2, 0, 1,
         {"-1 a", "-2 b", "+1 c", "+2 d"}},
        {"trailing line feed adds an empty line", [] { return TextDiffHelper::computeFull("a\n", "a"); }, 1, 0, 0, 1,
         {"+2 "}},
        {"carriage return stays in its line", [] { return TextDiffHelper::computeFull("a\nb", "a\r\nb"); }, 1, 1, 0, 1,
         {"-1 a\r", "+1 a"}},
        {"6 unchanged lines between changes: one hunk", [&] { return TextDiffHelper::compute(3, 0, near, nearOld); }, 2, 2, 0, 1,
         {"-1 c1", "+1 C1", " 2,2 u1", " 3,3 u2", " 4,4 u3", " 5,5 u4", " 6,6 u5", " 7,7 u6", "-8 c2", "+8 C2"}},
        {"7 unchanged lines between changes: two hunks", [&] { return TextDiffHelper::compute(3, 0, far, farOld); }, 2, 2, 0, 2,
         {"-1 c1", "+1 C1", " 2,2 u1", " 3,3 u2", " 4,4 u3", "…", " 6,6 u5", " 7,7 u6", " 8,8 u7", "-9 c2", "+9 C2"}},
        {"no context: one unchanged line splits", [] { return TextDiffHelper::compute(0, 0, "A\nx\nB", "a\nx\nb"); }, 2, 2, 0, 2,
         {"-1 a", "+1 A", "…", "-3 b", "+3 B"}},
        {"changes only: no separators", [] { return TextDiffHelper::computeFull("A\nx\nB", "a\nx\nb"); }, 2, 2, 0, 2,
         {"-1 a", "+1 A", "-3 b", "+3 B"}},
        {"full editor: the whole file as one hunk", [] { return TextDiffHelper::computeFullEditor("a\nB\nc\nd\ne\nf\ng\nh\nI", "a\nb\nc\nd\ne\nf\ng\nh\ni"); },
         2, 2, 0, 1,
         {" 1,1 a", "-2 b", "+2 B", " 3,3 c", " 4,4 d", " 5,5 e", " 6,6 f", " 7,7 g", " 8,8 h", "-9 i", "+9 I"}},
        {"full editor of a new file", [] { return TextDiffHelper::computeFullEditor("a\nb"); }, 2, 0, 0, 1, {"+1 a", "+2 b"}},
        {"cap 6 of 10 changes, with context", [&] { return TextDiffHelper::compute(3, 6, topNew, topOld); }, 5, 5, 4, 1,
         {"-1 o1", "-2 o2", "-3 o3", "-4 o4", "-5 o5", "+1 n1"}},
        {"cap 6 of 10 changes, changes only", [&] { return TextDiffHelper::computePreview(topNew, topOld); }, 5, 5, 4, 1,
         {"-1 o1", "-2 o2", "-3 o3", "-4 o4", "-5 o5", "+1 n1"}},
        {"cap counts shown changed lines only", [] { return TextDiffHelper::compute(1, 2, "a\nb\nC\nd", "a\nb\nc\nd"); }, 1, 1, 1, 1,
         {" 2,2 b", "-3 c"}},
        {"negative context counts as none", [] { return TextDiffHelper::compute(-4, 0, "A\nx\nB", "a\nx\nb"); }, 2, 2, 0, 2,
         {"-1 a", "+1 A", "…", "-3 b", "+3 B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextDiffResult result = c.run();
        EXPECT_EQ(result.additions(), c.additions);
        EXPECT_EQ(result.deletions(), c.deletions);
        EXPECT_EQ(result.remainingLineCount(), c.remaining);
        EXPECT_EQ(result.hunkCount(), c.hunks);
        EXPECT_EQ(notation(result.lines()), c.lines);
    }
    // Compares the whole result: equal texts yield the empty result even when context is asked
    // for, since there is no change to put it around.
    EXPECT_EQ(TextDiffHelper::compute(3, 0, "a", "a"), TextDiffResult::empty());
}

// The line types in their documented order: context, add, remove (code that
// stores or sorts by the type relies on it).
TEST(AiDiffLine, TypesAreInTheirDocumentedOrder)
{
    EXPECT_EQ(static_cast<int>(AiDiffLineType::context), 0);
    EXPECT_EQ(static_cast<int>(AiDiffLineType::add), 1);
    EXPECT_EQ(static_cast<int>(AiDiffLineType::remove), 2);
    EXPECT_EQ(AiDiffLine().type, AiDiffLineType::context);
}

TEST(TextDiffHelper, SeparatorIsAContextLineWithoutNumbers)
{
    const auto [far, farOld] = twoChanges(7);
    const TextDiffResult result = TextDiffHelper::compute(3, 0, far, farOld);
    // Row 5 follows from the fixture: rows 0 and 1 replace c1 by C1, rows 2 to 4 are the context
    // u1 to u3, and the separator stands in for u4.
    const AiDiffLine& separator = result.lines().at(5);
    EXPECT_TRUE(separator.isHunkSeparator());
    EXPECT_EQ(separator.type, AiDiffLineType::context);
    EXPECT_EQ(separator.text, QString(QChar(0x2026)));
    EXPECT_FALSE(separator.oldLineNumber.has_value());
    EXPECT_FALSE(separator.newLineNumber.has_value());
}

// Two 50,000-line files: once a table of 2.5 billion cells. Now this runs in a
// moment and in little memory, with the exact counts.
TEST(TextDiffHelper, LargeFilesFinish)
{
    QStringList oldLines;
    QStringList newLines;
    QStringList otherLines;
    for (int i = 0; i < 50000; ++i) {
        oldLines << QStringLiteral("line %1 %2").arg(i).arg(i % 7 == 0 ? QString() : QStringLiteral("}"));
        newLines << (i % 100 == 50 ? QStringLiteral("changed %1").arg(i) : oldLines.last());
        otherLines << QStringLiteral("other %1").arg(i);
    }
    const QString oldText = lines(oldLines);

    const TextDiffResult similar = TextDiffHelper::compute(3, 0, lines(newLines), oldText);
    EXPECT_EQ(similar.additions(), 500);
    EXPECT_EQ(similar.deletions(), 500);
    EXPECT_EQ(similar.hunkCount(), 500);
    // The first hunk opens with three context rows, so its removal and addition are rows 3 and 4.
    // Index 50 is line number 51, and its text ends in "}" because 50 is not a multiple of 7.
    EXPECT_EQ(notation(similar.lines().mid(3, 2)), (QStringList{"-51 line 50 }", "+51 changed 50"}));

    // Nothing in common: every removal comes before every insertion.
    const TextDiffResult unrelated = TextDiffHelper::computeFull(lines(otherLines), oldText);
    EXPECT_EQ(unrelated.additions(), 50000);
    EXPECT_EQ(unrelated.deletions(), 50000);
    EXPECT_EQ(unrelated.hunkCount(), 1);
    // Rows 0 to 49999 are the removals, so these two rows are the last removal and the first
    // addition.
    EXPECT_EQ(unrelated.lines().at(49999).type, AiDiffLineType::remove);
    EXPECT_EQ(unrelated.lines().at(50000).type, AiDiffLineType::add);
}

// Lines of few values, some unique, edited at random: every line shown has the
// text of the line its numbers name, whichever side it comes from, and the
// steps are those of the edit script over the same lines as int ids. The ids
// the diff keeps grow wider as distinct lines come (a byte, two, four), in
// the new text or already in the old one; each width holds the same script.
TEST(TextDiffHelper, EveryShownLineHoldsItsOwnText)
{
    struct Case {
        const char* name;
        int lines;
        int oldUniqueEvery; // every n-th old line is a line of its own
        int newUniqueEvery;
    };
    // Distinct lines are the unique ones plus the shared values in use. 400 lines give 80 + 134 +
    // 4 = 218, and 600 give 120 + 200 + 4 = 324, of which the old text has only 124. At 140,000
    // lines the old text alone has 70,000 unique ones. Changing a line count or a step can move a
    // case to another id width.
    const Case cases[] = {
        {"under 256 distinct lines", 400, 5, 3},
        {"past 256 in the new text", 600, 5, 3},
        {"past 65,536 in the new text", 100000, 2, 4},
        {"past 65,536 in the old text", 140000, 2, 3},
    };
    const QStringList values{"", "}", "    return 0;", "{"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList oldLines;
        QStringList newLines;
        for (int i = 0; i < c.lines; ++i) {
            // With four values, the factor 7 steps through them as 0, 3, 2, 1 and the factor 5
            // below as 0, 1, 2, 3. The two texts thus share lines in differing order, which gives
            // the diff many ties to settle.
            oldLines << (i % c.oldUniqueEvery == 0 ? QStringLiteral("old %1").arg(i) : values[(i * 7) % values.size()]);
            newLines << (i % c.newUniqueEvery == 0 ? QStringLiteral("new %1").arg(i) : values[(i * 5) % values.size()]);
        }
        // The full editor view leaves no line out and adds no separator, so row k can be compared
        // with step k of the script.
        const TextDiffResult result = TextDiffHelper::computeFullEditor(lines(newLines), lines(oldLines));
        ASSERT_GT(result.additions(), 0);
        ASSERT_GT(result.deletions(), 0);
        // One map serves both texts, so a line found in both gets the same id. Ids count up from 0
        // in order of first appearance, old text first.
        QHash<QString, int> idOf;
        const auto idsOf = [&idOf](const QStringList& text) {
            std::vector<int> ids;
            for (const QString& line : text) {
                if (!idOf.contains(line))
                    idOf.insert(line, int(idOf.size()));
                ids.push_back(idOf.value(line));
            }
            return ids;
        };
        const std::vector<int> oldIds = idsOf(oldLines);
        const std::vector<int> newIds = idsOf(newLines);
        const std::vector<DiffOp> ops = diffOps(oldIds, newIds);
        // Must stop the test on a mismatch, because the loop indexes the script by row number.
        ASSERT_EQ(result.lines().size(), qsizetype(ops.size()));
        int context = 0;
        int wrong = 0;
        // Gives up after five wrong rows, so that one early shift does not print a failure for
        // each of many thousand rows.
        for (qsizetype at = 0; at < result.lines().size() && wrong < 5; ++at) {
            const AiDiffLine& line = result.lines().at(at);
            const DiffOp& op = ops[static_cast<std::size_t>(at)];
            const AiDiffLineType type = op.kind == DiffOpKind::insert   ? AiDiffLineType::add
                                        : op.kind == DiffOpKind::remove ? AiDiffLineType::remove
                                                                        : AiDiffLineType::context;
            // Line numbers start at 1, hence the - 1. A context row carries both numbers and must
            // match both texts.
            const bool right = line.type == type
                               && (!line.oldLineNumber || line.text == oldLines.at(*line.oldLineNumber - 1))
                               && (!line.newLineNumber || line.text == newLines.at(*line.newLineNumber - 1));
            EXPECT_TRUE(right) << "line " << at << ": " << notation({line}).join(u' ').toStdString() << ", step "
                               << difftest::kinds({op});
            wrong += !right;
            context += line.type == AiDiffLineType::context;
        }
        // Without a context row, the check of one row against both texts would not have run.
        EXPECT_GT(context, 0);
    }
}
