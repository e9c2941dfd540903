// The caret layer of the render box: caret reveal and scroll to line, the
// input method's rectangles, gutter colours and the light bulb, selection
// rectangles, and pointer input.

#include "render_fixture.h"

#include "services/scrivel/input_method_event.h"
#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_animation.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Taken from the production constants, so the expected positions below move along when the line
// height or the gutter changes.
constexpr double rowHeight = ScrivelParagraph::defaultLineHeight;
// The x position of column 0 while the horizontal scroll is 0.
constexpr double textLeft = CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;

// A release reports no held buttons, because Qt leaves the button that was just let go out of
// buttons(). Local and global position are the same point, which the go to definition test relies
// on.
QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, at, at, button, buttons, modifiers);
}

} // namespace

class CaretFixture : public RenderFixture {
protected:
    // The image is thrown away. Painting makes the renderer record what it drew (caret, selection
    // and icon rectangles, line number colours), so a test has to paint before it reads those
    // records.
    void paint()
    {
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // Press and release come without any time between them. Two clicks in one test can count as a
    // double click, so tests that want two single clicks advance the clock first.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        renderer->handleEvent(mouse(QEvent::MouseButtonPress, at, button, modifiers));
        renderer->handleEvent(mouse(QEvent::MouseButtonRelease, at, button, modifiers));
    }
    // The box point over a document offset (the middle of its line).
    QPointF pointAt(qint64 offset)
    {
        // The vertical scroll is subtracted but the horizontal one is not, so the point is right
        // only while the text is not scrolled sideways.
        const CaretInfo caret = internals().getCaretInfoAtOffset(offset);
        return QPointF(textLeft + caret.offset.x(), caret.offset.y() - verticalPosition.pixels() + rowHeight / 2);
    }
    // The x position after the first character, so the first line must not be empty. As a width
    // for other columns it holds for text whose characters are equally wide.
    double charWidth() { return internals().getCaretInfoAtOffset(1).offset.x(); }
};

TEST_F(CaretFixture, CaretRevealFollowsTheSelectionExceptWhereItMustNot)
{
    open(numberedLines(300));
    controller->selectAll();
    controller->notifyListeners();
    EXPECT_EQ(verticalPosition.pixels(), 0) << "select all keeps the viewport";

    const qint64 line200 = controller->document().getLineStartOffset(200).value();
    controller->setSelectionImmediately(TextSelection::collapsed(ScalarOffset(line200)));
    EXPECT_EQ(verticalPosition.pixels(), 0) << "setSelectionImmediately does not scroll";
    controller->setSelection(TextSelection::collapsed(ScalarOffset(line200 + 1)));
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 201 * rowHeight - viewportHeight) << "the next change reveals the caret";
    // The popup anchor is taken before the jump, clamped into the viewport.
    EXPECT_DOUBLE_EQ(renderer->notifiers()->caretOffsetNotifier.value().y(), viewportHeight);

    controller->setSelection(TextSelection::collapsed(controller->document().getLineStartOffset(10)));
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 10 * rowHeight) << "a caret above the viewport becomes its top line";

    // A held viewport ignores the caret and a flashing scroll, but not a
    // forced one.
    controller->view().holdViewport(true);
    controller->setSelection(TextSelection::collapsed(controller->document().getLineStartOffset(250)));
    controller->scrollToLine(280);
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 10 * rowHeight);
    // The second argument turns the flash off. This is also the form that gets through a held
    // viewport, so the position changes while no line flashes.
    controller->scrollToLine(280, false);
    EXPECT_NE(verticalPosition.pixels(), 10 * rowHeight);
    EXPECT_FALSE(internals().flashLine().has_value());
    controller->view().holdViewport(false);
    controller->scrollToLine(0);
    EXPECT_EQ(internals().flashLine(), 0) << "the next far scroll flashes its line again";
}

