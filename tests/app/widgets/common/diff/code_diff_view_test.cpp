/*
 * Checks the code diff widgets at each level: the width of the number gutter, single rows, the
 * whole view and the count badge. Helpers build added, removed and context lines, and a view gets
 * them through setOptions(), which some tests call again on the same view to switch a setting.
 * Rows and badges are built directly, while the view tests read rows back, measure heights, click
 * or grab. Each test makes its own widgets, so their order does not matter.
 */
#include "widgets/common/diff/code_diff_count_badge.h"
#include "widgets/common/diff/code_diff_view_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An added line carries no old number, a removed line no new one, and a context line carries both.
// Which side is empty decides the number a row can show.
AiDiffLine add(const QString& text, int newLine)
{
    return {AiDiffLineType::add, text, std::nullopt, newLine};
}

AiDiffLine removed(const QString& text, int oldLine)
{
    return {AiDiffLineType::remove, text, oldLine, std::nullopt};
}

AiDiffLine context(const QString& text, int oldLine, int newLine)
{
    return {AiDiffLineType::context, text, oldLine, newLine};
}

// Fills in only path, lines and palette. Everything else keeps its default, so a test sets the
// option it is about.
CodeDiffViewWidget::Options optionsFor(QList<AiDiffLine> lines)
{
    CodeDiffViewWidget::Options options;
    options.filePath = QStringLiteral("notes.unknownext");
    options.lines = std::move(lines);
    options.palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    return options;
}

} // namespace

TEST(CodeDiffGutter, WidthGrowsWithTheWidestNumberAndIgnoresTheSeparator)
{
    struct Case {
        int number;
        int width;
    };
    // With 11 as the second argument each digit adds 7 to a base of 9: one digit gives 16, two 23,
    // three 30 and four 37.
    for (const Case& c : {Case{9, 16}, Case{42, 23}, Case{512, 30}, Case{1000, 37}}) {
        const QList<AiDiffLine> lines{removed(QStringLiteral("a"), 1), AiDiffLine::hunkSeparator(),
                                      add(QStringLiteral("b"), c.number)};
        EXPECT_EQ(codeDiffLineNumberGutterWidth(lines, 11), c.width) << c.number;
    }
    // A removed line counts by its old number; the separator alone leaves one digit.
    EXPECT_EQ(codeDiffLineNumberGutterWidth({removed(QStringLiteral("x"), 120)}, 11), 30);
    EXPECT_EQ(codeDiffLineNumberGutterWidth({AiDiffLine::hunkSeparator()}, 11), 16);
}

TEST(CodeDiffView, MarksChangedCharactersOnlyOnTheDirectlyNeighbouringPair)
{
    CodeDiffViewWidget view;
    // Two removed lines meet two added ones here, so only "b = 1" and "b = 2" touch. Pairing the
    // block by position instead would match "a = 1" with "b = 2" and mark rows 0 and 3 as well.
    CodeDiffViewWidget::Options options = optionsFor({removed(QStringLiteral("a = 1"), 1),
                                                      removed(QStringLiteral("b = 1"), 2), add(QStringLiteral("b = 2"), 1),
                                                      add(QStringLiteral("c = 2"), 2), removed(QStringLiteral("d = 1"), 3),
                                                      context(QStringLiteral("e"), 4, 3)});
    options.highlight = true;
    view.setOptions(options);
    // The texts differ only in the digit at index 4, and the range ends before 5.
    const QList<IntraLineRange> last{{4, 5}};
    EXPECT_TRUE(view.row(0).inlineRanges().isEmpty());
    EXPECT_EQ(view.row(1).inlineRanges(), last);
    EXPECT_EQ(view.row(2).inlineRanges(), last);
    EXPECT_TRUE(view.row(3).inlineRanges().isEmpty());
    // A removed line followed by context gets nothing.
    EXPECT_TRUE(view.row(4).inlineRanges().isEmpty());

    options.highlight = false;
    view.setOptions(options);
    for (int index = 0; index < view.rowCount(); ++index)
        EXPECT_TRUE(view.row(index).inlineRanges().isEmpty()) << index;
}

TEST(CodeDiffRow, ForcedContextDrawsAnAddedLineAsPlainContext)
{
    const CodeDiffLineRow plain(add(QStringLiteral("x"), 7), {}, false);
    EXPECT_EQ(plain.shownKind(), AiDiffLineType::add);
    EXPECT_EQ(plain.marker(), QStringLiteral("+"));
    // The last argument forces context: the kind and marker change, but the number stays 7, taken
    // from the new side because an added line has no old number.
    const CodeDiffLineRow forced(add(QStringLiteral("x"), 7), {}, true);
    EXPECT_EQ(forced.shownKind(), AiDiffLineType::context);
    EXPECT_EQ(forced.marker(), QStringLiteral(" "));
    EXPECT_EQ(forced.shownNumber(), 7);
    // A removed line shows its old number; context prefers the old one.
    EXPECT_EQ(CodeDiffLineRow(removed(QStringLiteral("y"), 4), {}, false).shownNumber(), 4);
    EXPECT_EQ(CodeDiffLineRow(context(QStringLiteral("z"), 3, 5), {}, false).shownNumber(), 3);
}

