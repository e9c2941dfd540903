/*
 * Runs the selection highlight against real Qt text editors and its painter against an off-screen
 * image. The widget tests change the selection or scroll position, drain the event loop so the
 * deferred measurement runs, and then read the resulting boxes. Without that drain the boxes still
 * describe the earlier state. Geometry is mostly compared between boxes or with font metrics,
 * within small tolerances, so the checks do not depend on one particular font.
 */
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"

#include "support/fake_clock.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

using T = ThemeHelper;

// Columns count from the start of their block, so each end is the block's document position plus
// the column. The first setPosition drops the anchor and the second, with KeepAnchor, stretches
// the selection from it; equal ends leave a bare caret. The cursor is a separate object, so the
// editor sees nothing until setTextCursor. Both blocks must exist, because an invalid block
// reports position 0.
void select(QPlainTextEdit* edit, int fromBlock, int fromColumn, int toBlock, int toColumn)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(edit->document()->findBlockByNumber(fromBlock).position() + fromColumn);
    cursor.setPosition(edit->document()->findBlockByNumber(toBlock).position() + toColumn, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

struct Field {
    Field()
    {
        // The editor has no parent here and the destructor deletes only the highlight, so the
        // editor's lifetime is left to the highlight it is handed to.
        edit = new QPlainTextEdit;
        edit->setPlainText(QStringLiteral("final title = 'Orders';\n"
                                          "final subtitle = 'Every order placed this week';\n"
                                          "final count = 12;\n"
                                          "return Text(title);"));
        highlight = new IdeSelectionHighlight(edit, T::selection);
        highlight->resize(420, 160);
        highlight->show();
        // Lets the showing and the first measurement finish, so that a test starts with no update
        // pending.
        drainEvents();
    }
    ~Field() { delete highlight; }

    QPlainTextEdit* edit;
    IdeSelectionHighlight* highlight;
};

TEST(IdeSelectionHighlight, MeasuresTheSelectionOncePerTurnAndOnlyRebuildsOnChange)
{
    Field field;
    EXPECT_TRUE(field.highlight->boxes().isEmpty()) << "a caret shows nothing";

    QSignalSpy changed(field.highlight, &IdeSelectionHighlight::boxesChanged);
    // "final " is 6 characters and "final count" is 11, so the selection runs from the start of
    // "title" to the end of "count" and touches three lines, hence three boxes.
    select(field.edit, 0, 6, 2, 11);
    // Changing the selection only schedules a measurement; the boxes are rebuilt when the event
    // loop turns.
    EXPECT_TRUE(field.highlight->updatePending());
    drainEvents();
    EXPECT_FALSE(field.highlight->updatePending());
    EXPECT_EQ(changed.count(), 1);

    const QList<TextBox> boxes = field.highlight->boxes();
    ASSERT_EQ(boxes.size(), 3);
    const EdgeRect first = boxes[0].rect;
    const EdgeRect second = boxes[1].rect;
    const EdgeRect third = boxes[2].rect;
    EXPECT_GT(first.left, second.left) << "the first line starts at column 6";
    EXPECT_NEAR(second.left, third.left, 0.5);
    EXPECT_GT(second.right, first.right) << "the middle line is the longest";
    EXPECT_GT(second.right, third.right);
    EXPECT_NEAR(second.top, first.bottom, 1.0);
    EXPECT_NEAR(third.top, second.bottom, 1.0);
    // The checks above make second.right the largest right edge, and third.bottom is the lowest
    // edge, so this one corner shows that no box sticks out to the right or below.
    const QRectF bounds(QPointF(0, 0), QSizeF(field.highlight->size()));
    EXPECT_TRUE(bounds.contains(QPointF(second.right, third.bottom)));

    // A new measure with nothing moved keeps the boxes and signals nothing.
    field.edit->viewport()->resize(field.edit->viewport()->size());
    field.highlight->setColor(T::primary.at(0.3));
    drainEvents();
    EXPECT_EQ(changed.count(), 1);

    // Both ends are the same, which collapses the selection to a caret. Going from three boxes to
    // none is a change, so it brings the second signal.
    select(field.edit, 1, 3, 1, 3);
    drainEvents();
    EXPECT_TRUE(field.highlight->boxes().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

TEST(IdeSelectionHighlight, FollowsTheFieldWhenItScrolls)
{
    Field field;
    QString lines;
    // Sixty lines are far more than 160 px can show, which gives the scroll bar a range to move
    // in.
    for (int i = 0; i < 60; ++i)
        lines += QStringLiteral("line %1 of the sample text\n").arg(i);
    field.edit->setPlainText(lines);
    drainEvents();
    select(field.edit, 2, 0, 3, 10);
    drainEvents();
    ASSERT_EQ(field.highlight->boxes().size(), 2);
    // The two selected lines are neighbours, so the distance between their tops is the line height
    // as laid out.
    const double lineHeight = field.highlight->boxes()[1].rect.top - field.highlight->boxes()[0].rect.top;

    field.edit->verticalScrollBar()->setValue(1);
    drainEvents();
    ASSERT_EQ(field.highlight->boxes().size(), 2);
    const double topAfterOne = field.highlight->boxes()[0].rect.top;
    // A QPlainTextEdit scrolls vertically by lines, not pixels. Value 2 puts block 2 at the top,
    // so both selected blocks are still in view and the first box has moved up by one line height
    // since value 1.
    field.edit->verticalScrollBar()->setValue(2);
    drainEvents();
    ASSERT_EQ(field.highlight->boxes().size(), 2);
    EXPECT_NEAR(field.highlight->boxes()[0].rect.top, topAfterOne - lineHeight, 1.0);
}

TEST(IdeSelectionHighlight, LineEditSelectionIsOneBoxOverTheSelectedText)
{
    auto* edit = new QLineEdit(QStringLiteral("hello world"));
    IdeSelectionHighlight highlight(edit, T::selection);
    highlight.resize(300, 40);
    highlight.show();
    drainEvents();
    // The arguments are start and length: 5 characters from index 6 is "world". The space after
    // "hello" also lies left of the box, so its left edge must exceed the width of "hello" alone.
    edit->setSelection(6, 5);
    drainEvents();
    ASSERT_EQ(highlight.boxes().size(), 1);
    const EdgeRect box = highlight.boxes()[0].rect;
    const QFontMetricsF metrics(edit->font());
    EXPECT_NEAR(box.width(), metrics.horizontalAdvance(QStringLiteral("world")), 2.0);
    EXPECT_GT(box.left, metrics.horizontalAdvance(QStringLiteral("hello")));
    EXPECT_GT(box.height(), 0.0);
}

TEST(IdeSelectionHighlight, FindsTheEditableInsideAContainer)
{
    QWidget holder;
    new QLineEdit(&holder);
    auto* last = new QPlainTextEdit(&holder);
    // With two editables in the container, the later plain-text edit is the expected result. An
    // editable passed in directly is returned itself, and a widget without one gives nullptr.
    EXPECT_EQ(IdeSelectionHighlight::findEditable(&holder), last);
    EXPECT_EQ(IdeSelectionHighlight::findEditable(last), last);
    QWidget empty;
    EXPECT_EQ(IdeSelectionHighlight::findEditable(&empty), nullptr);
}

TEST(IdeSelectionHighlightPainter, FillsTheRoundedShapeInTheGivenColour)
{
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The rectangle holds edges, not a size: left 10, top 10, right 70, bottom 30. With one
        // pixel of padding the fill ends at about x = 71, which is why x = 75 stays transparent.
        IdeSelectionHighlightPainter::paint(&painter, {TextBox{{10, 10, 70, 30}}}, T::primary.toQColor());
        // An empty list must draw nothing; any fill in this second colour over the centre would
        // break the first pixel check below.
        IdeSelectionHighlightPainter::paint(&painter, {}, T::danger.toQColor());
    }
    EXPECT_EQ(image.pixelColor(40, 20), T::primary.toQColor());
    EXPECT_EQ(image.pixelColor(9, 20).alpha(), 255) << "one pixel of padding";
    EXPECT_EQ(image.pixelColor(9, 9).alpha(), 0) << "rounded corner";
    EXPECT_EQ(image.pixelColor(75, 20).alpha(), 0);
}

} // namespace