TEST_F(CaretFixture, ScrollToLineJumpsAndFlashesWhenFarElseAnimates300Ms)
{
    open(numberedLines(1000));
    // The distance from the top of the viewport to the top of a centred row. Subtracting it from a
    // line's position puts the middle of the row on the middle of the viewport.
    const double centre = viewportHeight / 2 - rowHeight / 2;

    controller->scrollToLine(500);
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 500 * rowHeight - centre) << "more than a viewport away: a jump";
    ASSERT_EQ(internals().flashLine(), 500);
    EXPECT_NEAR(internals().lineFlashAlpha(), 0.55, 1e-9);

    const double start = verticalPosition.pixels();
    controller->scrollToLine(520);
    const double target = 520 * rowHeight - centre;
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), start) << "near: an animation, nothing moved yet";
    advance(150);
    EXPECT_GT(verticalPosition.pixels(), start);
    EXPECT_LT(verticalPosition.pixels(), target);
    EXPECT_EQ(internals().flashLine(), 500) << "the flash moves only when the animation ends";
    // 150 and 170 make 320 ms, just past the 300 ms of the animation, so the position has to be
    // exactly on the target and not merely near it.
    advance(170);
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), target);
    EXPECT_EQ(internals().flashLine(), 520);

    // The flash fades out over 800 ms and the paint that finds it at 0 ends it.
    advance(820);
    EXPECT_NEAR(internals().lineFlashAlpha(), 0, 1e-9);
    paint();
    EXPECT_FALSE(internals().flashLine().has_value());

    // A line inside a fold: the fold opens and the scroll waits one frame.
    auto fold = std::make_shared<FoldRange>(600, 700);
    fold->isFolded = true;
    internals().foldRanges()[600] = fold;
    internals().markFoldedLinesDirty();
    controller->scrollToLine(650);
    EXPECT_FALSE(fold->isFolded);
    // Opening the fold changes the positions of the lines, so a layout pass comes before the frame
    // in which the delayed scroll runs.
    layout();
    frames.pumpFrames(1);
    EXPECT_DOUBLE_EQ(verticalPosition.pixels(), 650 * rowHeight - centre);
}

TEST_F(CaretFixture, ImeRectanglesAre2PxWideAndFollowTheComposition)
{
    open(QStringLiteral("let x = 1;\nsecond"));
    // Records each report of the caret and composing rectangles. It says that a connection is
    // active so that the renderer has somebody to report to.
    struct Input final : CodeFieldTextInput {
        QList<std::pair<QRectF, QRectF>> sent;
        bool connectionActive() const override { return true; }
        void geometryChanged(QSizeF, QRectF caret, QRectF composing) override { sent.append({caret, composing}); }
    } input;
    QList<std::pair<QRectF, QRectF>>& sent = input.sent;
    renderer->setTextInput(&input);
    controller->setSelection(TextSelection::collapsed(ScalarOffset(4)));
    paint();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_DOUBLE_EQ(sent[0].first.width(), 2);
    EXPECT_DOUBLE_EQ(sent[0].first.height(), rowHeight);
    EXPECT_DOUBLE_EQ(sent[0].first.left(), textLeft + 4 * charWidth());
    // With nothing being composed the composing rectangle is the caret's own.
    EXPECT_EQ(sent[0].second, sent[0].first);
    paint();
    EXPECT_EQ(sent.size(), 1) << "unchanged rectangles are not sent again";

    renderer->setHasFocus(true);
    // Two characters with the input method's cursor after the first. The caret is therefore
    // expected in the middle of the composing rectangle, with 1 px of tolerance.
    const QInputMethodEvent preedit(QStringLiteral("かな"), {{QInputMethodEvent::Cursor, 1, 1}});
    // The event is turned into a delta against the value the platform knows now, and then takes
    // the same way into the document as any other text input.
    controller->updateEditingValueWithDeltas({inputMethodEventDelta(controller->platformEditingValue(), preedit)});
    paint();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_GT(sent[1].second.width(), 2) << "the composing rectangle spans the composing text";
    EXPECT_NEAR(sent[1].first.left(), sent[1].second.left() + sent[1].second.width() / 2, 1)
        << "the caret sits inside the composition, after its first character";
    EXPECT_DOUBLE_EQ(sent[1].first.width(), 2);
    EXPECT_EQ(internals().lastCaretRects().size(), 1) << "only the composition's own caret is drawn";
    // The input object lives on the stack of this test while the renderer belongs to the fixture
    // and lives longer, so the pointer must be taken back before the test returns.
    renderer->setTextInput(nullptr);
}

