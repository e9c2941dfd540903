// Folding in the render box: the server's ranges taken over with their
// folded state, and fold commands: nested folds, the caret, the 160 ms
// motion, the placeholder chip and the band of a folded header.

#include "render_fixture.h"

#include "services/scrivel/fold_motion_helper.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr double foldRowHeight = ScrivelParagraph::defaultLineHeight;

FoldRangePtr foldedRange(qint64 start, qint64 end, bool folded = true)
{
    auto range = std::make_shared<FoldRange>(start, end);
    range->isFolded = folded;
    return range;
}

} // namespace

class FoldFixture : public RenderFixture {
protected:
    void paint()
    {
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    FoldRangePtr at(qint64 line) { return internals().getOrComputeFoldRange(line); }
};

TEST_F(FoldFixture, ServerRangesWinAndAreAdoptedWithTheirFoldedState)
{
    open(numberedLines(60, QStringLiteral("f() {")));
    controller->document().setFoldings({{10, foldedRange(10, 20)}, {40, foldedRange(40, 50)}});
    internals().foldRanges()[10] = controller->document().foldings().at(10);
    internals().foldRanges()[40] = controller->document().foldings().at(40);

    // The server's answer: 10-20 moved to 11-21 (kept folded), 40-50 became
    // 41-45 (too short a match: open), and a new 2-8.
    session().setLspFoldRanges(FoldingMap{{11, foldedRange(11, 21, false)}, {41, foldedRange(41, 45, false)},
        {2, foldedRange(2, 8, false)}});
    controller->notifyListeners();
    EXPECT_EQ(internals().foldRanges().size(), 3u);
    EXPECT_TRUE(at(11)->isFolded);
    EXPECT_FALSE(at(41)->isFolded);
    EXPECT_FALSE(at(2)->isFolded);
    EXPECT_EQ(controller->document().foldings().size(), 1u);
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(15));

    // Lines the server has no range for are computed by the box.
    EXPECT_FALSE(at(30)) << "every line's brace stays open";
    EXPECT_TRUE(internals().foldRanges().count(30));

    // The server's ranges going away empties the table.
    session().setLspFoldRanges(std::nullopt);
    controller->notifyListeners();
    EXPECT_TRUE(internals().foldRanges().empty());
}

TEST_F(FoldFixture, TogglingMovesTheCaretOutAndRestoresNestedFolds)
{
    open(QStringLiteral("a {\n  b {\n    c\n  }\n  d {\n    e\n  }\n}\nz"));
    renderer->setReducedMotion(true);
    const FoldRangePtr outer = at(0);
    const FoldRangePtr first = at(1);
    const FoldRangePtr second = at(4);
    ASSERT_TRUE(outer && first && second);

    // Caret inside the body moves to the end of the header line; on the
    // header it stays.
    controller->setSelection(TextSelection::collapsed(ScalarOffset(controller->document().getLineStartOffset(2) + 3)));
    renderer->toggleFold(LineIndex(1));
    EXPECT_TRUE(first->isFolded);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(controller->document().getLineStartOffset(1).value() + 5)));
    renderer->toggleFold(LineIndex(0));
    EXPECT_TRUE(outer->isFolded);
    EXPECT_FALSE(first->isFolded) << "only the outer fold hides lines now";
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(3)));
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(5));

    renderer->toggleFold(LineIndex(0));
    EXPECT_FALSE(outer->isFolded);
    EXPECT_TRUE(first->isFolded) << "the inner fold comes back";
    EXPECT_FALSE(second->isFolded) << "an inner range that was open stays open";
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(2));
    EXPECT_FALSE(controller->document().isLineInFoldedRegion(5));
    EXPECT_FALSE(internals().foldMotionActive()) << "reduced motion switches at once";
}

