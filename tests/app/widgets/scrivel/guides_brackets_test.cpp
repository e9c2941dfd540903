// Indent guides, column rulers and bracket boxes of the render box.

#include "render_fixture.h"

#include <QImage>
#include <QPainter>

namespace {

// Dividing a guide's y by this gives a line number, which works while the view is unscrolled and
// lines have the default height.
constexpr double guideRowHeight = ScrivelParagraph::defaultLineHeight;
// The x of text column 0 at horizontal scroll 0; sideways scrolling is subtracted from it.
constexpr double guideTextLeft = CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;

// Lines missing from the map become "x". join() adds no trailing break, so flatLines(3, {{1,
// "f"}}) gives "x\nf\nx", exactly three lines.
QString flatLines(int count, const QMap<int, QString>& special)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << special.value(i, QStringLiteral("x"));
    return lines.join('\n');
}

} // namespace

class GuideFixture : public RenderFixture {
protected:
    void paint()
    {
        // The pixels are never read here. Painting makes the renderer record its guides, rulers
        // and boxes, and the tests read those records through internals().
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // The guides of the last paint as (top line, bottom line) in rows.
    QList<std::pair<double, double>> guideRows()
    {
        QList<std::pair<double, double>> rows;
        for (const auto& guide : internals().lastIndentGuides())
            rows.append({guide.line.y1() / guideRowHeight, guide.line.y2() / guideRowHeight});
        return rows;
    }
};

TEST_F(GuideFixture, GuidesStopBesideAnOpeningLineAndSpanAtLeastOneLine)
{
    // Unindented text: the native core finds no blocks; the fold ranges
    // give the guides.
    struct Case {
        const char* name;
        QString header;
        qint64 start;
        qint64 end;
        std::pair<double, double> rows;
    };
    // Each guide starts one row under its header, so start 10 gives 11. A header that ends in an
    // opener stops the guide at the top of the end line (14); a plain one runs to that line's
    // bottom (15). With start and end both 10 the top and bottom would coincide at 11, so the
    // minimum of one row gives 12.
    const Case cases[] = {
        {"brace header", QStringLiteral("f {"), 10, 14, {11, 14}},
        {"plain header", QStringLiteral("f"), 10, 14, {11, 15}},
        {"one line block", QStringLiteral("f"), 10, 10, {11, 12}},
        {"paren header", QStringLiteral("call("), 4, 8, {5, 8}},
        {"tag header", QStringLiteral("<div>"), 4, 8, {5, 8}},
    };
    for (const Case& c : cases) {
        open(flatLines(30, {{int(c.start), c.header}}));
        renderer->addFoldRange(std::make_shared<FoldRange>(c.start, c.end));
        paint();
        // One guide also means that open() left no fold range of the previous case behind.
        ASSERT_EQ(guideRows().size(), 1) << c.name;
        EXPECT_NEAR(guideRows()[0].first, c.rows.first, 1e-9) << c.name;
        EXPECT_NEAR(guideRows()[0].second, c.rows.second, 1e-9) << c.name;
    }
}

TEST_F(GuideFixture, TheInnermostBlockAroundTheCaretIsStrongAndGuidesUnderTheGutterHide)
{
    // Evenly indented: still no native block (no line is deeper than the
    // one before it).
    open(QStringLiteral("  x\n").repeated(29) + QStringLiteral("  x"));
    renderer->addFoldRange(std::make_shared<FoldRange>(10, 19));
    renderer->addFoldRange(std::make_shared<FoldRange>(11, 13));
    controller->setSelection(TextSelection::collapsed(controller->document().getLineStartOffset(12)));
    paint();
    ASSERT_EQ(internals().lastIndentGuides().size(), 2);
    EXPECT_FALSE(internals().lastIndentGuides()[0].active) << "10-20";
    EXPECT_TRUE(internals().lastIndentGuides()[1].active) << "11-14";
    // Measured with the renderer's own paragraph builder, so the expected x follows whatever font
    // the box uses.
    const double indent = renderer->buildParagraph(QStringLiteral("  "), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
    EXPECT_NEAR(internals().lastIndentGuides()[1].line.x1(), guideTextLeft + indent, 1e-9) << "at the header's indent";

    // Scrolled sideways past the indent, the inner guide is under the gutter.
    horizontalPosition.applyDimensions(viewportWidth, 500);
    // At this offset a guide at the indent lands one pixel left of the gutter's right edge. All
    // headers share the same indent, so both guides vanish.
    horizontalPosition.jumpTo(CodeFieldRenderer::paddingLeft + indent + 1);
    paint();
    ASSERT_EQ(internals().lastIndentGuides().size(), 0) << "both lie left of the text area now";

    // The native core's blocks of indented text.
    open(QStringLiteral("a:\n  b\n  c\nd"));
    paint();
    ASSERT_EQ(guideRows().size(), 1);
    EXPECT_NEAR(guideRows()[0].first, 1, 1e-9);
}

TEST_F(GuideFixture, ARulerSitsAtTheWidthOfItsColumnsAndMovesWithTheText)
{
    open(QStringLiteral("short"));
    renderer->setColumnRulerColumns({80, 0, -3});
    paint();
    const double eighty = renderer->buildParagraph(QString(80, QLatin1Char(' ')), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
    ASSERT_EQ(internals().lastRulerXs(), (QList<double>{guideTextLeft + eighty})) << "columns below 1 draw nothing";
    horizontalPosition.applyDimensions(viewportWidth, 500);
    horizontalPosition.jumpTo(40);
    paint();
    ASSERT_EQ(internals().lastRulerXs().size(), 1);
    EXPECT_NEAR(internals().lastRulerXs()[0], guideTextLeft + eighty - 40, 1e-9);
}

TEST_F(GuideFixture, BracketBoxesMarkThePairBesideTheCaretUnlessTyping)
{
    QStringList text{QStringLiteral("call(")};
    for (int i = 0; i < 80; ++i)
        text << QStringLiteral("  x");
    // Counted from the start of this line, ")" is at 0, "(" at 5 and the final ")" at 6; the "("
    // that matches the first one is at offset 4 of the text.
    text << QStringLiteral(") + f()");
    open(text.join('\n'));
    renderer->setHasFocus(true);
    const qint64 last = controller->document().getLineStartOffset(81).value();

    struct Case {
        const char* name;
        TextSelection selection;
        std::optional<std::pair<qint64, qint64>> pair;
        int boxes;
    };
    // A pair lists the bracket beside the caret first, then its partner. The bracket before the
    // caret is tried first; after the caret only an opening one counts. With a selection the pair
    // is still found, but no box is drawn.
    const Case cases[] = {
        {"between ( and ): the one before wins", TextSelection::collapsed(ScalarOffset(last + 6)), std::pair{last + 5, last + 6}, 2},
        {"before an opening bracket", TextSelection::collapsed(ScalarOffset(last + 5)), std::pair{last + 5, last + 6}, 2},
        {"a closing bracket after the caret", TextSelection::collapsed(ScalarOffset(last)), std::nullopt, 0},
        {"a selection", TextSelection{ScalarOffset(last + 5), ScalarOffset(last + 6)}, std::pair{last + 5, last + 6}, 0},
    };
    verticalPosition.jumpTo(verticalPosition.maxScrollExtent());
    for (const Case& c : cases) {
        controller->setSelection(c.selection);
        EXPECT_EQ(internals().bracketPairAtCursor(), c.pair) << c.name;
        paint();
        EXPECT_EQ(internals().lastBracketBoxes().size(), c.boxes) << c.name;
    }

    // After ")" whose "(" is above the view: one box.
    controller->setSelection(TextSelection::collapsed(ScalarOffset(last + 1)));
    // The partner comes second even though its offset is smaller; the pair is not sorted.
    EXPECT_EQ(internals().bracketPairAtCursor(), (std::pair<qint64, qint64>{last, 4}));
    paint();
    ASSERT_EQ(internals().lastBracketBoxes().size(), 1);
    const QRectF box = internals().lastBracketBoxes()[0];
    EXPECT_NEAR(box.height(), guideRowHeight + 2.5, 1e-9);

    // Typing hides the boxes until 500 ms after the last keystroke.
    controller->replaceRange(ScalarOffset(ScalarOffset(controller->document().length())), ScalarOffset(controller->document().length()), QStringLiteral(";"));
    controller->setSelection(TextSelection::collapsed(ScalarOffset(last + 1)));
    advance(400);
    controller->replaceRange(ScalarOffset(ScalarOffset(controller->document().length())), ScalarOffset(controller->document().length()), QStringLiteral(";"));
    controller->setSelection(TextSelection::collapsed(ScalarOffset(last + 1)));
    // 800 ms after the first keystroke but only 400 ms after the second: the pause still holds
    // because each keystroke restarts it.
    advance(400);
    EXPECT_TRUE(internals().bracketHighlightPaused());
    paint();
    EXPECT_TRUE(internals().lastBracketBoxes().isEmpty());
    advance(100);
    EXPECT_FALSE(internals().bracketHighlightPaused());
    paint();
    EXPECT_EQ(internals().lastBracketBoxes().size(), 1);
}