TEST_F(CaretFixture, ASelectionPastTheTextPaintsAtItsEnd)
{
    // The setter keeps offsets meant for a longer text (a replaced file's);
    // the box reads them as the text's end, in the notification and the paint.
    open(QStringLiteral("let x = 1;\n(second)"));
    renderer->setHasFocus(true);
    const qint64 end = controller->document().length();
    // The text has 19 code points: 10, the line break and 8. The cases are a caret past the end, a
    // selection that starts inside and ends past it, and one that lies wholly past it and runs
    // backwards. In all three the caret is painted at 19.
    const TextSelection pastEnd[] = {TextSelection::collapsed(ScalarOffset(170)), TextSelection{ScalarOffset(3), ScalarOffset(170)}, TextSelection{ScalarOffset(200), ScalarOffset(170)}};
    for (const TextSelection& selection : pastEnd) {
        SCOPED_TRACE(selection.baseOffset);
        // Going back to 0 first makes each of the following selections a real change, whatever the
        // last round left behind.
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        EXPECT_NO_THROW(controller->setSelection(selection));
        ASSERT_EQ(controller->selection(), selection);
        EXPECT_NO_THROW(paint());
        ASSERT_EQ(internals().lastCaretRects().size(), 1);
        EXPECT_DOUBLE_EQ(internals().lastCaretRects().first().left(), pointAt(end).x());
    }
}

TEST_F(CaretFixture, GutterColoursFollowErrorThenWarningThenActiveThenDim)
{
    open(numberedLines(30));
    // Four different colours, so each expected value below points to exactly one rule.
    GutterStyle style;
    style.lineNumberStyle.color = 0xFF808080u;
    style.activeLineNumberColor = 0xFF00FF00u;
    style.errorLineNumberColor = 0xFFFF0000u;
    style.warningLineNumberColor = 0xFFFFA500u;
    renderer->setGutterStyle(style);
    // Builds the nested start and end maps of a language server range. Only the lines are filled
    // in, since the gutter colours whole lines.
    auto diagnostic = [](int severity, int first, int last) {
        LspErrors error;
        error.severity = severity;
        error.range = {{QStringLiteral("start"), QVariantMap{{QStringLiteral("line"), first}}},
            {QStringLiteral("end"), QVariantMap{{QStringLiteral("line"), last}}}};
        return error;
    };
    renderer->updateDiagnostics({diagnostic(2, 3, 3), diagnostic(1, 3, 3), diagnostic(1, 10, 12),
        diagnostic(2, 6, 6), diagnostic(3, 7, 7), diagnostic(4, 8, 8)});
    controller->setSelection(TextSelection{controller->document().getLineStartOffset(5), ScalarOffset(controller->document().getLineStartOffset(8) + 2)});
    paint();
    const auto& colors = internals().lastLineNumberColors();
    const QColor error(0xFFFF0000u), warning(0xFFFFA500u), active(0xFF00FF00u);
    // The plain line number colour with its alpha lowered from FF to 78.
    const QColor dim = QColor::fromRgba(0x78808080u);
    const std::pair<qint64, QColor> expected[] = {{3, error}, {10, error}, {12, error}, {6, warning}, {5, active},
        {7, active}, {8, active}, {4, dim}, {13, dim}};
    for (const auto& [line, color] : expected)
        EXPECT_EQ(colors.value(line), color) << "line " << line;
}

