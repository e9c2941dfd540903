// Folds, bracket partners and indent guides over small nested fixtures.

#include "core_test_support.h"

#include "kernels/text_store/document_analyses.h"
#include "kernels/text_store/editor_core_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Lines 0-8; a string and a character literal hold brackets, so does a comment.
const QString nestedSource = "class A {\n"                   // 0
                        "  void f() {\n"                // 1
                        "    if (x) {\n"                // 2
                        "      g(\"}\", '('); // ) {\n" // 3
                        "    }\n"                       // 4
                        "  }\n"                         // 5
                        "\n"                            // 6
                        "  int y;\n"                    // 7
                        "}\n";                          // 8

// Gives the document offset of the nth occurrence of the needle on a line, counting from 0. The
// rope counts characters and QString counts UTF-16 units; the two can be added here because the
// fixture is plain ASCII.
std::int64_t offsetOf(const RopeBridge& rope, std::uint64_t line, const char* needle, int nth = 0)
{
    const QString text = rope.line(line);
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i)
        at = text.indexOf(QLatin1String(needle), at + 1);
    // A non-fatal check, because the fatal kind returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_GE(at, 0) << needle << " on line " << line;
    return std::int64_t(rope.lineToChar(line)) + at;
}

// Makes the comparison independent of the order in which blocks are returned. The blocks in these
// fixtures start on different lines, so the start line alone fixes the order.
QList<GuideBlock> sorted(QList<GuideBlock> blocks)
{
    std::sort(blocks.begin(), blocks.end(),
        [](const GuideBlock& a, const GuideBlock& b) { return a.startLine < b.startLine; });
    return blocks;
}

TEST(DocumentAnalysesTest, FoldsOfNestedBlocks)
{
    ensureEditorCoreStarted();
    const RopeBridge rope = RopeBridge::create(nestedSource);
    const QList<NativeFoldRange> expected = {{0, 7}, {1, 4}, {2, 3}};
    EXPECT_EQ(foldsComputeAll(rope).result(), expected);

    struct Case {
        const char* name;
        const char* text;
        QList<NativeFoldRange> folds;
    };
    const Case cases[] = {
        {"closing bracket after code keeps its line", "f(a,\n  b,\n  c)\n", {{0, 2}}},
        {"empty block", "{\n}\n", {}},
        {"indentation without brackets", "def f():\n    a\n\n    b\n\nx\n", {{0, 3}}},
        {"unbalanced brackets", "}\n{\n  a\n", {{1, 2}}},
        {"empty document", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldsComputeAll(RopeBridge::create(c.text)).result(), c.folds);
    }
}

TEST(DocumentAnalysesTest, MatchingBracket)
{
    ensureEditorCoreStarted();
    const RopeBridge rope = RopeBridge::create(nestedSource);
    struct Case {
        const char* name;
        std::int64_t offset;
        std::int64_t partner;
    };
    // A result of -1 means there is no partner. Searching for "g(" and adding 1 lands on the
    // call's own bracket rather than the one in the character literal.
    const Case cases[] = {
        {"across the string, the literal and the comment", offsetOf(rope, 0, "{"), offsetOf(rope, 8, "}")},
        {"backwards from the last line", offsetOf(rope, 8, "}"), offsetOf(rope, 0, "{")},
        {"same line", offsetOf(rope, 2, "("), offsetOf(rope, 2, ")")},
        {"past the character literal", offsetOf(rope, 3, "g(") + 1, offsetOf(rope, 3, ")")},
        {"inside a string, alone there", offsetOf(rope, 3, "}"), -1},
        {"inside a comment, alone there", offsetOf(rope, 3, "{"), -1},
        {"not a bracket", offsetOf(rope, 0, "A"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldsFindMatchingBracket(rope, std::int32_t(c.offset)), c.partner);
    }

    // The offsets are f 0, ( 1, a 2, line break 3, [ 4, b 5, ] 6 and ] 7. Only 4 and 6 pair up;
    // the parenthesis is never closed and the last bracket has nothing to close.
    const RopeBridge unbalanced = RopeBridge::create("f(a\n[b]]\n");
    EXPECT_EQ(foldsFindMatchingBracket(unbalanced, 1), -1);
    EXPECT_EQ(foldsFindMatchingBracket(unbalanced, 7), -1);
    EXPECT_EQ(foldsFindMatchingBracket(unbalanced, 4), 6);
    EXPECT_EQ(foldsFindMatchingBracket(RopeBridge::create("\"a\\(b)\""), 3), -1); // escaped
    EXPECT_THROW(foldsFindMatchingBracket(unbalanced, 99), std::out_of_range);
}

TEST(DocumentAnalysesTest, GuidesAroundAViewport)
{
    ensureEditorCoreStarted();
    const RopeBridge rope = RopeBridge::create(nestedSource);
    // Unlike a fold, a guide block ends on the line of the closing bracket, so the class is 0 to 8
    // here and 0 to 7 as a fold. The third value rises with the nesting and the fourth is the
    // indentation in columns.
    const QList<GuideBlock> all = {{0, 8, 0, 0}, {1, 5, 1, 2}, {2, 4, 2, 4}};
    // Line 3 alone: every enclosing block, found above it and ended below it.
    EXPECT_EQ(sorted(guidesComputeViewport(rope, 3, 3, 1)), all);
    EXPECT_EQ(sorted(guidesComputeViewport(rope, 0, 8, 1)), all);
    // Lines 6-7 lie only in the class body.
    EXPECT_EQ(guidesComputeViewport(rope, 6, 7, 1), (QList<GuideBlock>{{0, 8, 0, 0}}));
    EXPECT_TRUE(guidesComputeViewport(rope, 9, 20, 1).isEmpty());

    const RopeBridge tabs = RopeBridge::create("a\n\tb\n\t\tc\n\td\n");
    EXPECT_EQ(sorted(guidesComputeViewport(tabs, 2, 2, 4)), (QList<GuideBlock>{{0, 4, 0, 0}, {1, 3, 1, 4}}));
    EXPECT_EQ(sorted(guidesComputeViewport(tabs, 2, 2, 1)), (QList<GuideBlock>{{0, 4, 0, 0}, {1, 3, 1, 1}}));
}

TEST(DocumentAnalysesTest, GuidesInsideABlockLongerThanTheScan)
{
    ensureEditorCoreStarted();
    const std::uint64_t body = 2 * scrivel_native::guideScanLines + 2000;
    QString text = "{\n";
    for (std::uint64_t i = 0; i < body; ++i)
        text += "  x;\n";
    text += "}\n";
    const RopeBridge rope = RopeBridge::create(text);
    const std::uint64_t middle = body / 2 + 1;
    const QList<GuideBlock> blocks = guidesComputeViewport(rope, middle, middle, 1);
    ASSERT_EQ(blocks.size(), 1);
    // The header is out of reach: the block starts just above the scanned lines,
    // at column 0, and ends where the scan below stopped.
    EXPECT_EQ(blocks[0].startLine, std::int32_t(middle - scrivel_native::guideScanLines - 1));
    EXPECT_EQ(blocks[0].leadingColumns, 0);
    EXPECT_GT(blocks[0].endLine, std::int32_t(middle));
}

} // namespace
