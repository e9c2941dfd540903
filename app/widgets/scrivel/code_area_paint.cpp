// The render box's paint pass: the layers in their order (the paint records
// name them by row), the source lines' text with the fold chips after folded
// headers, and the text of one line for the fold motion.

#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_pointer.h"
#include "widgets/scrivel/code_area_semantic_tokens.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/decoration_source.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/scrivel_animation.h"

#include <QPainter>

#include <limits>

// The pen supplies the colour for text without a colour format of its own. Saving and restoring
// keeps it from leaking into the layers painted next.
void CodeFieldPainter::paintParagraph(QPainter& painter, const ScrivelParagraph& paragraph, QPointF topLeft)
{
    painter.save();
    painter.setPen(paragraph.color());
    paragraph.layout().draw(&painter, topLeft);
    painter.restore();
}

// Only records the row; the caller does the drawing. A recorded row therefore means that the
// layer's turn came, not that something was visible.
void CodeFieldPainter::paintLayer(int row)
{
    m_paintedLayers.append(row);
}

void CodeFieldPainter::paint(QPainter& painter, QPointF offset)
{
    m_paintedLayers.clear();
    // Must come before the visible range is worked out and paragraphs are fetched, or lines laid
    // out under the older highlighting would be painted from the cache.
    if (m_box.m_highlighter->version() != m_highlighterVersionSeen) {
        m_highlighterVersionSeen = m_box.m_highlighter->version();
        m_box.m_layout->clearLineCaches();
    }
    ScrivelController& c = *m_box.m_controller;
    const double s = m_box.scrollY();
    const double viewport = m_box.viewportHeight();

    painter.save();
    // One fill of the whole canvas, whatever part of the box it shows.
    painter.fillRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()), m_box.backgroundColor());
    // A partial repaint (one line after a keystroke) leaves out the lines
    // outside its clip.
    m_paintClipTop = -std::numeric_limits<double>::infinity();
    m_paintClipBottom = std::numeric_limits<double>::infinity();
    // Without a clip the bounds stay infinite, so the comparisons in paintSourceLines skip nothing
    // and one test serves both full and partial repaints.
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        m_paintClipTop = clip.top();
        m_paintClipBottom = clip.bottom();
    }
    const bool folds = m_box.hasActiveFolds();
    const VisibleLineRange range = m_box.m_layout->visibleLineRange(s, viewport);
    // A last line before the first means an empty range, with nothing to prune, schedule or
    // highlight.
    if (range.lastLine >= range.firstLine) {
        m_box.m_layout->pruneViewportCaches(range.firstLine, range.lastLine);
        m_box.m_semanticTokens->scheduleVisible(range.firstLine, range.lastLine);
        // The lines painted before are in the text cache: a keystroke's
        // repaint reads none of them from the rope again.
        QPointer<CodeFieldRenderer> self(&m_box);
        // The callback holds a guarded pointer because it may outlive the box; it then answers
        // with an empty text instead of reaching into a destroyed object.
        m_box.m_highlighter->preHighlight(range.firstLine, range.lastLine, [self](qint64 line) {
            if (!self || !self->m_controller)
                return QString();
            if (std::optional<QString> cached = self->m_layout->cachedLineText(line))
                return *cached;
            return self->m_controller->document().getLineText(line);
        });
    }

    // Under the text. The decoration, guide and fold layers hook in at
    // their rows.
    forgetPaintRecords();
    if (!c.view().searchHighlights().isEmpty()) {
        paintLayer(1);
        drawSearchHighlights(painter, offset, range.firstLine, range.lastLine, folds);
    }
    // The band is painted for a flashing line within the visible range, so a flash scrolled out of
    // view adds no layer.
    if (const std::optional<qint64> flash = m_box.m_caret->flashLine(); flash && *flash >= range.firstLine && *flash <= range.lastLine) {
        paintLayer(2);
        drawLineHighlight(painter, offset, range.firstLine, range.lastLine, folds);
    }
    if (folds) {
        paintLayer(3);
        m_box.m_folding->drawFoldedLineHighlights(painter, offset, range.firstLine, range.lastLine, folds);
    }
    m_box.m_decor->forgetPaintRecords();
    if (const QList<DocumentHighlight> highlights = m_box.m_decor->source().documentHighlights(); !highlights.isEmpty()) {
        paintLayer(4);
        m_box.m_decor->drawDocumentHighlights(painter, offset, range.firstLine, range.lastLine, folds);
    }
    if (!c.selection().isCollapsed()) {
        paintLayer(5);
        drawSelection(painter, offset, range.firstLine, range.lastLine, folds);
    }
    const QColor structure = m_box.textColor();
    if (m_box.m_enableGuideLines && range.lastLine - range.firstLine < 200) {
        paintLayer(6);
        drawIndentGuides(painter, offset, range.firstLine, range.lastLine, folds, structure);
    }
    if (!m_box.m_columnRulerColumns.isEmpty()) {
        paintLayer(7);
        drawColumnRulers(painter, offset, structure);
    }
    // Covers folding alone. The lines of an unfolding body are painted by paintSourceLines through
    // its growing window.
    if (m_box.m_folding->motionRange() && m_box.m_folding->motionIsFold()) {
        paintLayer(8);
        m_box.m_folding->drawFoldMotionCollapsedBody(painter, offset);
    }
    // The rows for text, diagnostics, definition link and gutter are recorded in every paint,
    // while the others depend on there being something to show.
    paintLayer(9);
    paintSourceLines(painter, offset, range, folds);
    // Over the text.
    paintLayer(10);
    m_box.m_decor->drawDiagnostics(painter, offset, range.firstLine, range.lastLine, folds);
    paintLayer(11);
    m_box.m_pointer->drawDefinitionLinkHighlight(painter, offset, range.firstLine, range.lastLine, folds);
    if (!c.language().documentColors().isEmpty()) {
        paintLayer(12);
        m_box.m_decor->drawDocumentColors(painter, offset, range.firstLine, range.lastLine, folds);
        // The colour layer lies over the selection painted earlier, so the selection is painted
        // once more, limited to the lines with document colours.
        drawSelection(painter, offset, range.firstLine, range.lastLine, folds, true);
    }
    if (m_box.m_decor->source().inlayHintsShown() && !m_box.m_decor->source().inlayHints().isEmpty()) {
        paintLayer(13);
        m_box.m_decor->drawInlayHints(painter, offset, range.firstLine, range.lastLine, folds);
    }
    paintLayer(14);
    // Comes after the text because horizontal scrolling moves the text left, into the gutter's
    // column.
    drawGutter(painter, offset, c.document().lineCount(), s, s + viewport);
    if (m_box.m_hasFocus) {
        paintLayer(15);
        drawBracketHighlight(painter, offset, range.firstLine, range.lastLine, folds, structure);
    }
    const bool composing = c.hasActiveComposition();
    if (composing)
        paintLayer(16);
    // Called without a composition too; just the layer record depends on one being active.
    drawImeComposition(painter, offset, folds);
    // The blink value is cut at one half to show or hide the carets. During a composition they
    // stay hidden here, whatever the blink says.
    if (m_box.m_hasFocus && m_box.m_caretBlink->value() > 0.5 && !composing) {
        paintLayer(17);
        paintCarets(painter, offset);
    }
    painter.restore();
    // Has to follow the composition's drawing, which leaves the caret shift and width that the
    // caret side reads.
    m_box.m_caret->updateImeGeometry();
}

