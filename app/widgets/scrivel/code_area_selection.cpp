// The layers that show where the user is: search matches, the flash after
// scroll to line, the selection (and its handle rectangles), the input
// method's composition and the carets. Columns are code points in the
// document and UTF-16 units on a paragraph; they are converted before they
// reach the paragraph, so a character above U+FFFF never shifts a box.

#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_decorations.h"

#include "infra/clock/app_clock.h"

#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_animation.h"

#include <QPainter>

#include <algorithm>

namespace {

// Paints the search, flash, selection, composition and caret layers over the lines from firstLine
// to lastLine. Where a layer covers a range, it holds the offsets within the document, splits them
// by line, skips folded lines and asks each line's paragraph for boxes, which textLeftOnScreen and
// lineTopOnScreen bring to the screen. The filled search, selection and caret rectangles are also
// appended to records that the box's Testing class reads, and forgetPaintRecords empties them.
// drawSelection leaves the handle rectangles that selectionHandleContains tests, and
// drawImeComposition leaves the width and caret distance of the composition.
int utf16Column(const QString& lineText, qint64 column)
{
    return int(ScalarOffsets::scalarToUtf16Offset(lineText, std::max<qint64>(0, column)));
}

} // namespace

CodeFieldPainter::CodeFieldPainter(CodeFieldRenderer& box)
    : m_box(box), m_bracketPauseTimer(AppClock::instance().createTimer())
{
}

CodeFieldPainter::~CodeFieldPainter() = default;

void CodeFieldPainter::detach()
{
    m_bracketPauseTimer->stop();
}

// The draw methods only append, so without this call the records would hold the rectangles of
// earlier paints as well.
void CodeFieldPainter::forgetPaintRecords()
{
    m_lastSearchRects.clear();
    m_lastSelectionRects.clear();
    m_lastCaretRects.clear();
    m_lastIndentGuides.clear();
    m_lastRulerXs.clear();
    m_lastBracketBoxes.clear();
}

// The reverse of the pointer's way into the content: gutter and padding are added and the
// horizontal scroll taken off. Were gutter and padding 60 together, an offset of 0 and a scroll of
// 25 would put the text at 35.
double CodeFieldPainter::textLeftOnScreen(QPointF offset) const
{
    return offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - m_box.hScroll();
}

double CodeFieldPainter::lineTopOnScreen(QPointF offset, qint64 line, bool foldsActive)
{
    return offset.y() + m_box.m_layout->getLineYOffset(line, foldsActive) - m_box.scrollY();
}

// Asks for the wrap width when lines wrap and for no limit otherwise. Hit tests and painting both
// come through here, so a click is measured on the same line breaks that are drawn.
ScrivelParagraphPtr CodeFieldPainter::cachedParagraph(qint64 line)
{
    bool built = false;
    return m_box.m_layout->paragraphForLine(line, m_box.m_lineWrap ? m_box.m_wrapWidth : ScrivelParagraph::unbounded, &built);
}

void CodeFieldPainter::drawSearchHighlights(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    ScrivelController& c = *m_box.m_controller;
    const double textLeft = textLeftOnScreen(offset);
    const ScalarOffset documentLength = c.document().end();
    // Each hit is taken as a copy, so the clamping below leaves the controller's list as it was.
    for (SearchHighlight highlight : std::as_const(c.view().searchHighlights())) {
        // Hits found in a longer text are drawn for what is left of them
        // until the search runs again.
        highlight.start = std::clamp(highlight.start, ScalarOffset(0), documentLength);
        // In a document of length 10, a hit from 8 to 14 is drawn from 8 to 10, and one from 12 to
        // 14 shrinks to 10 to 10 and is skipped.
        highlight.end = std::clamp(highlight.end, highlight.start, documentLength);
        if (highlight.start == highlight.end)
            continue;
        const qint64 startLine = c.document().getLineAtOffset(highlight.start);
        const qint64 endLine = c.document().getLineAtOffset(highlight.end);
        if (endLine < firstLine || startLine > lastLine)
            continue;
        const QColor fill = (highlight.isCurrent ? ThemeRole::searchMatchCurrent : ThemeRole::searchMatch).toQColor();
        for (qint64 line = std::max(startLine, firstLine); line <= std::min(endLine, lastLine); ++line) {
            if (foldsActive && m_box.m_layout->isLineFolded(line))
                continue;
            const QString text = c.document().getLineText(line);
            const qint64 length = ScalarOffsets::scalarLength(text);
            const ScalarOffset lineStart = c.document().getLineStartOffset(line);
            const qint64 from = std::clamp<qint64>(line == startLine ? highlight.start - lineStart : 0, 0, length);
            const qint64 to = std::clamp<qint64>(line == endLine ? highlight.end - lineStart : length, 0, length);
            if (from >= to || length == 0)
                continue;
            const auto paragraph = cachedParagraph(line);
            const double lineTop = lineTopOnScreen(offset, line, foldsActive);
            // A range can give several boxes, as when it runs over wrapped rows, and each is
            // filled on its own.
            for (const QRectF& box : paragraph->getBoxesForRange(utf16Column(text, from), utf16Column(text, to))) {
                // The height is the line height and not the box's own, so the fill is equally tall
                // whatever glyphs are in it.
                const QRectF rect(textLeft + box.left(), lineTop + box.top(), box.width(), m_box.m_lineHeight);
                painter.fillRect(rect, fill);
                m_lastSearchRects.append(rect);
            }
        }
    }
}