TEST_F(CaretFixture, TheLightBulbSitsInTheGutterOrInTheIndentation)
{
    open(QStringLiteral("top()\n    indented()\nplain"));
    const QVariantList actions{QVariantMap{{QStringLiteral("title"), QStringLiteral("Fix")},
        {QStringLiteral("range"),
            QVariantMap{{QStringLiteral("start"), QVariantMap{{QStringLiteral("line"), 0}, {QStringLiteral("character"), 0}}},
                {QStringLiteral("end"), QVariantMap{{QStringLiteral("line"), 2}, {QStringLiteral("character"), 0}}}}}}};
    renderer->notifiers()->lspActionNotifier.setValue(actions);
    paint();
    EXPECT_TRUE(internals().codeActionIconRects().isEmpty()) << "no language server, no light bulb";

    renderer->setHasLanguageServer(true);
    horizontalPosition.applyDimensions(viewportWidth, 500);
    // Scrolling sideways tells the two places apart: the bulb in the gutter stays at 4, while the
    // one in the indentation moves left by 30 with the text.
    horizontalPosition.jumpTo(30);
    paint();
    ASSERT_EQ(internals().codeActionIconRects().size(), 2) << "a range ending at character 0 spares its end line";
    EXPECT_DOUBLE_EQ(internals().codeActionIconRects()[0].left(), 4);
    EXPECT_DOUBLE_EQ(internals().codeActionIconRects()[1].left(), textLeft - 30 + 4) << "moves with horizontal scroll";
}

TEST_F(CaretFixture, SelectionRectanglesForLineBreaksWrappedRowsAndEmoji)
{
    // From the end of line 4 to the middle of line 6, line 5 empty.
    open(QStringLiteral("0\n1\n2\n3\nfour\n\nsix six\n7"));
    controller->setSelection(TextSelection{ScalarOffset(controller->document().getLineStartOffset(4) + 4), ScalarOffset(controller->document().getLineStartOffset(6) + 3)});
    paint();
    const auto& rects = internals().lastSelectionRects();
    ASSERT_EQ(rects.size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(rects[i].width(), 8);
        EXPECT_DOUBLE_EQ(rects[i].left(), textLeft);
        EXPECT_DOUBLE_EQ(rects[i].top(), (4 + i) * rowHeight);
    }
    EXPECT_DOUBLE_EQ(rects[2].top(), 6 * rowHeight);
    EXPECT_NEAR(rects[2].width(), 3 * charWidth(), 0.5);

    // A line wrapped into rows: one rectangle per row, each a line high.
    QString longLine;
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral("word ");
    open(longLine + QStringLiteral("\nnext"), true);
    advance(200);
    layout();
    // Selects the whole first line, 60 times "word " or 300 code points, and leaves out the line
    // break after it.
    controller->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(ScalarOffsets::scalarLength(longLine))});
    paint();
    ASSERT_TRUE(internals().paragraphCache().value(0));
    const int rows = internals().paragraphCache().value(0)->rowCount();
    // With a single row the loop below would say nothing about wrapping, so the test stops here if
    // the line did not wrap.
    ASSERT_GT(rows, 1);
    ASSERT_EQ(internals().lastSelectionRects().size(), rows);
    for (int row = 0; row < rows; ++row) {
        EXPECT_DOUBLE_EQ(internals().lastSelectionRects()[row].top(), row * rowHeight);
        EXPECT_DOUBLE_EQ(internals().lastSelectionRects()[row].height(), rowHeight);
    }

    // An emoji before the selection: columns are code points, boxes UTF-16.
    open(QStringLiteral("a😀bcd"));
    // The emoji is one code point but two UTF-16 units. Offsets 2 to 4 therefore select "bc"; read
    // as UTF-16 indexes they would begin in the middle of the emoji.
    controller->setSelection(TextSelection{ScalarOffset(2), ScalarOffset(4)});
    paint();
    ASSERT_EQ(internals().lastSelectionRects().size(), 1);
    const QRectF selected = internals().lastSelectionRects()[0];
    EXPECT_NEAR(selected.left(), textLeft + internals().getCaretInfoAtOffset(2).offset.x(), 1e-6);
    EXPECT_NEAR(selected.right(), textLeft + internals().getCaretInfoAtOffset(4).offset.x(), 1e-6);
    EXPECT_NEAR(selected.width(), 2 * charWidth(), 0.5);
}

