// Folding bookkeeping: which lines are hidden, and deleting or copying a
// folded header line together with its hidden block.

#include "controller_fixture.h"

namespace {

using FoldingTest = ControllerFixture;

// Returns a shared pointer so a test can hand a range to the document and later check that it gets
// the same object back. Pass false for a range that is known but hides nothing.
FoldRangePtr folded(qint64 start, qint64 end, bool isFolded = true)
{
    auto range = std::make_shared<FoldRange>(start, end);
    range->isFolded = isFolded;
    return range;
}

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString("l%1").arg(i));
    return lines.join('\n');
}

TEST_F(FoldingTest, HiddenLinesAreFoundByTheSortedStarts)
{
    EXPECT_FALSE(controller->document().getFoldStartForLine(3).has_value());

    // 20-25 folded with a folded child 22-24 (a parent folded over a child
    // that stayed folded), 12-14 known but open.
    controller->document().setFoldings(
        {{20, folded(20, 25)}, {4, folded(4, 9)}, {12, folded(12, 14, false)}, {22, folded(22, 24)}});
    // Open ranges are left out, so 12 is missing. The ends run parallel to the starts and are not
    // sorted themselves: 25 belongs to 20 and 24 to 22.
    EXPECT_EQ(documentInternals().sortedFoldStarts(), (QList<qint64>{4, 20, 22}));
    EXPECT_EQ(documentInternals().sortedFoldEnds(), (QList<qint64>{9, 25, 24}));
    // A header stays visible and the end line is hidden, so 4 has no fold start but 9 does. The
    // innermost fold wins: 23 gives 22, while 25 lies past the child's end at 24 and falls back to
    // the parent at 20.
    const std::pair<qint64, std::optional<qint64>> cases[] = {
        {3, std::nullopt}, {4, std::nullopt}, {5, 4}, {7, 4}, {9, 4}, {10, std::nullopt}, {13, std::nullopt},
        {21, 20}, {23, 22}, {25, 20}, {26, std::nullopt},
    };
    for (const auto& [line, start] : cases) {
        EXPECT_EQ(controller->document().getFoldStartForLine(line), start) << line;
        EXPECT_EQ(controller->document().isLineInFoldedRegion(line), start.has_value()) << line;
    }
    // Unlike the hidden-line lookup, this one also finds open ranges, but by their header line
    // alone: 12 gives the range and 13 gives null.
    EXPECT_EQ(controller->document().getFoldRangeAtCurrentLine(12)->endLine, 14);
    EXPECT_EQ(controller->document().getFoldRangeAtCurrentLine(13), nullptr);

    // The walk stops at a range that ends above the line and starts more
    // than 100000 lines above it.
    controller->document().setFoldings({{0, folded(0, 200000)}, {10, folded(10, 11)}});
    EXPECT_FALSE(controller->document().isLineInFoldedRegion(150000));
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(90000));
}

TEST_F(FoldingTest, ForwardDeleteOnAFoldedHeaderTakesTheWholeBlock)
{
    controller->setText(numberedLines(12));
    controller->document().setFoldings({{4, folded(4, 9)}});
    const qint64 headerStart = controller->document().getLineStartOffset(4).value();
    placeCaret(headerStart + 1);
    // Reset after the caret is placed, so that the count covers the deletion alone: text, caret
    // and fold table must change under a single notification.
    notifications = 0;

    ASSERT_TRUE(internals().tryDeleteFoldedRangeAtCaretLine(ScalarOffset(headerStart + 1), controller->selection()));
    EXPECT_EQ(controller->document().text(), "l0\nl1\nl2\nl3\nl10\nl11");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(headerStart)));
    EXPECT_TRUE(controller->document().foldings().empty());
    EXPECT_TRUE(documentInternals().sortedFoldStarts().isEmpty());
    EXPECT_TRUE(lastChange.linesChanged);
    EXPECT_EQ(notifications, 1);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), numberedLines(12));
    // Undo brings back the caret from before the deletion, one past the header's start, not the
    // place where the deletion left it.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(headerStart + 1)));

    // Not a header: nothing happens.
    EXPECT_FALSE(internals().tryDeleteFoldedRangeAtCaretLine(ScalarOffset(0), controller->selection()));
}

TEST_F(FoldingTest, ASelectionCoveringTheHeaderLineWholeTakesTheFold)
{
    struct Case {
        const char* name;
        qint64 startColumn;
        qint64 endLine;
        qint64 endColumn;
        bool takesFold;
    };
    const Case cases[] = {
        {"the header's text", 0, 4, 2, true},
        {"up to the next line's start", 0, 5, 0, true},
        {"from the header's middle", 1, 4, 2, false},
        {"over two more lines", 0, 6, 0, false},
    };
    // Text and folds are set anew for each case, because the last check deletes the block whenever
    // the fold is taken.
    for (const Case& c : cases) {
        controller->setText(numberedLines(12));
        controller->document().setFoldings({{4, folded(4, 9)}});
        const TextSelection selection{controller->document().getLineStartOffset(4) + c.startColumn,
            controller->document().getLineStartOffset(c.endLine) + c.endColumn};
        const TextSelection expanded = controller->document().selectionExpandedForFoldedHeader(selection);
        if (c.takesFold)
            EXPECT_EQ(expanded, (TextSelection{controller->document().getLineStartOffset(4), controller->document().getLineStartOffset(10)}))
                << c.name;
        else
            EXPECT_EQ(expanded, selection) << c.name;
        EXPECT_EQ(internals().tryDeleteFoldedRangeFromSelection(selection, selection), c.takesFold) << c.name;
    }
}

TEST_F(FoldingTest, AHeaderInsideAFoldedParentIsFoundThroughTheParent)
{
    controller->setText(numberedLines(30));
    auto parent = folded(10, 20);
    auto child = folded(12, 15, false);
    // The child is known only through its parent: it is marked open and has no entry of its own in
    // the fold table.
    parent->addOriginallyFoldedChild(child);
    parent->addOriginallyFoldedChild(std::make_shared<FoldRange>(12, 15)); // equal: not added twice
    ASSERT_EQ(parent->originallyFoldedChildren.size(), 1);
    controller->document().setFoldings({{10, parent}});

    const qint64 start = controller->document().getLineStartOffset(12).value();
    EXPECT_EQ(controller->document().foldedRangeForOffsets(ScalarOffset(start), ScalarOffset(start + 3)), child);
    internals().deleteEntireFold(child, controller->selection());
    EXPECT_TRUE(parent->originallyFoldedChildren.isEmpty());
    EXPECT_EQ(controller->document().getLineText(12), "l16");
}

TEST_F(FoldingTest, TheFoldEndIncludesTheLineBreakUnlessTheDocumentEnds)
{
    controller->setText(numberedLines(6));
    EXPECT_EQ(controller->document().exclusiveFoldEndOffset(FoldRange(1, 3)), controller->document().getLineStartOffset(4));
    EXPECT_EQ(controller->document().exclusiveFoldEndOffset(FoldRange(1, 5)), controller->document().end());
    EXPECT_EQ(FoldRange(3, 8), *folded(3, 8));
    EXPECT_FALSE(FoldRange(3, 8) == FoldRange(3, 9));
}

} // namespace