TEST_F(FoldFixture, TheMotionRuns160MsAndMovesOnlyTheLinesThatAppear)
{
    open(QStringLiteral("a {\n  b {\n    c\n  }\n  d\n}\nz\nw"));
    const FoldRangePtr outer = at(0);
    at(1);
    renderer->toggleFold(LineIndex(1));
    ASSERT_TRUE(internals().foldMotionActive());
    renderer->toggleFold(LineIndex(0)); // stops the first motion at once
    ASSERT_TRUE(internals().foldMotionActive());
    EXPECT_EQ(internals().foldMotionLines(), (std::vector<qint64>{1, 4, 5})) << "lines 2-3 were hidden already";
    advance(16);
    EXPECT_DOUBLE_EQ(internals().foldMotionRemainder(), 3 * foldRowHeight) << "the first frame starts the clock";
    advance(80);
    const double expected = 3 * foldRowHeight * (1 - ScrivelFoldMotionHelper::easedProgress(0.5));
    EXPECT_NEAR(internals().foldMotionRemainder(), expected, 1e-6);
    EXPECT_NEAR(renderer->getLineYOffset(LineIndex(6), true), foldRowHeight + expected, 1e-6) << "lines below keep the space open";
    layout();
    paint();
    EXPECT_TRUE(internals().lastPaintedLayers().contains(8)) << "the collapsing body is drawn in its window";
    EXPECT_EQ(internals().lastLineNumberColors().keys(), (QList<qint64>{0, 6, 7}));
    advance(80);
    EXPECT_FALSE(internals().foldMotionActive());
    EXPECT_DOUBLE_EQ(renderer->getLineYOffset(LineIndex(6), true), foldRowHeight);

    // Unfolding: only the lines that become visible move.
    renderer->toggleFold(LineIndex(0));
    EXPECT_EQ(internals().foldMotionLines(), (std::vector<qint64>{1, 4, 5}));
    EXPECT_LT(internals().foldMotionRemainder(), 0);
    advance(16 + 64);
    layout();
    paint();
    EXPECT_FALSE(internals().lastPaintedLayers().contains(8));
    advance(200);
    EXPECT_FALSE(internals().foldMotionActive());

    // Wrapping switches at once.
    renderer->setLineWrap(true);
    renderer->toggleFold(LineIndex(0));
    EXPECT_FALSE(internals().foldMotionActive());
    EXPECT_TRUE(outer->isFolded);
}

TEST_F(FoldFixture, TheChipNamesTheEndLineAndTheBandMarksTheHeader)
{
    struct Case {
        const char* end;
        const char* label;
    };
    for (const Case& c : {Case{"}", "{ ... }"}, Case{"  });", "{ ... });"}, Case{"} // closing block", "{ ... }"},
             Case{"", "{ ... }"}}) {
        EXPECT_EQ(ScrivelFoldMotionHelper::placeholderLabel(QString::fromUtf8(c.end)), c.label) << c.end;
    }

    open(QStringLiteral("f() {\n  a\n}\ncase x:\n  b\nz"));
    renderer->setReducedMotion(true);
    at(0);
    at(3);
    renderer->toggleFold(LineIndex(0));
    renderer->toggleFold(LineIndex(3));
    layout();
    paint();
    ASSERT_EQ(internals().lastFoldChips().size(), 2);
    const double textLeft = CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;
    const double braceRight = renderer->buildParagraph(QStringLiteral("f() "), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
    const double colonRight = renderer->buildParagraph(QStringLiteral("case x:"), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
    EXPECT_EQ(internals().lastFoldChips()[0].label, "{ ... }");
    EXPECT_NEAR(internals().lastFoldChips()[0].rect.left(), textLeft + braceRight + 2, 0.01) << "covers the brace";
    EXPECT_EQ(internals().lastFoldChips()[1].label, "{ ... b") << "the end line's own text";
    EXPECT_NEAR(internals().lastFoldChips()[1].rect.left(), textLeft + colonRight + 2, 0.01) << "2 after the colon";
    EXPECT_TRUE(internals().lastPaintedLayers().contains(3)) << "the band under folded headers";
}

TEST_F(FoldFixture, FoldingNearTheEndNeverLeavesTheViewPastIt)
{
    QStringList text{QStringLiteral("f() {")};
    for (int i = 0; i < 200; ++i)
        text << QStringLiteral("  x");
    text << QStringLiteral("}");
    open(text.join('\n'));
    renderer->setReducedMotion(true);
    verticalPosition.jumpTo(verticalPosition.maxScrollExtent());
    at(0);
    renderer->toggleFold(LineIndex(0));
    layout();
    frames.pumpFrames(1);
    EXPECT_LE(verticalPosition.pixels(), verticalPosition.maxScrollExtent());
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 0);
}

TEST_F(FoldFixture, TypingInALineUnfoldsOnlyItsOwnFoldedRange)
{
    open(QStringLiteral("a {\n  b\n}\nc {\n  d\n}\ne"));
    renderer->setReducedMotion(true);
    ASSERT_TRUE(at(0) && at(3));
    renderer->toggleFold(LineIndex(0));
    ASSERT_TRUE(internals().isLineFolded(1));
    const auto typeAtEndOf = [this](qint64 line) {
        const ScalarOffset end(controller->document().getLineStartOffset(line).value()
            + controller->document().getLineText(line).size());
        controller->replaceRange(end, end, QStringLiteral("x"));
        controller->notifyListeners();
    };

    // An open range's header: the folded lines elsewhere stay hidden.
    typeAtEndOf(3);
    EXPECT_FALSE(internals().foldRanges().count(3)) << "the typed line's range is worked out anew";
    EXPECT_TRUE(internals().isLineFolded(1));
    EXPECT_FALSE(internals().isLineFolded(4));

    // The folded header itself: its range goes, and its lines show again.
    typeAtEndOf(0);
    EXPECT_FALSE(internals().isLineFolded(1));
}