// Fills the flashed line across the text area with the strength the caret part reports. A line
// that is folded or outside the painted lines returns before the strength is read.
void CodeFieldPainter::drawLineHighlight(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    const std::optional<qint64> flashLine = m_box.m_caret->flashLine();
    if (!flashLine || *flashLine < firstLine || *flashLine > lastLine)
        return;
    if (foldsActive && m_box.m_layout->isLineFolded(*flashLine))
        return;
    const double alpha = m_box.m_caret->lineFlashAlpha();
    // Painting is where the end of the flash is noticed: once the strength has run out, the caret
    // part is told to drop the line.
    if (alpha <= 0) {
        m_box.m_caret->endLineFlash();
        return;
    }
    QColor color = m_box.textColorOr(ThemeRole::lineFlash);
    color.setAlphaF(float(alpha));
    // With wrapping on, the line can have several rows, and the flash covers them all.
    const double height = m_box.m_lineWrap ? m_box.m_layout->getWrappedLineHeight(*flashLine) : m_box.m_lineHeight;
    painter.fillRect(QRectF(textLeftOnScreen(offset), lineTopOnScreen(offset, *flashLine, foldsActive),
                         m_box.textAreaWidth(), height),
        color);
}

// Fills the selection line by line and then places the handles. With documentColorLinesOnly set,
// lines without a colour chip are passed over, while the handles are still updated. A collapsed
// selection draws nothing here; its caret belongs to paintCarets.
void CodeFieldPainter::drawSelection(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive, bool documentColorLinesOnly)
{
    ScrivelController& c = *m_box.m_controller;
    const TextSelection selection = c.selection();
    if (selection.isCollapsed())
        return;
    const QColor fill = QColor::fromRgba(m_box.m_selectionStyle.selectionColor);
    // The start is clamped first and then serves as the lower bound for the end, so the range
    // stays in order even if the text has become shorter.
    const ScalarOffset start = std::clamp(selection.start(), ScalarOffset(0), c.document().end());
    const ScalarOffset end = std::clamp(selection.end(), start, c.document().end());
    const qint64 startLine = c.document().getLineAtOffset(start);
    const qint64 endLine = c.document().getLineAtOffset(end);
    if (endLine < firstLine || startLine > lastLine)
        return;
    const double textLeft = textLeftOnScreen(offset);
    for (qint64 line = std::max(startLine, firstLine); line <= std::min(endLine, lastLine); ++line) {
        if (foldsActive && m_box.m_layout->isLineFolded(line))
            continue;
        // Tested before the paragraph is fetched, so lines without a chip need no chip layout.
        const bool hasChips = !c.language().documentColors().isEmpty()
            && std::any_of(c.language().documentColors().cbegin(), c.language().documentColors().cend(),
                [line](const DocumentColor& color) { return color.line == line; });
        if (documentColorLinesOnly && !hasChips)
            continue;
        const QString text = c.document().getLineText(line);
        const qint64 length = ScalarOffsets::scalarLength(text);
        const ScalarOffset lineStart = c.document().getLineStartOffset(line);
        const qint64 from = std::clamp<qint64>(line == startLine ? start - lineStart : 0, 0, length);
        qint64 to = std::clamp<qint64>(line == endLine ? end - lineStart : length, 0, length);
        if (from >= to && line != endLine)
            to = length;
        const double lineTop = lineTopOnScreen(offset, line, foldsActive);
        if (from < to && length > 0) {
            const auto paragraph = cachedParagraph(line);
            // Colour chips push the text right: a box starts after the chips
            // at or before its left edge and ends after those before its right.
            const QList<ColorChipSlot> chips = hasChips ? m_box.m_decor->colorChipsForLine(line, text, *paragraph) : QList<ColorChipSlot>{};
            // Adds up the widths of the chips before x. With a chip 14 wide at 40, a box from 40
            // to 60 becomes 54 to 74, since the chip stands before its first character. A box from
            // 20 to 40 stays as it is: its right edge does not count a chip that begins there.
            auto chipShift = [&chips](double x, bool inclusive) {
                double shift = 0;
                for (const ColorChipSlot& chip : chips) {
                    if (chip.insertX < x || (inclusive && chip.insertX == x))
                        shift += chip.width;
                }
                return shift;
            };
            for (QRectF box : paragraph->getBoxesForRange(utf16Column(text, from), utf16Column(text, to))) {
                if (!chips.isEmpty())
                    box = QRectF(QPointF(box.left() + chipShift(box.left(), true), box.top()),
                        QPointF(box.right() + chipShift(box.right(), false), box.bottom()));
                const QRectF rect(textLeft + box.left(), lineTop + box.top(), box.width(), m_box.m_lineHeight);
                painter.fillRect(rect, fill);
                m_lastSelectionRects.append(rect);
            }
        } else if (from >= to && line < endLine) {
            // Nothing of the line is selected but its line break is.
            const QRectF rect(textLeft, lineTop, CodeFieldRenderer::selectedLineBreakWidth, m_box.m_lineHeight);
            painter.fillRect(rect, fill);
            m_lastSelectionRects.append(rect);
        }
    }
    // Both handles are placed from the selection's real ends, even when one of them lies outside
    // the painted lines.
    updateSelectionHandleRects(offset, start, end, startLine, endLine, foldsActive);
}