TEST(CodeDiffRow, EmptyLinesKeepTheirHeightAndLongLinesWrapInsideTheCodeColumn)
{
    CodeDiffRowStyle style;
    style.palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    CodeDiffLineRow empty(add(QString(), 1), {}, false);
    const double oneLine = empty.layout(400, style);
    EXPECT_GE(oneLine, style.fontSize * style.lineHeight + 2);
    // The 400 characters hold no space, so wrapping at this width has to break inside a word.
    CodeDiffLineRow longLine(add(QString(400, u'x'), 2), {}, false);
    EXPECT_GT(longLine.layout(400, style), oneLine);
    EXPECT_GT(longLine.codeLineCount(), 1);
}

TEST(CodeDiffView, TruncationHintCountsHiddenLinesAndOnlyClicksWithAnAction)
{
    EXPECT_EQ(CodeDiffViewWidget::truncationHintText(1), QStringLiteral("\u00B7\u00B7\u00B7 1 more changed line"));
    EXPECT_EQ(CodeDiffViewWidget::truncationHintText(12), QStringLiteral("\u00B7\u00B7\u00B7 12 more changed lines"));

    CodeDiffViewWidget view;
    CodeDiffViewWidget::Options options = optionsFor({add(QStringLiteral("a"), 1)});
    options.showTruncationHint = true;
    // A count of zero hides the hint even though it is switched on.
    options.hiddenLineCount = 0;
    view.setOptions(options);
    EXPECT_TRUE(view.truncationHintText().isEmpty());

    int expanded = 0;
    options.hiddenLineCount = 3;
    options.onExpand = [&] { ++expanded; };
    view.setOptions(options);
    // The height must come from heightForWidth() at the same width, so that the hint ends at the
    // widget's bottom edge. The click 4 px above that edge then hits it, while the one at y = 4
    // lands on the code row and must not expand.
    view.resize(400, view.heightForWidth(400));
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, view.height() - 4));
    EXPECT_EQ(expanded, 1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 4));
    EXPECT_EQ(expanded, 1);
}

TEST(CodeDiffView, EmptyTakesNoSpaceAndBoundedLazyRowsLayOutOnlyWhatIsShown)
{
    CodeDiffViewWidget empty;
    empty.setOptions(optionsFor({}));
    EXPECT_EQ(empty.heightForWidth(400), 0);

    QList<AiDiffLine> lines;
    for (int n = 1; n <= 1000; ++n)
        lines.append(add(QStringLiteral("line %1").arg(n), n));
    CodeDiffViewWidget lazy;
    CodeDiffViewWidget::Options options = optionsFor(lines);
    // The bound and lazy rows work together: grab() paints the widget without showing it, and only
    // rows near the visible 360 px may be laid out, fewer than 40 of the 1000.
    options.maxHeight = 360;
    options.lazyRows = true;
    lazy.setOptions(options);
    EXPECT_EQ(lazy.gutterWidth(), 37);
    EXPECT_LE(lazy.heightForWidth(400), 360);
    lazy.resize(400, 360);
    (void)lazy.grab();
    EXPECT_GT(lazy.laidOutRowCount(), 0);
    EXPECT_LT(lazy.laidOutRowCount(), 40);

    CodeDiffViewWidget whole;
    // Without a bound or lazy rows the same lines take their full height, and every row is laid
    // out.
    options.maxHeight.reset();
    options.lazyRows = false;
    whole.setOptions(options);
    EXPECT_GT(whole.heightForWidth(400), 360 * 10);
    EXPECT_EQ(whole.laidOutRowCount(), 1000);
}

TEST(CodeDiffCountBadge, ShowsSignedCountsInTheThemeDiffColours)
{
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    const CodeDiffCountBadge added(12, palette, true);
    EXPECT_EQ(added.text(), QStringLiteral("+12"));
    // fromRgba() keeps the alpha of the palette value, which the QColor constructor taking a QRgb
    // would drop.
    EXPECT_EQ(added.textColor(), QColor::fromRgba(palette.diffAddedColor));
    const CodeDiffCountBadge removedBadge(3, palette, false);
    EXPECT_EQ(removedBadge.text(), QStringLiteral("-3"));
    EXPECT_EQ(removedBadge.groundColor(), QColor::fromRgba(palette.diffRemovedBackground));
}