TEST_F(CaretFixture, DoubleClickNeedsBetween40And600MsAndAtMost10PxVertically)
{
    struct Case {
        int ms;
        double dy;
        bool wordSelected;
    };
    // Both limits belong to the range: 40 and 600 ms still make a double click, 39 and 601 do not.
    // In height 10 px is still accepted and 11 is not.
    for (const Case& c : {Case{39, 0, false}, Case{40, 0, true}, Case{600, 0, true}, Case{601, 0, false},
             Case{100, 10, true}, Case{100, 11, false}}) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms, " << c.dy << " px");
        open(QStringLiteral("alpha beta_gamma delta\n\nline three here"));
        // Offset 8 is inside "beta_gamma". Starting 5 px above the middle of the line puts the
        // second click 5 or 6 px below it for the shifts of 10 and 11.
        const QPointF at = pointAt(8) - QPointF(0, 5);
        click(at);
        advance(c.ms);
        click(at + QPointF(0, c.dy));
        // The expected word runs from 6 to 16, so the underscore counts as part of it.
        const TextSelection selection = controller->selection();
        if (c.wordSelected)
            EXPECT_EQ(selection, (TextSelection{ScalarOffset(6), ScalarOffset(16)}));
        else
            EXPECT_TRUE(selection.isCollapsed());
    }
}

TEST_F(CaretFixture, GlyphSnappingNeverSplitsASurrogatePair)
{
    // Five code points in six UTF-16 units; the emoji lies between offsets 2 and 3, and the end of
    // the line is offset 5.
    open(QStringLiteral("ab😀cd"));
    const double left = internals().getCaretInfoAtOffset(2).offset.x();
    const double right = internals().getCaretInfoAtOffset(3).offset.x();
    ASSERT_GT(right, left);
    for (double fraction : {0.2, 0.5, 0.8}) {
        const QPointF content(left + (right - left) * fraction, rowHeight / 2);
        // With snapping on, each point over the emoji gives the offset in front of it, even at 0.8
        // of its width.
        EXPECT_EQ(internals().getTextOffsetFromPosition(content, true), 2) << fraction;
        // Without snapping either side of the emoji will do, but nothing else.
        const qint64 plain = internals().getTextOffsetFromPosition(content, false);
        EXPECT_TRUE(plain == 2 || plain == 3) << fraction;
    }
    // Right of the line's end: the end of that line.
    EXPECT_EQ(internals().getTextOffsetFromPosition(QPointF(900, rowHeight / 2)), 5);
    // Double-clicking the right half of a word's last letter selects that word.
    open(QStringLiteral("word+next"));
    // Three quarters into the "d" the nearest caret position is already 4, in front of the "+".
    // The word has to be found from the letter under the pointer, or the second click would select
    // the wrong thing.
    const QPointF lastLetter = pointAt(3) + QPointF(charWidth() * 0.75, 0);
    click(lastLetter);
    advance(100);
    click(lastLetter);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(4)}));
}

TEST_F(CaretFixture, GutterClickOnlyTogglesTheFold)
{
    open(numberedLines(40));
    auto fold = std::make_shared<FoldRange>(5, 9);
    internals().foldRanges()[5] = fold;
    // A selection that is not collapsed, so a click that moves the caret or merely collapses the
    // selection would be noticed.
    const TextSelection before{ScalarOffset(3), ScalarOffset(20)};
    controller->setSelection(before);
    const QPointF gutterAt(30, 5 * rowHeight + rowHeight / 2);
    click(gutterAt);
    EXPECT_TRUE(fold->isFolded);
    EXPECT_EQ(controller->selection(), before);
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(7));
    // The records of the last paint are read next, so the changed fold needs a layout and a paint
    // first.
    layout();
    paint();
    EXPECT_TRUE(internals().lastFoldIcons().value(5)) << "a folded chevron on the first line";
    EXPECT_FALSE(internals().lastLineNumberColors().contains(7)) << "hidden lines have no number";

    click(QPointF(30, 2 * rowHeight + rowHeight / 2));
    EXPECT_EQ(controller->selection(), before) << "a line without a fold: nothing moves";

    // With folding off, the gutter is the text area left of the text.
    renderer->setEnableFolding(false);
    click(QPointF(30, 2 * rowHeight + rowHeight / 2));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(controller->document().getLineStartOffset(2).value())));
}