// Sets a square touch area below each end of the selection. Its size follows the line height
// within limits: a line height of 20 gives r = 10 and a side of 24, while 30 is capped at r = 12
// and gives 28.8.
void CodeFieldPainter::updateSelectionHandleRects(
    QPointF offset, ScalarOffset start, ScalarOffset end, qint64 startLine, qint64 endLine, bool foldsActive)
{
    ScrivelController& c = *m_box.m_controller;
    const double r = std::clamp(m_box.m_lineHeight / 2, 6.0, 12.0);
    const double side = 2 * r * 1.2;
    const double fontSize = m_box.m_textStyle.fontSize.value_or(14);
    // Finds the caret place for an offset from the right edge of the text before it. The sign in
    // towards moves the square half a font size to the left for the start and to the right for the
    // end.
    auto square = [&](ScalarOffset at, qint64 line, double towards) {
        const QString text = c.document().getLineText(line);
        double caretX = 0;
        double rowTop = 0;
        const qint64 column = at - c.document().getLineStartOffset(line);
        if (!text.isEmpty()) {
            const int index = utf16Column(text, column);
            // At column 0 there is no text before the caret to measure, so x and the row stay 0.
            if (index >= 1) {
                const QList<QRectF> boxes = m_box.m_caret->paragraphForCaret(line, text)->getBoxesForRange(0, index);
                if (!boxes.isEmpty()) {
                    caretX = boxes.last().right();
                    // The last box lies on the row where the text before the caret ends, so on a
                    // wrapped line the handle hangs below that row and not below the first.
                    rowTop = boxes.last().top();
                }
            }
        }
        // The paragraph's boxes leave out the colour chips, so the room they take before this
        // column is added here.
        caretX += m_box.m_decor->colorBoxOffsetForLine(line, column);
        // The centre lies r below the row's bottom. With the line's top at 100, its first row and
        // a line height of 20, it is at y 130, and the square runs from 118 to 142.
        const QPointF centre(textLeftOnScreen(offset) + caretX + towards * fontSize / 2,
            lineTopOnScreen(offset, line, foldsActive) + rowTop + m_box.m_lineHeight + r);
        return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
    };
    m_startHandleRect = square(start, startLine, -1);
    m_endHandleRect = square(end, endLine, 1);
}