void CodeFieldPainter::paintSourceLines(
    QPainter& painter, QPointF offset, const VisibleLineRange& range, bool foldsActive)
{
    ScrivelController& c = *m_box.m_controller;
    const qint64 count = c.document().lineCount();
    // Without wrapping the layout gets no width limit, so a line remains one row however long it
    // is.
    const double layoutWidth = m_box.m_lineWrap ? m_box.m_wrapWidth : ScrivelParagraph::unbounded;
    const double textLeft
        = offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - m_box.hScroll();
    const double s = m_box.scrollY();
    const bool bufferCounts = c.document().hasDirtyBuffer();
    m_box.m_folding->forgetPaintRecords();
    // An unfolding body is drawn through a window that grows with the motion.
    bool bodyClipOpen = false;
    // The running top in content coordinates. It starts at the range's first line and is advanced
    // by each line that takes up space, so any path that skips such a line must still add its
    // height.
    double y = range.firstY;
    for (qint64 line = range.firstLine; line <= range.lastLine && line < count; ++line) {
        // A folded line takes up no height, so the top stays where it is for the next visible
        // line.
        if (foldsActive && m_box.m_layout->isLineFolded(line))
            continue;
        // A refusal means the line is not to be drawn at this stage of the motion, but its space
        // still counts, together with the motion's own shift.
        if (!m_box.m_folding->enterFoldMotionBody(painter, offset, false, line, bodyClipOpen)) {
            y += m_box.m_lineHeight + m_box.m_folding->foldMotionPaintYDeltaAfterLine(line);
            continue;
        }
        const double screenTop = offset.y() + y - s;
        // Possible only without wrapping, where the height is known before layout. With a line
        // height of 20 and a clip from 100 to 120, a top of 60 ends at 80 and is skipped, while
        // tops of 80 and 120 touch the clip's edges and are drawn.
        if (!m_box.m_lineWrap && (screenTop + m_box.m_lineHeight < m_paintClipTop || screenTop > m_paintClipBottom)) {
            y += m_box.m_lineHeight + m_box.m_folding->foldMotionPaintYDeltaAfterLine(line);
            continue;
        }
        ScrivelParagraphPtr paragraph;
        // The buffered line is read only after the buffer is known to be dirty; the order of the
        // two tests guards the dereference.
        if (bufferCounts && line == *c.document().bufferedLine()) {
            // The line being typed: shown from the buffer, never in the line
            // caches.
            paragraph = m_box.m_layout->uncachedLineParagraph(line, c.document().getLineText(line), layoutWidth);
        } else {
            bool built = false;
            paragraph = m_box.m_layout->paragraphForLine(line, layoutWidth, &built);
            // A wrapped height is known once the paragraph is laid out, so a freshly built one is
            // recorded for the layout's later line positions. The line being typed does not pass
            // here, and its changing height stays out of the cache.
            if (m_box.m_lineWrap && built)
                m_box.m_layout->noteWrappedLineHeight(line, paragraph->height());
        }
        paintParagraph(painter, *paragraph, QPointF(textLeft, offset.y() + y - s));
        if (m_box.m_enableFolding) {
            // The chip needs a fold that is closed and hides at least one line; a range starting
            // and ending on the same line has nothing to stand for.
            if (const FoldRangePtr fold = m_box.m_folding->table().rangeAt(line);
                fold && fold->isFolded && fold->startLine < fold->endLine)
                m_box.m_folding->drawFoldPlaceholderChip(
                    painter, *fold, *paragraph, c.document().getLineText(line), offset, y);
        }
        // Wrapped lines advance by their laid-out height, so three rows of 20 add 60, while an
        // unwrapped line adds the fixed line height. The motion's shift moves everything below it.
        y += (m_box.m_lineWrap ? paragraph->height() : m_box.m_lineHeight)
            + m_box.m_folding->foldMotionPaintYDeltaAfterLine(line);
    }
    // Balances the painter state saved when the unfolding body's window was opened. Left open, its
    // clip would also cut the layers painted after the text.
    if (bodyClipOpen)
        painter.restore();
}

// Takes a top in content coordinates and subtracts the scroll itself: a top of 500 scrolled by 460
// lands 40 below the offset. The caller supplies the position because a moving line is not at its
// place in the layout.
void CodeFieldPainter::paintSourceLineText(QPainter& painter, qint64 line, QPointF offset, double contentY)
{
    bool built = false;
    const double layoutWidth = m_box.m_lineWrap ? m_box.m_wrapWidth : ScrivelParagraph::unbounded;
    auto paragraph = m_box.m_layout->paragraphForLine(line, layoutWidth, &built);
    paintParagraph(painter, *paragraph,
        offset + QPointF(CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - m_box.hScroll(),
                     contentY - m_box.scrollY()));
}

const QList<int>& CodeFieldRenderer::Testing::lastPaintedLayers() const
{
    // Rows are in painting order and belong to the latest paint, which clears the list as it
    // starts.
    return m_renderer.m_painter->m_paintedLayers;
}
