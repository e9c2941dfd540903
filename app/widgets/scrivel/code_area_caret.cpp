// The render box's horizontal side: where the caret and any offset sit, how
// the viewport follows the caret, scroll to line with its flash, the caret
// and composing rectangles for the platform's text input, popup anchors that
// follow scrolling, the mouse cursor and hit testing.

#include "services/scrivel/caret_reveal_helper.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_caches.h"
#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_pointer.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scrivel_animation.h"
#include "services/scrivel/scroll.h"

#include <algorithm>
#include <cmath>

using namespace ScrivelScrollControllerX;

namespace {

// Snaps a glyph box to the top of the wrapped row that holds its vertical centre, since a box can
// be shorter or taller than its row. With a line height of 20, a box from 22 to 38 has its centre
// at 30, which falls in row 1, so the result is 20. The line height is a divisor and must not be
// zero.
double rowTopForBox(const QRectF& box, double lineHeight)
{
    const double row = std::max(0.0, std::floor(((box.top() + box.bottom()) / 2) / lineHeight));
    return row * lineHeight;
}

} // namespace

CodeFieldCaret::CodeFieldCaret(CodeFieldRenderer& box)
    : m_box(box)
    , m_lineHighlight(new ScrivelAnimation(800, &box))
    , m_scrollAnimation(new ScrivelAnimation(CodeFieldRenderer::scrollToLineAnimationMs, &box))
{
    // Only the flash's tick handler is connected here, for good. The scroll animation gets its
    // handler anew in applyScrollToLine, for each animated scroll.
    QObject::connect(m_lineHighlight, &ScrivelAnimation::ticked, &box, [this] { m_box.markNeedsPaint(); });
}

CodeFieldCaret::~CodeFieldCaret() = default;

void CodeFieldCaret::onCaretBlinkTick()
{
    // Only a change between shown and hidden reaches the screen, and only
    // the caret's own strip changes.
    const bool shown = m_box.m_caretBlink->value() > 0.5;
    if (shown == m_caretShown)
        return;
    // Recorded before the focus check, so the shown state keeps following the blink while the box
    // has no focus.
    m_caretShown = shown;
    if (!m_box.m_hasFocus)
        return;
    ScrivelController& c = *m_box.m_controller;
    // The single-line repaint covers just the line of the main selection's extent. Wrapping,
    // further cursors and a running composition can need more than that strip, so they repaint the
    // whole box.
    if (!m_box.partialRepaints() || m_box.m_lineWrap || c.hasMultiCursors() || c.hasActiveComposition()) {
        m_box.markNeedsPaint();
        return;
    }
    m_box.markNeedsPaintLine(c.document().getLineAtOffset(c.selectionInText().extentOffset));
}

void CodeFieldCaret::scheduleSyncAfterLayout()
{
    // The suppression is read when the request is made, not when the callback runs. The flag folds
    // several requests before the next frame into one reveal.
    if (m_syncAfterLayoutScheduled || m_box.m_suppressCaretReveal)
        return;
    m_syncAfterLayoutScheduled = true;
    QPointer<CodeFieldRenderer> box(&m_box);
    FrameScheduler::instance().addPostFrameCallback([this, box] {
        if (!box)
            return;
        // Cleared before the attachment and scroll checks: a callback that finds the box detached
        // must not leave the flag set, or no later request would be scheduled. Clearing it before
        // the reveal also lets a request raised during the reveal book another frame.
        m_syncAfterLayoutScheduled = false;
        if (box->m_attached && box->m_vscroll && box->m_hscroll && box->m_vscroll->firstPosition()
            && box->m_hscroll->firstPosition())
            ensureCaretVisible();
    });
}

// Keeps the remembered line and line start of the caret's offset, so it suits changes that leave
// those two valid. When lines move, forgetCaretPlacement is the one to call.
void CodeFieldCaret::forgetCaretInfo()
{
    m_caretInfoCache.clear();
}