// Draws the text being composed as if it were already in the line: it covers the line from the
// insertion point on, paints the composition underlined and repeats the rest of the line after it.
// The document itself is not changed.
void CodeFieldPainter::drawImeComposition(QPainter& painter, QPointF offset, bool foldsActive)
{
    // Reset before the early returns, so a composition that has ended or is not painted leaves no
    // width or caret distance behind.
    m_imeCompositionCaretDx = 0;
    m_imeCompositionWidth = 0;
    ScrivelController& c = *m_box.m_controller;
    if (!c.view().composition() || c.view().composition()->composingText.isEmpty())
        return;
    ImeComposition composition = *c.view().composition();
    // Works on a copy, whose offset is held within the document in case the text has become
    // shorter since the composition began.
    composition.offset = std::clamp(composition.offset, ScalarOffset(0), c.document().end());
    const qint64 line = c.document().getLineAtOffset(composition.offset);
    if (foldsActive && m_box.m_layout->isLineFolded(line))
        return;
    const double lineTop = lineTopOnScreen(offset, line, foldsActive);
    if (lineTop + m_box.m_lineHeight < offset.y() || lineTop > offset.y() + m_box.viewportHeight())
        return;
    const QString text = c.document().getLineText(line);
    const qint64 length = ScalarOffsets::scalarLength(text);
    const qint64 column = std::clamp<qint64>(composition.offset - c.document().getLineStartOffset(line), 0, length);
    const auto paragraph = m_box.m_caret->paragraphForCaret(line, text);
    double anchorX = 0;
    double rowTop = 0;
    // At column 0 or on an empty line the composition starts at the text's left edge on the first
    // row.
    if (!text.isEmpty() && column > 0) {
        const QList<QRectF> boxes = paragraph->getBoxesForRange(0, utf16Column(text, column));
        if (!boxes.isEmpty()) {
            anchorX = boxes.last().right();
            // A glyph box need not start at the row's top, so the row is taken from the box's
            // middle. With a line height of 20, a box from 22 to 38 has its middle at 30, which is
            // row 1, and the row's top is 20.
            rowTop = std::max(0.0, std::floor(((boxes.last().top() + boxes.last().bottom()) / 2) / m_box.m_lineHeight))
                * m_box.m_lineHeight;
        }
    }
    const double x = textLeftOnScreen(offset) + anchorX;
    const double y = lineTop + rowTop;
    const QColor textColor = m_box.textColorOr(ThemeRole::editorDecorationInk);
    QColor cover = ThemeRole::editorDecorationGround;
    const auto root = m_box.m_theme.find(QStringLiteral("root"));
    // The cover has to match the editor's background to hide the text below it, so the theme's
    // root colour, if set, replaces the default.
    if (root != m_box.m_theme.end() && root->second.backgroundColor)
        cover = *root->second.backgroundColor;

    ScrivelParagraph::Style style = m_box.paragraphStyle();
    style.color = textColor;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QColor underlineColor = textColor;
    underlineColor.setAlpha(150);
    underline.setUnderlineColor(underlineColor);
    const QString composing = composition.composingText;
    const ScrivelParagraph composed(composing, style, ScrivelParagraph::unbounded,
        {QTextLayout::FormatRange{0, int(composing.size()), underline}});
    const double w = composed.maxIntrinsicWidth();
    painter.fillRect(QRectF(x, y, w + 2 + std::max(0.0, paragraph->maxIntrinsicWidth() - anchorX), m_box.m_lineHeight), cover);
    CodeFieldPainter::paintParagraph(painter, composed, QPointF(x, y));
    const int columnUtf16 = utf16Column(text, column);
    // The cover has hidden the rest of the line, so it is painted again to the right of the
    // composition, in the plain text colour.
    if (columnUtf16 < text.size()) {
        ScrivelParagraph::Style plain = m_box.paragraphStyle();
        plain.color = textColor;
        const ScrivelParagraph rest(text.mid(columnUtf16), plain);
        CodeFieldPainter::paintParagraph(painter, rest, QPointF(x + w, y));
    }
    double caretDx = 0;
    // The caret position counts UTF-16 units of the composing text and is held within it. At 0
    // there is no text before the caret, and the distance stays 0.
    const int cursor = std::clamp(composition.caretInComposition, 0, int(composing.size()));
    if (cursor >= 1) {
        const QList<QRectF> boxes = composed.getBoxesForRange(0, cursor);
        if (!boxes.isEmpty())
            caretDx = boxes.last().right();
    }
    m_imeCompositionCaretDx = caretDx;
    m_imeCompositionWidth = w;
    // The caret within the composition shows only with the focus and in the upper half of the
    // blink value, and it is recorded with the other carets.
    if (m_box.m_hasFocus && m_box.m_caretBlink->value() > 0.5) {
        const QRectF caret(x + caretDx, y, CodeFieldRenderer::caretWidth, m_box.m_lineHeight);
        painter.fillRect(caret, QColor::fromRgba(m_box.m_selectionStyle.cursorColor));
        m_lastCaretRects.append(caret);
    }
}

