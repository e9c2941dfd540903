// Structural aids of the render box: indent guides (the innermost block
// around the caret drawn stronger), column rulers, and the boxes around the
// bracket next to the caret and its partner, paused while the user types.
// Guide blocks and bracket partners come from the native core.

#include "infra/error/error_text.h"
#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_text_path.h"
#include "widgets/scrivel/code_area_caches.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <chrono>

namespace {

// Draws three kinds of marks over the code and keeps the per-line results they need between
// paints. Guides start from the core's blocks for the visible lines, are topped up from the fold
// table, turned into a start line, end line and x position, and cached by start line. Rulers are
// placed by the measured width of a run of spaces. Bracket boxes go from the caret to an offset
// pair, then to a line and column, then to a rectangle from the laid-out paragraph. Each of the
// three drawing passes first empties its own record of what it drew, so an early return leaves
// that record empty. The caches hold results, not inputs, so they have to be dropped when the text
// or font behind them changes.
QColor guideWithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

// --- The caches ---

void CodeFieldPainter::forgetLineCaches()
{
    m_indentGuideCache.clear();
    m_textMeasureCache.clear();
    m_leadingIndentCache.clear();
    m_bracketMatchCache.clear();
}

// Measured widths are left alone here, because they are keyed by a run of spaces and not by a
// line, so moving lines cannot make them wrong.
void CodeFieldPainter::forgetLinesFrom(qint64 line)
{
    CodeFieldCaches::eraseKeysFrom(m_indentGuideCache, line);
    CodeFieldCaches::eraseKeysFrom(m_leadingIndentCache, line);
}

void CodeFieldPainter::forgetAfterEdit(qint64 firstEdited)
{
    CodeFieldCaches::eraseKeysFrom(m_bracketMatchCache, firstEdited);
    m_textMeasureCache.clear();
}

void CodeFieldPainter::pruneLineCaches(qint64 keepFirst, qint64 keepLast)
{
    CodeFieldCaches::pruneOutside(m_leadingIndentCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    CodeFieldCaches::pruneOutside(m_bracketMatchCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    CodeFieldCaches::pruneOutside(m_indentGuideCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
}

// --- Indent guides ---

bool CodeFieldPainter::shouldShortenGuideToPreviousLine(const QString& text)
{
    // Trailing whitespace is stepped over first, so "if (x) {  " is judged by its brace. A blank
    // line ends at 0, which skips the bracket test and avoids reading position -1.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    if (end > 0) {
        const QChar last = text.at(end - 1);
        if (last == QLatin1Char('{') || last == QLatin1Char('(') || last == QLatin1Char('['))
            return true;
    }
    return ScrivelFoldRanges::extractOpeningTagName(text).has_value();
}

// The width is taken from the line's own leading characters, not from a column count times a fixed
// width. For a tab, two spaces and then code, with leadingColumns 2, the walk stops after the tab
// and one space, and those two characters are laid out and measured. The walk also ends at the
// first character that is neither space nor tab, so a count larger than the real indent does no
// harm.
double CodeFieldPainter::measureLeadingIndentWidth(const QString& text, int leadingColumns) const
{
    if (leadingColumns <= 0 || text.isEmpty())
        return 0;
    // The guides' tab width is 1: a tab counts one column like a space.
    qsizetype walked = 0;
    int columns = 0;
    while (walked < text.size() && columns < leadingColumns) {
        const QChar c = text.at(walked);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        ++columns;
        ++walked;
    }
    if (walked == 0)
        return 0;
    return m_box.buildParagraph(text.left(walked), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
}

void CodeFieldPainter::drawIndentGuides(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive, QColor color)
{
    m_lastIndentGuides.clear();
    if (!m_box.m_enableGuideLines)
        return;
    ScrivelController& c = *m_box.m_controller;
    const qint64 count = c.document().lineCount();
    const qint64 caretLine = c.document().getLineAtOffset(c.selectionInText().extentOffset);
    const qint64 lookbackStart = std::max<qint64>(0, firstLine - CodeFieldRenderer::guideLookbackLines);
    // The header lines of the blocks are nearly always cached: the others
    // are read one by one, from the rope the blocks were computed on.
    const RopeBridge& rope = c.document().nativeText();
    const qint64 ropeLines = qint64(rope.lenLines());
    // Returns a header line from the layout's cache or reads it and hands it back to the layout
    // for later calls. The rope is used only for lines inside the scanned window and below the
    // rope's own line count; other lines go through the document, so the rope is not indexed past
    // its end.
    const auto lineText = [&](qint64 line) {
        if (std::optional<QString> cached = m_box.m_layout->cachedLineText(line))
            return *cached;
        const bool inRope = line >= lookbackStart && line <= lastLine && line < ropeLines;
        const QString text = inRope ? rope.line(std::uint64_t(line)) : c.document().getLineText(line);
        m_box.m_layout->noteLineText(line, text);
        return text;
    };

    const FoldingMap& foldTable = m_box.m_folding->table().table();
    QList<FoldRangePtr> folds;
    // The table is ordered by start line, so lower_bound jumps to the window and the loop can stop
    // at the first key past lastLine. Entries at or beyond the line count and null ranges are
    // passed over.
    for (auto it = foldTable.lower_bound(lookbackStart); it != foldTable.end() && it->first <= lastLine; ++it) {
        if (it->first < count && it->second)
            folds.append(it->second);
    }

    QList<IndentGuide> guides;
    // Here endLine is the line at whose top the guide stops, so that line itself is not crossed.
    // Blocks that do not reach past their start line give no guide.
    const auto addBlock = [&](qint64 startLine, qint64 endLine, int leadingColumns, int indentLevel,
                              const QString& text) {
        if (startLine >= endLine)
            return;
        // A hit is used without comparing its end line or indent with the arguments, so a cached
        // entry must be erased once its block changes. A hit that ends above the viewport is still
        // added and is dropped later by the screen test.
        if (const auto cached = m_indentGuideCache.constFind(startLine); cached != m_indentGuideCache.constEnd()) {
            guides.append(*cached);
            return;
        }
        // A block whose header opens a bracket or a tag stops a line early,
        // beside the closing line rather than through it.
        if (shouldShortenGuideToPreviousLine(text))
            endLine = std::max(endLine - 1, startLine + 1);
        const double guideX = leadingColumns < 1 ? 0 : measureLeadingIndentWidth(text, leadingColumns);
        endLine = std::max(endLine, startLine + 2);
        const IndentGuide guide{endLine, guideX, indentLevel, startLine};
        m_indentGuideCache.insert(startLine, guide);
        // The guide is cached even when it ends above the viewport, but only one that reaches
        // firstLine joins this paint.
        if (guide.endLine >= firstLine)
            guides.append(guide);
    };

    // If the core throws, the error is logged and painting goes on: guides already added stay, and
    // the fold ranges below still supply theirs.
    try {
        const QList<GuideBlock> blocks
            = guidesComputeViewport(c.document().nativeText(), std::uint64_t(firstLine), std::uint64_t(lastLine), 1);
        for (const GuideBlock& block : blocks)
            addBlock(block.startLine, block.endLine, block.leadingColumns, block.indentLevel, lineText(block.startLine));
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error computing indent guides: ") + ErrorText::of(error);
    }
    // Folds only fill gaps: a range whose start line already has a guide is skipped, so one header
    // does not get two overlapping lines.
    for (const FoldRangePtr& range : std::as_const(folds)) {
        const bool covered = std::any_of(guides.cbegin(), guides.cend(),
            [&](const IndentGuide& guide) { return guide.startLine == range->startLine; });
        if (covered)
            continue;
        const QString text = lineText(range->startLine);
        const int leading = measureLeadingIndentColumns(text);
        auto level = m_leadingIndentCache.constFind(range->startLine);
        if (level == m_leadingIndentCache.constEnd())
            level = m_leadingIndentCache.insert(range->startLine, leading);
        addBlock(range->startLine, range->endLine + 1, leading, *level, text);
    }

    // This points into the guides list and is compared by address when drawing, so the list must
    // not be changed or copied between here and the end of the drawing loop.
    const IndentGuide* active = nullptr;
    qint64 bestSpan = 999999;
    for (const IndentGuide& guide : std::as_const(guides)) {
        const qint64 span = guide.endLine - guide.startLine;
        if (guide.startLine <= caretLine && caretLine < guide.endLine && span < bestSpan) {
            bestSpan = span;
            active = &guide;
        }
    }

    const double viewport = m_box.viewportHeight();
    // Multiplying by the line height is right only while every line is one row high and none is
    // hidden. With wrapping or active folds the position has to come from the layout.
    const bool measured = m_box.m_lineWrap || foldsActive;
    painter.save();
    for (const IndentGuide& guide : std::as_const(guides)) {
        const bool strong = &guide == active;
        const double top = measured ? m_box.m_layout->getLineYOffset(guide.startLine + 1, foldsActive) : double(guide.startLine + 1) * m_box.m_lineHeight;
        const double bottom = measured ? m_box.m_layout->getLineYOffset(guide.endLine, foldsActive) : double(guide.endLine) * m_box.m_lineHeight;
        const double screenTop = offset.y() + top - m_box.scrollY();
        const double screenBottom = offset.y() + bottom - m_box.scrollY();
        if (screenBottom < 0 || screenTop > viewport)
            continue;
        const double x = offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft + guide.guideX - m_box.hScroll();
        // A guide scrolled left under the gutter or past the right edge of the box is left out,
        // and so is missing from the record too.
        if (x < offset.x() + CodeFieldRenderer::gutterColumnWidth || x > offset.x() + m_box.m_size.width())
            continue;
        const QLineF line(x, std::clamp(screenTop, 0.0, viewport), x, std::clamp(screenBottom, 0.0, viewport));
        painter.setPen(QPen(strong ? color : guideWithAlpha(color, 100), strong ? 1.0 : 0.5));
        painter.drawLine(line);
        m_lastIndentGuides.append({line, strong});
    }
    painter.restore();
}

// --- Column rulers ---

double CodeFieldPainter::measureTextColumnWidth(int columns) const
{
    if (columns < 1)
        return 0;
    return m_box.buildParagraph(QString(columns, QLatin1Char(' ')), ScrivelParagraph::unbounded)->maxIntrinsicWidth();
}

void CodeFieldPainter::drawColumnRulers(QPainter& painter, QPointF offset, QColor color)
{
    m_lastRulerXs.clear();
    if (m_box.m_columnRulerColumns.isEmpty())
        return;
    const double left = offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;
    const double right = offset.x() + m_box.m_size.width();
    painter.save();
    painter.setPen(QPen(guideWithAlpha(color, 90), 1.0));
    for (int column : std::as_const(m_box.m_columnRulerColumns)) {
        if (column < 1)
            continue;
        // The width of the columns changes only with the font.
        const QString columns(column, QLatin1Char(' '));
        auto width = m_textMeasureCache.constFind(columns);
        if (width == m_textMeasureCache.constEnd())
            width = m_textMeasureCache.insert(columns, measureTextColumnWidth(column));
        const double x = left + *width - m_box.hScroll();
        // The test is against the left edge of the text, not of the gutter, so a ruler scrolled
        // out disappears before it reaches the numbers. With a column width of 640 and a
        // horizontal scroll of 100, it stands 540 to the right of that edge.
        if (x < left || x > right)
            continue;
        painter.drawLine(QLineF(x, offset.y(), x, offset.y() + m_box.m_size.height()));
        m_lastRulerXs.append(x);
    }
    painter.restore();
}

// --- Bracket boxes ---

void CodeFieldPainter::pauseBracketHighlightDuringTyping()
{
    // The flag alone hides the boxes, since both the pair lookup and the drawing test it. When the
    // timer fires, the flag is cleared and a repaint requested; without that request the boxes
    // would stay away until something else caused a paint.
    m_bracketHighlightPaused = true;
    m_bracketPauseTimer->start(std::chrono::milliseconds(CodeFieldRenderer::bracketPauseMs), false, [this] {
        m_bracketHighlightPaused = false;
        m_box.markNeedsPaint();
    });
}

// A stored -1 means that a search was made and found no partner, so an unmatched bracket is not
// searched for again on each paint. Offsets outside the document are stored the same way without
// asking the core.
std::optional<qint64> CodeFieldPainter::findMatchingBracket(qint64 offset)
{
    if (const auto cached = m_bracketMatchCache.constFind(offset); cached != m_bracketMatchCache.constEnd())
        return *cached < 0 ? std::nullopt : std::optional<qint64>(*cached);
    qint64 partner = -1;
    if (offset >= 0 && offset < m_box.m_controller->document().length()) {
        try {
            partner = foldsFindMatchingBracket(m_box.m_controller->document().nativeText(), std::int32_t(offset));
        } catch (const std::exception& error) {
            qCDebug(lcEditor).noquote() << QStringLiteral("Error matching brackets: ") + ErrorText::of(error);
            // A failed search returns before the insert, so the failure is not remembered as "no
            // partner" and the next call tries again.
            return std::nullopt;
        }
    }
    m_bracketMatchCache.insert(offset, partner);
    return partner < 0 ? std::nullopt : std::optional<qint64>(partner);
}

// The first offset is the bracket beside the caret and the second its partner, so the pair is not
// sorted: with the caret after "f()", the result is 2, 1.
std::optional<std::pair<qint64, qint64>> CodeFieldPainter::getBracketPairAtCursor()
{
    if (m_bracketHighlightPaused)
        return std::nullopt;
    ScrivelController& c = *m_box.m_controller;
    const qint64 caret = c.selectionInText().extentOffset.value();
    const qint64 length = c.document().length();
    if (caret < 0 || length == 0)
        return std::nullopt;
    static const QString any = QStringLiteral("{}[]()");
    static const QString opening = QStringLiteral("{[(");
    // The bracket before the caret wins over the one after it.
    if (caret > 0 && caret <= length && any.contains(c.document().characterAt(ScalarOffset(caret - 1)))) {
        if (const auto partner = findMatchingBracket(caret - 1))
            return std::pair{caret - 1, *partner};
    }
    if (caret < length && opening.contains(c.document().characterAt(ScalarOffset(caret)))) {
        if (const auto partner = findMatchingBracket(caret))
            return std::pair{caret, *partner};
    }
    return std::nullopt;
}

void CodeFieldPainter::drawBracketHighlight(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive, QColor color)
{
    m_lastBracketBoxes.clear();
    ScrivelController& c = *m_box.m_controller;
    const TextSelection selection = c.selectionInText();
    // The rope lags a dirty typing buffer, and an edit the box has not taken
    // yet has moved the offsets: either would box the wrong characters.
    if (selection.start() < ScalarOffset(0) || selection.end() < ScalarOffset(0) || !selection.isCollapsed() || m_bracketHighlightPaused
        || m_box.m_textPath->hasUnreadRange() || c.document().hasDirtyBuffer())
        return;
    const auto pair = getBracketPairAtCursor();
    if (!pair)
        return;
    for (const qint64 bracket : {pair->first, pair->second}) {
        const qint64 line = c.document().getLineAtOffset(ScalarOffset(bracket));
        // Each end is tested by itself, so a bracket in view keeps its box when its partner is
        // scrolled out or folded away.
        if (line < firstLine || line > lastLine || (foldsActive && m_box.m_layout->isLineFolded(line)))
            continue;
        drawBracketBox(painter, offset, bracket, line, foldsActive, color);
    }
}

// The column is counted in Unicode scalars, while the paragraph wants UTF-16 positions, so both
// ends are converted. In a line that starts with an emoji followed by "(", the bracket is column 1
// but its range is 2 to 3. A column outside the fetched text draws nothing.
void CodeFieldPainter::drawBracketBox(
    QPainter& painter, QPointF offset, qint64 bracketOffset, qint64 line, bool foldsActive, QColor color)
{
    const qint64 column = ScalarOffset(bracketOffset) - m_box.m_controller->document().getLineStartOffset(line);
    const QString text = m_box.m_decor->decorationLineText(line, true);
    if (column < 0 || column >= ScalarOffsets::scalarLength(text))
        return;
    const ScrivelParagraphPtr paragraph = m_box.m_decor->decorationParagraph(line, text, true);
    const int from = int(ScalarOffsets::scalarToUtf16Offset(text, column));
    const int to = int(ScalarOffsets::scalarToUtf16Offset(text, column + 1));
    const QList<QRectF> boxes = paragraph->getBoxesForRange(from, to);
    if (boxes.isEmpty())
        return;
    const QRectF& box = boxes.first();
    const double chipShift = m_box.m_decor->colorBoxOffsetForLine(line, column);
    // The box is widened by 1.5 on each side, so a glyph 8 wide gets a rectangle 11 wide. Adding
    // box.top() puts it on the right row when the line is wrapped, and the height comes from the
    // line height, not from the glyph.
    const QRectF rect(textLeftOnScreen(offset) + box.left() + chipShift - 1.5,
        offset.y() + m_box.m_layout->getLineYOffset(line, foldsActive) + box.top() - m_box.scrollY() - 1, box.width() + 3, m_box.m_lineHeight + 2.5);
    QPainterPath path;
    path.addRoundedRect(rect, 2, 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
    m_lastBracketBoxes.append(rect);
}

bool CodeFieldRenderer::Testing::shouldShortenGuideToPreviousLine(const QString& text)
{
    return CodeFieldPainter::shouldShortenGuideToPreviousLine(text);
}