void CodeFieldCaret::forgetCaretPlacement()
{
    m_caretInfoCache.clear();
    // No offset is -1, so the next getCaretInfo finds a mismatch and looks the line and its start
    // up again.
    m_caretLineCacheOffset = -1;
}

void CodeFieldCaret::pruneCaretInfo(qint64 keepFirst, qint64 keepLast)
{
    CodeFieldCaches::pruneOutside(m_caretInfoCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
}

void CodeFieldCaret::stopScrollAnimation()
{
    m_scrollAnimation->stop();
}

// The layout's cached paragraph is used only when the text cached for the line equals the text
// passed in. Right after an edit the cache can still hold the old line, and measuring against it
// would put the caret beside the wrong glyph; a paragraph built from the given text is used then.
ScrivelParagraphPtr CodeFieldCaret::paragraphForCaret(qint64 line, const QString& text)
{
    if (const std::optional<QString> cachedText = m_box.m_layout->cachedLineText(line); cachedText && *cachedText == text) {
        if (auto cached = m_box.m_layout->paragraphInCache(line))
            return cached;
    }
    return m_box.m_layout->uncachedLineParagraph(line, text, m_box.m_lineWrap ? m_box.m_wrapWidth : ScrivelParagraph::unbounded);
}

// The right edge of the last box before the column (on the row that holds
// it); the first character's right edge when there is none; else 0.
double CodeFieldCaret::caretXForColumn(const ScrivelParagraph& paragraph, int utf16Column, double* rowTop)
{
    QList<QRectF> boxes = paragraph.getBoxesForRange(0, utf16Column);
    if (boxes.isEmpty())
        boxes = paragraph.getBoxesForRange(0, 1);
    if (boxes.isEmpty()) {
        *rowTop = 0;
        return 0;
    }
    // The last box ends at the column, and on a wrapped line it also lies on the row holding the
    // character before the column. Its right edge therefore gives x and its centre gives the row.
    const QRectF& box = boxes.last();
    *rowTop = rowTopForBox(box, m_box.m_lineHeight);
    return box.right();
}

// Gives the caret's place in content coordinates: scrolling, the gutter and the left padding are
// not included, and callers add them. The result is cached by document offset, so an entry is
// valid only until the text, folds, layout or colour chips change.
CaretInfo CodeFieldCaret::getCaretInfo()
{
    ScrivelController& c = *m_box.m_controller;
    const qint64 extent = c.selectionInText().extentOffset.value();
    if (c.document().length() == 0) {
        CaretInfo empty{0, m_box.m_lineHeight, 0, QPointF()};
        m_caretInfoCache.insert(extent, empty);
        return empty;
    }
    // Must come before the line's top is asked for below, because getLineYOffset is given the fold
    // state and has to work from current fold data.
    m_box.m_layout->ensureFoldedLineCacheValid();
    // The line lookup is cached apart from the geometry, so it survives forgetCaretInfo and is
    // repeated only when the caret has moved to another offset.
    if (extent != m_caretLineCacheOffset) {
        m_caretLineCacheLine = c.document().getLineAtOffset(ScalarOffset(extent));
        m_caretLineCacheLineStart = c.document().getLineStartOffset(m_caretLineCacheLine).value();
        m_caretLineCacheOffset = extent;
    }
    const auto cached = m_caretInfoCache.constFind(extent);
    if (cached != m_caretInfoCache.constEnd())
        return *cached;
    const qint64 line = m_caretLineCacheLine;
    const qint64 lineStart = m_caretLineCacheLineStart;
    const double y = m_box.m_layout->getLineYOffset(line, m_box.hasActiveFolds());
    const QString text = c.document().getLineText(line);
    const auto paragraph = paragraphForCaret(line, text);
    const int length = int(text.size());
    // The offset counts code points from the line start while the paragraph wants an index into
    // the string. The clamp keeps the index inside the line.
    const int column
        = int(std::clamp<qint64>(ScalarOffsets::scalarToStringIndex(text, extent - lineStart), 0, length));
    double x = 0;
    double rowTop = 0;
    // At column 0 there is no glyph before the caret, so the left edge of the first glyph is
    // taken. An empty line skips both branches and stays at x 0 in the first row.
    if (length > 0 && column == 0) {
        const QList<QRectF> boxes = paragraph->getBoxesForRange(0, 1);
        if (!boxes.isEmpty()) {
            x = boxes.first().left();
            rowTop = rowTopForBox(boxes.first(), m_box.m_lineHeight);
        }
    } else if (length > 0) {
        x = caretXForColumn(*paragraph, column, &rowTop);
    }
    // Paragraphs know nothing of colour chips, so the width the chips take in front of the column
    // is added after measuring.
    x += m_box.m_decor->colorBoxOffsetForLine(line, extent - lineStart);
    const CaretInfo info{extent - lineStart, m_box.m_lineHeight, line, QPointF(x, y + rowTop)};
    m_caretInfoCache.insert(extent, info);
    return info;
}

// Reads and fills the same cache as getCaretInfo but leaves the remembered caret line alone, so
// asking about some other offset does not disturb the caret's own lookup.
CaretInfo CodeFieldCaret::getCaretInfoAtOffset(qint64 offset)
{
    const auto cached = m_caretInfoCache.constFind(offset);
    if (cached != m_caretInfoCache.constEnd())
        return *cached;
    ScrivelController& c = *m_box.m_controller;
    if (c.document().length() == 0)
        return CaretInfo{0, m_box.m_lineHeight, 0, QPointF()};
    const qint64 line = c.document().getLineAtOffset(ScalarOffset(offset));
    const qint64 lineStart = c.document().getLineStartOffset(line).value();
    const double y = m_box.m_layout->getLineYOffset(line, m_box.hasActiveFolds());
    const QString text = c.document().getLineText(line);
    const int column = int(
        std::clamp<qint64>(ScalarOffsets::scalarToUtf16Offset(text, offset - lineStart), 0, text.size()));
    double x = 0;
    double rowTop = 0;
    if (column > 0 && !text.isEmpty())
        x = caretXForColumn(*paragraphForCaret(line, text), column, &rowTop);
    x += m_box.m_decor->colorBoxOffsetForLine(line, offset - lineStart);
    const CaretInfo info{offset - lineStart, m_box.m_lineHeight, line, QPointF(x, y + rowTop)};
    m_caretInfoCache.insert(offset, info);
    return info;
}

void CodeFieldCaret::ensureCaretVisible()
{
    ScrivelController& c = *m_box.m_controller;
    // Consumed on every call, even when the function returns early below. The request thus holds
    // for one reveal and cannot leak into a later one.
    const bool suppressed = std::exchange(m_revealNextImmediately, false);
    if (!ScrivelCaretRevealHelper::shouldScrollToCaret(c.document().length(), c.selectionInText(), suppressed, c.view().viewportHeld()))
        return;
    if (!m_box.m_vscroll || !m_box.m_hscroll)
        return;
    ScrivelScrollPosition* vertical = m_box.m_vscroll->firstPosition();
    ScrivelScrollPosition* horizontal = m_box.m_hscroll->firstPosition();
    if (!vertical || !horizontal)
        return;
    const CaretInfo caret = getCaretInfo();
    const double cx = caret.offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;
    const double cy = caret.offset.y();
    const double v = vertical->pixels();
    const double viewV = vertical->viewportDimension();
    const double h = horizontal->pixels();
    const double viewH = horizontal->viewportDimension();
    // The popup anchor is in viewport coordinates and held inside the viewport. With the caret at
    // y 500, a scroll position of 100 and a viewport 300 high, 400 is cut to 300, the bottom edge.
    m_box.notifiers()->caretOffsetNotifier.setValue(
        QPointF(std::clamp(cx - h, 0.0, std::max(0.0, viewH)), std::clamp(cy - v, 0.0, std::max(0.0, viewV))));
    // Scrolls by the least amount: a caret above the view goes to its top edge, one below to its
    // bottom edge. With the caret at y 400, height 20, scroll 100 and a viewport of 300, 420 lies
    // past 400, so the view moves to 120. A caret already inside leaves the position unchanged.
    if (cy >= 0 && cy <= v)
        vertical->jumpTo(std::clamp(cy, 0.0, vertical->maxScrollExtent()));
    else if (cy + caret.height > v + viewV)
        vertical->jumpTo(std::clamp(cy + caret.height - viewV, 0.0, vertical->maxScrollExtent()));
    if (m_box.m_lineWrap)
        return;
    // Gutter and padding are part of cx as well, so this asks whether the caret's text x is less
    // than the scroll position. Jumping to that x puts the caret just right of the gutter and its
    // padding instead of under them.
    if (cx < h + CodeFieldRenderer::paddingLeft + CodeFieldRenderer::gutterColumnWidth)
        horizontal->jumpTo(std::clamp(caret.offset.x(), 0.0, horizontal->maxScrollExtent()));
    else if (cx + CodeFieldRenderer::caretWidth > h + viewH)
        horizontal->jumpTo(std::clamp(cx + CodeFieldRenderer::caretWidth - viewH, 0.0, horizontal->maxScrollExtent()));
}

// With no remembered rectangles, the comparison in updateImeGeometry cannot match, so the next
// update is sent even if nothing moved.
void CodeFieldCaret::forgetImeGeometry()
{
    m_lastImeCaretRect.reset();
    m_lastImeComposingRect.reset();
}

void CodeFieldCaret::updateImeGeometry()
{
    if (!m_box.m_controller || !m_textInput || !m_textInput->connectionActive())
        return;
    if (!m_box.m_vscroll || !m_box.m_hscroll || !m_box.m_vscroll->firstPosition() || !m_box.m_hscroll->firstPosition())
        return;
    const CaretInfo caret = getCaretInfo();
    const bool composing = m_box.m_controller->hasActiveComposition();
    const double top = caret.offset.y() - scrivPixels(*m_box.m_vscroll);
    const double h = m_box.m_lineWrap ? 0 : scrivPixels(*m_box.m_hscroll);
    // Turns a text x into a box x. In wrap mode h is 0, because wrapped text does not scroll
    // sideways.
    auto X = [&](double x) { return x + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - h; };
    const QRectF caretRect(X(caret.offset.x() + (composing ? m_box.m_painter->imeCompositionCaretDx() : 0)), top, 2, caret.height);
    // While composing, the rectangle starts where the composition starts, and only the caret
    // rectangle is moved along by the caret's place within it. A composition without width still
    // gets 2 pixels, so the rectangle is not empty.
    const QRectF composingRect = composing
        ? QRectF(X(caret.offset.x()), top, m_box.m_painter->imeCompositionWidth() > 0 ? m_box.m_painter->imeCompositionWidth() : 2, caret.height)
        : caretRect;
    // The platform is told only of real changes. The box size is compared too because it is sent
    // along with the rectangles.
    if (m_lastImeCaretRect == caretRect && m_lastImeComposingRect == composingRect && m_lastImeSize == m_box.m_size)
        return;
    m_lastImeCaretRect = caretRect;
    m_lastImeComposingRect = composingRect;
    m_lastImeSize = m_box.m_size;
    m_textInput->geometryChanged(m_box.m_size, caretRect, composingRect);
}

// Fades from 0.55 at the start of the highlight animation to 0 at its end, quickly at first and
// then slower.
double CodeFieldCaret::lineFlashAlpha() const
{
    const double t = m_lineHighlight->value();
    return 0.55 * (1.0 - ScrivelAnimation::easeOut().valueForProgress(t));
}

void CodeFieldCaret::scrollToLine(qint64 line, bool flash)
{
    ScrivelController& c = *m_box.m_controller;
    if (line < 0 || line >= c.document().lineCount())
        return;
    FoldRangePtr hiding;
    for (const auto& [start, range] : m_box.m_folding->table().table()) {
        if (range && range->isFolded && range->startLine < line && line <= range->endLine) {
            hiding = range;
            break;
        }
    }
    if (!hiding) {
        applyScrollToLine(line, flash);
        return;
    }
    // Unfold what hides the line (with what was folded inside it), then
    // scroll once the next frame has laid the lines out.
    hiding->isFolded = false;
    for (const auto& child : hiding->originallyFoldedChildren) {
        if (child)
            child->isFolded = false;
    }
    // The fold flags must be changed before this point: publishing and the rebuilt layout map read
    // them. The line tops and the content height are dropped as well, since each line below the
    // fold moves down.
    m_box.m_folding->table().publishFoldings(true);
    m_box.m_layout->rebuildLayoutMap();
    m_box.m_layout->markFoldedLinesDirty();
    m_box.m_layout->forgetLineTops();
    m_box.m_layout->forgetContentHeight();
    m_box.markNeedsLayout();
    QPointer<CodeFieldRenderer> box(&m_box);
    FrameScheduler::instance().addPostFrameCallback([box, line, flash] {
        if (box && box->m_attached)
            box->m_caret->applyScrollToLine(line, flash);
    });
}

void CodeFieldCaret::applyScrollToLine(qint64 line, bool flash)
{
    ScrivelController& c = *m_box.m_controller;
    const bool skip = !flash;
    // A held viewport blocks the flashing scroll only; a call without flash goes ahead regardless.
    if ((c.view().viewportHeld() && !skip) || !m_box.m_vscroll || !m_box.m_vscroll->firstPosition())
        return;
    ScrivelScrollPosition* position = m_box.m_vscroll->firstPosition();
    const double y = m_box.m_layout->getLineYOffset(line, m_box.hasActiveFolds());
    const double h = m_box.m_lineWrap ? m_box.m_layout->getWrappedLineHeight(line) : m_box.m_lineHeight;
    double usable = std::max(0.0, position->viewportDimension());
    if (usable <= 0)
        usable = position->viewportDimension();
    // Centres the line and keeps the target within the scroll range. A line at y 1000, 20 high, in
    // a viewport of 400 gives 1000 + 10 - 200 = 810. Lines near either end of the document stay
    // off centre because of the clamp.
    const double target = std::clamp(y + h / 2 - usable / 2, 0.0, std::max(0.0, position->maxScrollExtent()));
    m_scrollAnimation->stop();
    // A target more than one viewport away is reached by a jump, as is a scroll without flash. The
    // latter also drops a flash still showing from an earlier scroll.
    if (skip || std::abs(target - position->pixels()) > position->viewportDimension()) {
        position->jumpTo(target);
        if (skip)
            m_flashLine.reset();
        else
            startLineFlash(line);
        return;
    }
    m_scrollFrom = position->pixels();
    m_scrollTo = target;
    // Removes the handler of the previous animated scroll; otherwise handlers would pile up and
    // each tick would move the view several times. The flash's repaint connection has another
    // sender and is untouched.
    QObject::disconnect(m_scrollAnimation, &ScrivelAnimation::ticked, &m_box, nullptr);
    QPointer<ScrivelScrollController> vscroll = m_box.m_vscroll;
    QObject::connect(m_scrollAnimation, &ScrivelAnimation::ticked, &m_box, [this, vscroll] {
        if (!vscroll || !vscroll->firstPosition())
            return;
        const double t = ScrivelAnimation::easeInOut().valueForProgress(m_scrollAnimation->value());
        vscroll->firstPosition()->jumpTo(m_scrollFrom + (m_scrollTo - m_scrollFrom) * t);
    });
    // Replaced for each scroll, so the flash starts on the line of the latest one, and only once
    // the view has arrived.
    m_scrollAnimation->onCompleted = [this, line] { startLineFlash(line); };
    m_scrollAnimation->forward(0);
}

void CodeFieldCaret::startLineFlash(qint64 line)
{
    m_flashLine = line;
    m_lineHighlight->forward(0);
    m_box.markNeedsPaint();
}

// Only the scrolled axis is recomputed from the caret; the other coordinate is carried over from
// the current anchor.
void CodeFieldCaret::syncPopupAnchorsOnScroll(bool vertical)
{
    ScrivelEditorNotifiers& n = *m_box.notifiers();
    const QPointF caretAnchor = n.caretOffsetNotifier.value();
    const bool completionOpen = m_box.m_controller && m_box.m_controller->language().suggestions().has_value();
    const auto actionAnchor = n.codeActionPopupOffsetNotifier.value();
    // The caret is measured only when a popup follows it (in wrap mode the
    // caret's line top can take every line above it).
    if (completionOpen || actionAnchor) {
        if (vertical) {
            const double y = getCaretInfo().offset.y() - m_box.scrollY();
            if (completionOpen && caretAnchor.y() >= 0)
                n.caretOffsetNotifier.setValue(QPointF(caretAnchor.x(), y));
            if (actionAnchor)
                n.codeActionPopupOffsetNotifier.setValue(QPointF(actionAnchor->x(), y));
        } else {
            const double x = getCaretInfo().offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - m_box.hScroll();
            if (completionOpen && caretAnchor.x() >= 0)
                n.caretOffsetNotifier.setValue(QPointF(x, caretAnchor.y()));
            if (actionAnchor)
                n.codeActionPopupOffsetNotifier.setValue(QPointF(x, actionAnchor->y()));
        }
    }
    // Without a hover popup the sync would find nothing to move.
    if (n.hoverNotifier.value())
        scheduleHoverPopupPositionSync();
    m_box.markNeedsPaint();
}

void CodeFieldCaret::scheduleHoverPopupPositionSync()
{
    if (m_hoverPopupSyncScheduled)
        return;
    // Many scroll steps can fall within one frame; the flag makes them share one measurement of
    // the hover's place.
    m_hoverPopupSyncScheduled = true;
    QPointer<CodeFieldRenderer> box(&m_box);
    FrameScheduler::instance().addPostFrameCallback([box] {
        if (!box)
            return;
        CodeFieldCaret& self = *box->m_caret;
        self.m_hoverPopupSyncScheduled = false;
        if (box->m_attached && box->notifiers()->hoverNotifier.value())
            self.syncHoverPopupPositionFromScroll();
    });
}

void CodeFieldCaret::syncHoverPopupPositionFromScroll()
{
    const auto hover = m_box.notifiers()->hoverNotifier.value();
    if (!hover || !m_box.m_controller)
        return;
    // The hover keeps the line it was opened for, and the document may have become shorter since,
    // so the line is brought back into range.
    const qint64 line = std::clamp<qint64>(hover->line, 0, std::max<qint64>(0, m_box.m_controller->document().lineCount() - 1));
    const double y = m_box.m_layout->getLineYOffset(line, m_box.hasActiveFolds());
    const QString text = m_box.m_controller->document().getLineText(line);
    double x = 0;
    // The character is used directly as an index into the string. A value below 1 or past the
    // line's end measures nothing, and the popup is anchored at the start of the text.
    if (hover->character >= 1 && hover->character <= text.size()) {
        const auto paragraph = paragraphForCaret(line, text);
        const QList<QRectF> boxes = paragraph->getBoxesForRange(0, int(hover->character));
        if (!boxes.isEmpty())
            x = boxes.last().right();
    }
    x += CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft - (m_box.m_lineWrap ? 0 : m_box.hScroll());
    const QPointF anchor(x, y - m_box.scrollY());
    // Shifts of up to half a pixel on both axes are ignored, so rounding noise does not notify the
    // popup's listeners again.
    if (std::abs(anchor.x() - hover->anchor.x()) <= 0.5 && std::abs(anchor.y() - hover->anchor.y()) <= 0.5)
        return;
    HoverAnchor moved = *hover;
    moved.anchor = anchor;
    m_box.notifiers()->hoverNotifier.setValue(moved);
}

// The order of the tests decides which shape wins: action icons, then the gutter, then colour
// chips, then definition links, and the text beam when nothing else matches.
Qt::CursorShape CodeFieldCaret::cursor()
{
    const QPointF p = m_box.m_pointer->pointerPosition();
    // Right and bottom edges are excluded, so a point on the border between two touching
    // rectangles belongs to one of them only.
    auto contains = [&p](const QRectF& r) {
        return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
    };
    for (const QRectF& rect : m_box.m_painter->codeActionIconRects()) {
        if (contains(rect))
            return Qt::PointingHandCursor;
    }
    if (p.x() >= 0 && p.x() < CodeFieldRenderer::gutterColumnWidth) {
        if (m_box.m_folding->table().table().empty() && !m_box.m_enableFolding)
            return Qt::ArrowCursor;
        const qint64 line = lineAtContentY(p.y() + m_box.scrollY());
        const FoldRangePtr range = m_box.m_folding->rangeAtLine(line);
        if (range && range->endLine > range->startLine)
            return Qt::PointingHandCursor;
        return Qt::ArrowCursor;
    }
    for (const auto& [rect, color] : m_box.m_decor->colorChipRects()) {
        if (contains(rect))
            return Qt::PointingHandCursor;
    }
    // The cheap state checks come first, so the pointer's text offset is worked out only while the
    // modifier is held and navigation is active.
    if (m_box.m_pointer->definitionModifierHeld() && m_box.m_pointer->isGoToDefinitionNavigationActive()
        && m_box.m_pointer->linkRules().linkRangeAtOffset(m_box.m_pointer->textOffsetAtCurrentPointer().value()))
        return Qt::PointingHandCursor;
    return Qt::IBeamCursor;
}

qint64 CodeFieldCaret::lineAtContentY(double y)
{
    const qint64 count = m_box.m_controller->document().lineCount();
    if (count == 0)
        return 0;
    if (m_box.hasActiveFolds() || m_box.m_lineWrap)
        return m_box.m_layout->findVisibleLineByYPosition(y);
    return std::clamp<qint64>(qint64(std::floor(y / m_box.m_lineHeight)), 0, count - 1);
}

bool CodeFieldCaret::hitTest(QPointF position) const
{
    if (QRectF(QPointF(), m_box.m_size).contains(position))
        return true;
    // Selection handles can reach beyond the box, so a point outside it still counts when it lies
    // on one.
    return m_box.m_painter->selectionHandleContains(position);
}

// --- The box's side ---

Qt::CursorShape CodeFieldRenderer::cursor()
{
    return m_caret->cursor();
}

void CodeFieldRenderer::forgetImeGeometry()
{
    m_caret->forgetImeGeometry();
}

void CodeFieldRenderer::setTextInput(CodeFieldTextInput* input)
{
    m_caret->setTextInput(input);
}

const std::optional<QRectF>& CodeFieldRenderer::imeCaretRect() const
{
    return m_caret->imeCaretRect();
}

CaretInfo CodeFieldRenderer::Testing::getCaretInfo()
{
    return m_renderer.m_caret->getCaretInfo();
}

CaretInfo CodeFieldRenderer::Testing::getCaretInfoAtOffset(qint64 offset)
{
    return m_renderer.m_caret->getCaretInfoAtOffset(offset);
}

const std::optional<qint64>& CodeFieldRenderer::Testing::flashLine() const
{
    return m_renderer.m_caret->flashLine();
}

double CodeFieldRenderer::Testing::lineFlashAlpha() const
{
    return m_renderer.m_caret->lineFlashAlpha();
}