// Draws the main caret and then one for each extra cursor, all in the same colour and width.
// Blinking and focus are not looked at here, so the caller decides whether carets show at all.
void CodeFieldPainter::paintCarets(QPainter& painter, QPointF offset)
{
    ScrivelController& c = *m_box.m_controller;
    const QColor color = QColor::fromRgba(m_box.m_selectionStyle.cursorColor);
    const double textLeft = textLeftOnScreen(offset);
    auto draw = [&](const CaretInfo& caret) {
        // textLeft already has the horizontal scroll taken off, so only the vertical scroll is
        // subtracted here.
        const QRectF rect(textLeft + caret.offset.x(), offset.y() + caret.offset.y() - m_box.scrollY(), CodeFieldRenderer::caretWidth,
                          caret.height);
        painter.fillRect(rect, color);
        m_lastCaretRects.append(rect);
    };
    draw(m_box.m_caret->getCaretInfo());
    const qint64 count = c.document().lineCount();
    const qint64 length = c.document().length();
    for (const MultiCursor& cursor : c.multiCursors()) {
        const qint64 line = std::clamp<qint64>(cursor.line, 0, std::max<qint64>(0, count - 1));
        const qint64 at = std::clamp<qint64>(c.document().getLineStartOffset(line).value() + cursor.character, 0, length);
        draw(m_box.m_caret->getCaretInfoAtOffset(at));
    }
}

// The position must be in the coordinates the selection was painted in. A handle that has not been
// placed contains no point.
bool CodeFieldPainter::selectionHandleContains(QPointF position) const
{
    return (m_startHandleRect && m_startHandleRect->contains(position))
        || (m_endHandleRect && m_endHandleRect->contains(position));
}

// --- The box's side ---

const QMap<qint64, QRectF>& CodeFieldRenderer::Testing::codeActionIconRects() const
{
    return m_renderer.m_painter->codeActionIconRects();
}

bool CodeFieldRenderer::Testing::bracketHighlightPaused() const
{
    return m_renderer.m_painter->bracketHighlightPaused();
}

std::optional<std::pair<qint64, qint64>> CodeFieldRenderer::Testing::bracketPairAtCursor()
{
    return m_renderer.m_painter->getBracketPairAtCursor();
}

// Hands out the painter's own map and not a copy, so a caller that wants to compare two paints has
// to copy the first one.
const QMap<qint64, QColor>& CodeFieldRenderer::Testing::lastLineNumberColors() const
{
    return m_renderer.m_painter->m_lastLineNumberColors;
}

const QMap<qint64, bool>& CodeFieldRenderer::Testing::lastFoldIcons() const
{
    return m_renderer.m_painter->m_lastFoldIcons;
}

// Gives -1 for a line that has no recorded number position.
double CodeFieldRenderer::Testing::lastLineNumberLeft(qint64 line) const
{
    return m_renderer.m_painter->m_lastLineNumberLeft.value(line, -1);
}

// Like the other rectangle and guide lists below, this one is empty after forgetPaintRecords until
// the next paint fills it.
const QList<CodeFieldRenderer::PaintedGuide>& CodeFieldRenderer::Testing::lastIndentGuides() const
{
    return m_renderer.m_painter->m_lastIndentGuides;
}

const QList<double>& CodeFieldRenderer::Testing::lastRulerXs() const
{
    return m_renderer.m_painter->m_lastRulerXs;
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastBracketBoxes() const
{
    return m_renderer.m_painter->m_lastBracketBoxes;
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastSelectionRects() const
{
    return m_renderer.m_painter->m_lastSelectionRects;
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastSearchRects() const
{
    return m_renderer.m_painter->m_lastSearchRects;
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastCaretRects() const
{
    return m_renderer.m_painter->m_lastCaretRects;
}