TEST_F(CaretFixture, ContextClickKeepsAnInsideSelectionAndAltClickAddsACaret)
{
    open(QStringLiteral("one two three\nfour five six"));
    const TextSelection selected{ScalarOffset(4), ScalarOffset(13)};
    // Two ways to ask for the context menu: the right button, and the left button with Qt's Meta
    // modifier, which is the Control key on macOS.
    for (auto [button, modifiers] : {std::pair{Qt::RightButton, Qt::KeyboardModifiers()},
             std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::MetaModifier)}}) {
        controller->setSelection(selected);
        // A value no click can produce here, so the point checked below must come from this
        // round's click and not from the one before.
        renderer->notifiers()->contextMenuOffsetNotifier.setValue(QPointF(-1, -1));
        const QPointF inside = pointAt(6);
        click(inside, modifiers, button);
        EXPECT_EQ(controller->selection(), selected);
        EXPECT_EQ(renderer->notifiers()->contextMenuOffsetNotifier.value(), inside);
        // Offset 16 is in "four" on the second line, behind the selection's end at 13.
        click(pointAt(16), modifiers, button);
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(16))) << "outside, the caret moves first";
    }

    controller->setSelection(selected);
    // Longer than the 600 ms limit, so the next click cannot be taken as the second half of a
    // double click.
    advance(1000);
    click(pointAt(18), Qt::AltModifier);
    EXPECT_EQ(controller->selection(), selected);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{MultiCursor{4, 1}}));
    renderer->setHasFocus(true);
    paint();
    EXPECT_EQ(internals().lastCaretRects().size(), 2);

    // A drag of 5 px leaves a caret; from 6 px on it selects.
    advance(1000);
    const QPointF from = pointAt(1);
    renderer->handleEvent(mouse(QEvent::MouseButtonPress, from, Qt::LeftButton));
    // A move event names no button of its own; the held left button is in the buttons argument,
    // which is what makes it a drag.
    renderer->handleEvent(QMouseEvent(QEvent::MouseMove, from + QPointF(5, 0), from, Qt::NoButton, Qt::LeftButton, {}));
    EXPECT_TRUE(controller->selection().isCollapsed());
    renderer->handleEvent(QMouseEvent(QEvent::MouseMove, pointAt(9), from, Qt::NoButton, Qt::LeftButton, {}));
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(1), ScalarOffset(9)}));
    // The notifier is on while the drag holds a selection and goes off with the release.
    EXPECT_TRUE(renderer->notifiers()->selectionActiveNotifier.value());
    renderer->handleEvent(mouse(QEvent::MouseButtonRelease, pointAt(9), Qt::LeftButton));
    EXPECT_FALSE(renderer->notifiers()->selectionActiveNotifier.value());
}

TEST_F(CaretFixture, APrimaryClickOnAWordGoesToItsDefinitionAndLeavesTheCaret)
{
    open(QStringLiteral("final value = compute(x);"));
    QList<std::pair<qint64, QPointF>> calls;
    struct Case {
        qint64 offset;
        Qt::KeyboardModifiers modifiers;
        bool navigates;
    };
    // Qt's Control modifier is the primary one on every platform (Command on
    // macOS, Ctrl elsewhere).
    for (const Case& c : {Case{16, Qt::ControlModifier, true}, Case{6, Qt::ControlModifier, true},
             Case{12, Qt::ControlModifier, false}, Case{16, Qt::ControlModifier | Qt::MetaModifier, false},
             Case{16, Qt::NoModifier, false}}) {
        controller->language().setGoToDefinitionHandler([&calls](ScalarOffset offset, QPointF global) { calls.append({offset.value(), global}); });
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        // An extra caret is added in each round so that the check after a navigation has something
        // to find: going to a definition must remove it.
        controller->addMultiCursor(MultiCursor{.character = 3, .line = 0});
        calls.clear();
        // Three cases click on the same offset 16. The second of waiting keeps them apart as
        // single clicks.
        advance(1000);
        const QPointF at = pointAt(c.offset);
        click(at, c.modifiers);
        if (c.navigates) {
            ASSERT_EQ(calls.size(), 1) << c.offset;
            EXPECT_EQ(calls[0].first, c.offset);
            EXPECT_EQ(calls[0].second, at) << "the press's global position";
            EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(0))) << "the caret stays";
            EXPECT_FALSE(controller->hasMultiCursors());
        } else {
            // No navigation on the "=" at offset 12, none with the second modifier added, and none
            // on a plain click.
            EXPECT_TRUE(calls.isEmpty()) << c.offset << " " << c.modifiers.toInt();
        }
    }
    // Without a handler (no language server yet) the click only places the caret.
    controller->language().setGoToDefinitionHandler(nullptr);
    advance(1000);
    click(pointAt(16), Qt::ControlModifier);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(16)));
}

TEST(PointerSelectHelper, WordRangesFollowTheCharacterClass)
{
    const auto word = ScrivelPointerSelectHelper::isEditorWordCharacter;
    const QString text = QStringLiteral("a_b ==> c  日本語");
    struct Case {
        qint64 offset;
        std::optional<WordRange> range;
    };
    // A word is a run of characters of one class, so "==>" is one too. The offset right behind a
    // run still belongs to it, as 3 does to "a_b" and 14 to the last word. Offset 10 has a space
    // on both sides and 15 is past the end, so both give nothing.
    for (const Case& c : {Case{1, WordRange{0, 3}}, Case{3, WordRange{0, 3}}, Case{5, WordRange{4, 7}},
             Case{10, std::nullopt}, Case{12, WordRange{11, 14}}, Case{14, WordRange{11, 14}}, Case{15, std::nullopt}}) {
        EXPECT_EQ(ScrivelPointerSelectHelper::wordSelectionRange(word, c.offset, text), c.range) << c.offset;
    }
    EXPECT_EQ(ScrivelPointerSelectHelper::wordSelectionRange(word, 0, QStringLiteral(" x")), std::nullopt);
}

TEST_F(CaretFixture, AKeystrokeInTheTypingBufferAndTheBlinkRepaintOneLine)
{
    open(numberedLines(50));
    QList<QRectF> areas;
    int whole = 0;
    // The renderer asks for a repaint in two ways, one line's area or the whole box. The test
    // records both to see which one is used.
    QObject::connect(renderer.get(), &CodeFieldRenderer::paintRectRequested, [&areas](QRectF area) { areas.append(area); });
    QObject::connect(renderer.get(), &CodeFieldRenderer::paintRequested, [&whole] { ++whole; });
    renderer->setHasFocus(true);
    const qint64 at = (controller->document().getLineStartOffset(7) + 2).value();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(at)));
    // Moving the caret may ask for a whole repaint, which is not what is measured here. The areas
    // are not cleared, so the one expected below must be the only one since the signals were
    // connected.
    whole = 0;
    controller->handleInsertion(ScalarOffset(at), QStringLiteral("x"), TextSelection::collapsed(ScalarOffset(at + 1)));
    // The text input announces the typing after its whole report.
    controller->notifyListeners();
    // Should the character not go into the typing buffer, the rest would measure a different path,
    // so the test stops.
    ASSERT_TRUE(controller->document().hasDirtyBuffer());
    EXPECT_EQ(whole, 0);
    ASSERT_EQ(areas.size(), 1);
    EXPECT_DOUBLE_EQ(areas[0].top(), 7 * rowHeight);
    EXPECT_DOUBLE_EQ(areas[0].height(), rowHeight);

    // The blink repaints the caret's line when it turns on or off, not on
    // every tick.
    advance(150);
    areas.clear();
    whole = 0;
    renderer->caretBlinkController()->repeatReverse();
    advance(1000);
    // One second of blinking holds one change to off and one back to on, hence two areas, however
    // many animation ticks ran.
    EXPECT_EQ(areas.size(), 2);
    EXPECT_EQ(whole, 0);
}
