// The render box's layout cache: lines to visual rows (the layout map of
// line heights and folded lines), wrapped heights and their estimate for
// long documents, line tops with folds and the fold motion, the per-line
// text, width, height and paragraph caches, and the folded lines.

#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_caches.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_text_path.h"
#include "widgets/scrivel/code_area_pointer.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/controller_color_presentation_source.h"
#include "services/scrivel/controller_decoration_source.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_animation.h"
#include "services/scrivel/scroll.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"
#include <QDebug>
#include <QMetaMethod>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

QString yOffsetKey(qint64 line, bool folds)
{
    return QString::number(line) + (folds ? QStringLiteral("_true") : QStringLiteral("_false"));
}

} // namespace

CodeFieldLayout::CodeFieldLayout(CodeFieldRenderer& box) : m_box(box), m_wrapWidthTimer(AppClock::instance().createTimer())
{
}

// Drops a wrap width that is still waiting for its quiet time. The timer's callback works on this
// object and on the box, so it must not fire once either is going away.
void CodeFieldLayout::stopWrapWidthWait()
{
    m_wrapWidthTimer->stop();
}

CodeFieldLayout::~CodeFieldLayout() = default;

void CodeFieldLayout::rebuildLayoutMap()
{
    // Built when it is next read: a new text and a new style in a row (a
    // file opening) read every line's length once.
    ++m_layoutMapStats.rebuilds;
    // Only the flag changes here, so m_layoutMap still holds the old lines. Code that reads the
    // map has to call ensureLayoutMap() first.
    m_layoutMapStale = true;
}

void CodeFieldLayout::ensureLayoutMap()
{
    // The flag is cleared by the same step that tests it, so a second call costs nothing until
    // rebuildLayoutMap() sets it again.
    if (!std::exchange(m_layoutMapStale, false))
        return;
    m_layoutMap.clear();
    const qint64 count = m_box.m_controller->document().lineCount();
    std::vector<bool> hidden(std::size_t(std::max<qint64>(count, 0)), false);
    for (const auto& [start, range] : m_box.m_controller->document().foldings()) {
        if (!range || !range->isFolded)
            continue;
        for (qint64 line = range->startLine + 1; line <= std::min(range->endLine, count - 1); ++line) {
            if (line >= 0)
                hidden[std::size_t(line)] = true;
        }
    }
    // With a dirty buffer, the length of the buffered line is taken from getLineText() instead of
    // the bulk list of lengths. The value -1 matches no line, so without a buffer the bulk lengths
    // serve for the whole document.
    const qint64 buffered = m_box.m_controller->document().hasDirtyBuffer() ? *m_box.m_controller->document().bufferedLine() : -1;
    std::vector<LayoutMap::Line> entries;
    entries.reserve(std::size_t(std::max<qint64>(count, 0)));
    const std::vector<std::uint64_t> lengths = m_box.m_controller->document().getLineLengths(0, count);
    for (qint64 line = 0; line < count; ++line) {
        // A line beyond the end of the returned lengths counts as empty, which keeps one entry per
        // document line in the map.
        const std::uint64_t length = line == buffered ? std::uint64_t(m_box.m_controller->document().getLineText(line).size())
            : std::size_t(line) < lengths.size()                ? lengths[std::size_t(line)]
                                                                : 0;
        entries.push_back({length, float(m_box.m_lineHeight), bool(hidden[std::size_t(line)])});
    }
    m_layoutMap.assignLines(entries);
}

// Replaces one entry in place, which avoids reading all line lengths again. A stale map is left
// alone because its next build reads this line anyway.
void CodeFieldLayout::updateLayoutMapLine(qint64 line)
{
    if (m_layoutMapStale || line < 0 || line >= m_box.m_controller->document().lineCount())
        return;
    const bool hidden = m_box.m_controller->document().isLineInFoldedRegion(line);
    m_layoutMap.updateLine(std::uint64_t(line), std::uint64_t(m_box.m_controller->document().getLineText(line).size()),
        float(m_box.m_lineHeight), hidden);
    ++m_layoutMapStats.lineUpdates;
}

// A pure look-up that never asks the document: a miss gives nullopt. lineText() is the variant
// that fills the cache.
std::optional<QString> CodeFieldLayout::cachedLineText(qint64 line) const
{
    const auto cached = m_lineTextCache.constFind(line);
    if (cached == m_lineTextCache.constEnd())
        return std::nullopt;
    return *cached;
}

QString CodeFieldLayout::lineText(qint64 line)
{
    auto cached = m_lineTextCache.constFind(line);
    if (cached == m_lineTextCache.constEnd())
        cached = m_lineTextCache.insert(line, m_box.m_controller->document().getLineText(line));
    return *cached;
}

// Besides its own caches this clears what the caret, the painter and the decorations keep per
// line, so that none of them goes on using positions from before the change. The layout map and
// the folded lines are not touched; rebuildLayoutMap() and markFoldedLinesDirty() invalidate
// those.
void CodeFieldLayout::clearLineCaches()
{
    m_lineYOffsetCache.clear();
    m_box.m_caret->forgetCaretInfo();
    m_lineTextCache.clear();
    m_lineWidthCache.clear();
    m_paragraphCache.clear();
    m_lineHeightCache.clear();
    m_box.m_painter->forgetLineCaches();
    m_box.m_decor->forgetDiagnosticBoxes();
}

void CodeFieldLayout::clearFromLine(qint64 line)
{
    CodeFieldCaches::eraseKeysFrom(m_paragraphCache, line);
    CodeFieldCaches::eraseKeysFrom(m_lineTextCache, line);
    m_box.m_painter->forgetLinesFrom(line);
}

// The folded lines are collected again at the next question about them. The cached tops have to go
// at once, since getLineYOffset() looks there before it asks which lines are hidden.
void CodeFieldLayout::markFoldedLinesDirty()
{
    m_foldedLineCacheDirty = true;
    m_lineYOffsetCache.clear();
}

// Collects the hidden lines in two forms: a sorted vector, in which hiddenLinesBelow() counts by
// binary search, and a set for the membership test in isLineFolded().
void CodeFieldLayout::rebuildFoldedLineCache()
{
    m_hasActiveFoldsCached = false;
    const qint64 count = m_box.m_controller->document().lineCount();
    std::vector<qint64> lines;
    for (const auto& [start, range] : m_box.m_folding->table().table()) {
        if (!range || !range->isFolded)
            continue;
        m_hasActiveFoldsCached = true;
        for (qint64 line = range->startLine + 1; line <= std::min(range->endLine, count - 1); ++line)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    m_foldedLinesSorted = lines;
    m_foldedLines = std::set<qint64>(lines.begin(), lines.end());
    m_foldedLineCacheDirty = false;
}

void CodeFieldLayout::ensureFoldedLineCacheValid()
{
    if (m_foldedLineCacheDirty)
        rebuildFoldedLineCache();
}

bool CodeFieldLayout::hasActiveFolds()
{
    ensureFoldedLineCacheValid();
    return m_hasActiveFoldsCached;
}

// True for lines inside a closed fold. The line that starts the fold is not among them unless
// another closed fold covers it.
bool CodeFieldLayout::isLineFolded(qint64 line)
{
    ensureFoldedLineCacheValid();
    return m_foldedLines.count(line) > 0;
}

qint64 CodeFieldLayout::hiddenLinesBelow(qint64 line)
{
    ensureFoldedLineCacheValid();
    return std::lower_bound(m_foldedLinesSorted.begin(), m_foldedLinesSorted.end(), line) - m_foldedLinesSorted.begin();
}

double CodeFieldLayout::getLineYOffset(qint64 line, bool foldsActive)
{
    // A running fold motion moves the lines after its range by what is
    // left of it; that part is never cached.
    const double motion = m_box.m_folding->motionRange() && m_box.m_folding->motionRange()->endLine < line ? m_box.m_folding->foldMotionRemainder() : 0;
    const QString key = yOffsetKey(line, foldsActive);
    const auto cached = m_lineYOffsetCache.constFind(key);
    if (cached != m_lineYOffsetCache.constEnd())
        return *cached + motion;
    double top = 0;
    if (!m_box.m_lineWrap && !foldsActive) {
        // Without wrapping and folds all rows have the same height, so the top is a plain product.
        top = double(line) * m_box.m_lineHeight;
    } else if (m_box.m_lineWrap) {
        // Wrapped lines differ in height, so the heights of all visible lines above are added up.
        // A first call for a line far down measures each line above it that has no cached height
        // yet.
        for (qint64 i = 0; i < line; ++i) {
            if (foldsActive && isLineFolded(i))
                continue;
            top += getWrappedLineHeight(i);
        }
    } else {
        top = double(line - hiddenLinesBelow(line)) * m_box.m_lineHeight;
    }
    // Stored without the motion, which changes from frame to frame while the resting top does not.
    m_lineYOffsetCache.insert(key, top);
    return top + motion;
}

// Measuring means building the whole paragraph, so the paragraph and the text are kept too, and
// paragraphForLine() can then paint without building again. The height belongs to the current wrap
// width but the key is the line alone, so a new width has to clear this cache.
double CodeFieldLayout::getWrappedLineHeight(qint64 line)
{
    const auto cached = m_lineHeightCache.constFind(line);
    if (cached != m_lineHeightCache.constEnd())
        return *cached;
    const QString text = m_box.m_controller->document().getLineText(line);
    auto paragraph = buildHighlightedParagraph(line, text, m_box.m_wrapWidth);
    const double height = paragraph->height();
    m_lineHeightCache.insert(line, height);
    m_paragraphCache.insert(line, paragraph);
    m_lineTextCache.insert(line, text);
    return height;
}

// Measures lines spread over the document and multiplies their average height by the number of
// visible lines, which the caller passes as the count.
double CodeFieldLayout::estimateWrappedHeight(qint64 count)
{
    if (count < 1)
        return 0;
    const qint64 lines = m_box.m_controller->document().lineCount();
    const qint64 samples = std::min(count, CodeFieldRenderer::estimateSamples);
    const qint64 step = std::clamp<qint64>((count + samples - 1) / samples, 1, count);
    const bool folds = hasActiveFolds();
    double sum = 0;
    qint64 taken = 0;
    for (qint64 line = 0; line < lines && taken < samples; line += step) {
        if (folds && isLineFolded(line))
            continue;
        sum += getWrappedLineHeight(line);
        ++taken;
    }
    if (taken == 0)
        return double(count) * m_box.m_lineHeight;
    return sum / double(taken) * double(count);
}

qint64 CodeFieldLayout::firstVisibleLineAtY(bool foldsActive, double y)
{
    const qint64 count = m_box.m_controller->document().lineCount();
    if (count == 0)
        return 0;
    // A hidden line has the top of the next visible one, so the bottoms
    // grow with the line and one lower-bound search finds the line; moving
    // the middle past hidden lines first would not always narrow the range.
    qint64 low = 0;
    qint64 high = count - 1;
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        // One row height is taken as the height of the line, so this search is meant for unwrapped
        // text. The tops it compares include the running fold motion.
        if (y < getLineYOffset(middle, foldsActive) + m_box.m_lineHeight)
            high = middle;
        else
            low = middle + 1;
    }
    while (low < count - 1 && foldsActive && isLineFolded(low))
        ++low;
    return std::clamp<qint64>(low, 0, count - 1);
}

qint64 CodeFieldLayout::findVisibleLineByYPosition(double y)
{
    const qint64 count = m_box.m_controller->document().lineCount();
    if (count == 0)
        return 0;
    const bool folds = hasActiveFolds();
    // Checked before the quick ways below, since they compute from resting positions and would
    // miss the shift of the lines under a moving fold.
    if (!m_box.m_lineWrap && m_box.m_folding->motionRange())
        return firstVisibleLineAtY(folds, y);
    if (!m_box.m_lineWrap && !folds)
        return std::clamp<qint64>(qint64(std::floor(y / m_box.m_lineHeight)), 0, count - 1);
    if (m_box.m_lineWrap) {
        double bottom = 0;
        for (qint64 line = 0; line < count; ++line) {
            if (folds && isLineFolded(line))
                continue;
            bottom += getWrappedLineHeight(line);
            // The comparison is strict, so a y exactly on the border between two lines belongs to
            // the lower one.
            if (bottom > y)
                return line;
        }
        return count - 1;
    }
    qint64 low = 0;
    qint64 high = count - 1;
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        const double bottom = double(middle + 1 - hiddenLinesBelow(middle + 1)) * m_box.m_lineHeight;
        if (bottom > y)
            high = middle;
        else
            low = middle + 1;
    }
    while (low < count - 1 && isLineFolded(low))
        ++low;
    return std::clamp<qint64>(low, 0, count - 1);
}

// Gives the number shown to the user, which starts at 1. It is also 1 while the scroll view has no
// position yet or the document has no lines.
qint64 CodeFieldLayout::getScrollbarLineNumberAtScrollOffset(double y)
{
    if (!m_box.m_vscroll || !m_box.m_vscroll->firstPosition() || m_box.m_controller->document().lineCount() == 0)
        return 1;
    return std::min(findVisibleLineByYPosition(y), m_box.m_controller->document().lineCount() - 1) + 1;
}

// --- The layout pass ---

QSizeF CodeFieldLayout::layOut(const LayoutConstraints& constraints)
{
    ensureLayoutMap();
    // An unbounded constraint is infinite and can't be used as a size, so the window's size takes
    // its place.
    const double maxHeight = std::isfinite(constraints.maxHeight) ? constraints.maxHeight : m_box.m_windowSize.height();
    const double maxWidth = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : m_box.m_windowSize.width();
    const double areaWidth = maxWidth - CodeFieldRenderer::gutterColumnWidth - CodeFieldRenderer::paddingLeft;
    const qint64 count = m_box.m_controller->document().lineCount();

    if (count != m_box.m_textPath->lineCount()) {
        qint64 largest = -1;
        for (auto it = m_lineTextCache.constBegin(); it != m_lineTextCache.constEnd(); ++it)
            largest = std::max(largest, it.key());
        for (qint64 line = count; line <= largest; ++line) {
            m_lineWidthCache.remove(line);
            m_lineTextCache.remove(line);
            m_lineHeightCache.remove(line);
        }
    }

    double contentHeight = 0;
    double widthNeeded = m_maxLineWidth;
    const bool folds = m_box.hasActiveFolds();
    // While layout is deferred the last height is reused and no line is measured. The very first
    // pass has no height to reuse and goes on to the branches below.
    if (m_box.m_textPath->layoutDeferred() && m_hasCachedContentHeight) {
        contentHeight = m_cachedContentHeight;
    } else if (m_box.m_lineWrap) {
        // The lower limit keeps the wrap width positive when the gutter and the padding take up
        // nearly all of the box.
        const double newWidth = std::max(100.0, areaWidth);
        // A difference of up to one pixel does not wrap the text again: going from 600 to 600.5
        // changes nothing, going to 640 starts the wait.
        if (std::abs(newWidth - m_box.m_wrapWidth) > 1) {
            m_pendingWrapWidth = newWidth;
            // An infinite width means that the text has not been wrapped yet, so the new width is
            // used at once. Otherwise the old width stays in use until the timer fires, and the
            // lines are not measured again for each step of a resize.
            if (!std::isfinite(m_box.m_wrapWidth))
                m_box.m_wrapWidth = newWidth;
            m_wrapWidthTimer->start(std::chrono::milliseconds(CodeFieldRenderer::wrapWidthQuietMs), false, [this] {
                m_box.m_wrapWidth = m_pendingWrapWidth;
                m_paragraphCache.clear();
                m_lineHeightCache.clear();
                m_box.m_painter->forgetLineCaches();
                m_box.m_decor->forgetDiagnosticBoxes();
                m_lineYOffsetCache.clear();
                m_box.m_caret->forgetCaretInfo();
                // Everything measured at the old width was dropped above. Without this line a
                // deferred pass would still return the old height.
                m_hasCachedContentHeight = false;
                m_box.markNeedsLayout();
            });
        }
        auto exactSum = [this, folds](qint64 lines) {
            double sum = 0;
            for (qint64 line = 0; line < lines; ++line) {
                if (!(folds && isLineFolded(line)))
                    sum += getWrappedLineHeight(line);
            }
            return sum;
        };
        if (folds) {
            // The limit is compared with the visible lines, so a long document that is mostly
            // folded is still measured exactly.
            const qint64 visible = std::clamp<qint64>(count - hiddenLinesBelow(count), 0, count);
            // The kept height may be used again only if it was exact, belongs to the same number
            // of lines and the height cache still has at least one entry per line. After
            // pruneViewportCaches() has dropped heights, the total is worked out again.
            contentHeight = visible <= CodeFieldRenderer::exactWrapLimit ? exactSum(count) : estimateWrappedHeight(visible);
        } else if (m_hasCachedContentHeight && m_cachedContentHeightExact && m_cachedContentHeightLineCount == count
            && m_lineHeightCache.size() >= count) {
            contentHeight = m_cachedContentHeight;
        } else {
            contentHeight = count <= CodeFieldRenderer::exactWrapLimit ? exactSum(count) : estimateWrappedHeight(count);
        }
        // Kept for the next layout: exact only when every line was measured.
        m_cachedContentHeight = contentHeight;
        m_hasCachedContentHeight = true;
        // A height with folds is never marked exact, even if each visible line was measured.
        // Otherwise a later pass without folds, having the same line count, could take the shorter
        // height.
        m_cachedContentHeightExact = !folds && count <= CodeFieldRenderer::exactWrapLimit;
        m_cachedContentHeightLineCount = count;
    } else {
        // Infinity marks the text as unwrapped; when wrapping is switched on, the branch above
        // sees it and takes its width immediately.
        m_box.m_wrapWidth = std::numeric_limits<double>::infinity();
        const qint64 visible = folds ? count - hiddenLinesBelow(count) : count;
        // The remainder lets the content height follow a running fold motion instead of jumping to
        // its final value.
        contentHeight = std::max(0.0, double(visible) * m_box.m_lineHeight + m_box.m_folding->foldMotionRemainder());
        if (m_maxLineWidth == 0 && count > 0) {
            const bool positioned = m_box.m_vscroll && m_box.m_vscroll->firstPosition();
            const double offset = positioned ? ScrivelScrollControllerX::scrivPixels(*m_box.m_vscroll) : 0;
            const double viewport = positioned ? ScrivelScrollControllerX::scrivViewportDimension(*m_box.m_vscroll)
                                               : m_box.m_windowSize.height();
            const qint64 first = std::clamp<qint64>(qint64(std::floor(offset / m_box.m_lineHeight)), 0, count - 1);
            const qint64 last
                = std::clamp<qint64>(qint64(std::ceil((offset + viewport) / m_box.m_lineHeight)), 0, count - 1);
            const qint64 from = std::max<qint64>(0, first - 50);
            const qint64 to = std::min(count - 1, last + 50);
            for (qint64 line = from; line <= to; ++line)
                widthNeeded = std::max(widthNeeded, getLineWidth(line));
        }
        m_maxLineWidth = widthNeeded;
        m_cachedContentHeight = contentHeight;
        m_hasCachedContentHeight = true;
        m_cachedContentHeightExact = true;
        m_cachedContentHeightLineCount = count;
    }

    // Short content still fills the available height, and unwrapped short lines the available
    // width. Wrapped text takes exactly the available width.
    const double height = std::max(contentHeight, maxHeight);
    const double width = m_box.m_lineWrap ? maxWidth : std::max(widthNeeded + CodeFieldRenderer::paddingLeft + CodeFieldRenderer::gutterColumnWidth, maxWidth);
    return QSizeF(width, height);
}

// Plain text without highlighting, which is what getLineWidth() measures. Nothing is cached here.
ScrivelParagraphPtr CodeFieldLayout::buildParagraph(const QString& text, double width) const
{
    return std::make_shared<const ScrivelParagraph>(text, m_box.paragraphStyle(), width);
}

ScrivelParagraphPtr CodeFieldLayout::buildHighlightedParagraph(qint64 line, const QString& text, double width) const
{
    return m_box.m_highlighter->buildHighlightedParagraph(line, text, m_box.paragraphStyle(), width);
}

// Remembers just the last paragraph it built, apart from m_paragraphCache, so a width other than
// the wrap width does not get into the shared cache. Asking for two lines in turn builds a
// paragraph each time.
ScrivelParagraphPtr CodeFieldLayout::uncachedLineParagraph(qint64 line, const QString& text, double width)
{
    const ScrivelParagraph::Style style = m_box.paragraphStyle();
    const qint64 documentVersion = m_box.m_controller->document().version();
    const int highlighterVersion = m_box.m_highlighter->version();
    UncachedLineParagraph& kept = m_uncachedLineParagraph;
    // All inputs of the paragraph are compared, including both versions, because new highlighting
    // can change it while the text stays the same. The text comes last, as its comparison can be
    // the longest.
    if (kept.paragraph && kept.line == line && kept.width == width && kept.documentVersion == documentVersion
        && kept.highlighterVersion == highlighterVersion && kept.style.lineHeight == style.lineHeight
        && kept.style.color == style.color && kept.style.font == style.font && kept.text == text)
        return kept.paragraph;
    kept = {line, text, width, documentVersion, highlighterVersion, style, buildHighlightedParagraph(line, text, width)};
    return kept.paragraph;
}

double CodeFieldLayout::getLineWidth(qint64 line)
{
    const QString text = m_box.m_controller->document().getLineText(line);
    const auto cachedText = m_lineTextCache.constFind(line);
    const auto cachedWidth = m_lineWidthCache.constFind(line);
    // The cached width counts only while the cached text equals the line's present text, so the
    // document is asked on each call.
    if (cachedText != m_lineTextCache.constEnd() && *cachedText == text && cachedWidth != m_lineWidthCache.constEnd())
        return *cachedWidth;
    // Laid out without a width limit, so the result is the length of the line on a single row.
    const double width = buildParagraph(text, ScrivelParagraph::unbounded)->maxIntrinsicWidth();
    m_lineWidthCache.insert(line, width);
    m_lineTextCache.insert(line, text);
    return width;
}

// Finds the lines that touch the viewport and the top of the first one, which may lie above the
// scroll offset when that line is partly scrolled out. An empty document returns the default
// range.
VisibleLineRange CodeFieldLayout::visibleLineRange(double s, double viewport)
{
    VisibleLineRange range;
    const qint64 count = m_box.m_controller->document().lineCount();
    if (count == 0)
        return range;
    const double b = s + viewport;
    const bool folds = hasActiveFolds();
    if (m_box.m_lineWrap) {
        double top = 0;
        qint64 line = 0;
        bool found = false;
        qint64 lastVisible = 0;
        double lastVisibleTop = 0;
        for (; line < count; ++line) {
            if (folds && isLineFolded(line))
                continue;
            const double bottom = top + getWrappedLineHeight(line);
            lastVisible = line;
            lastVisibleTop = top;
            if (!found && bottom > s) {
                found = true;
                range.firstLine = line;
                range.firstY = top;
            }
            if (found && bottom >= b) {
                range.lastLine = line;
                return range;
            }
            top = bottom;
        }
        if (!found) {
            // Scrolled past the content: only the last row can still touch
            // the viewport, so painting starts there and not at line 0.
            range.firstLine = lastVisible;
            range.firstY = lastVisibleTop;
        }
        range.lastLine = count - 1;
        return range;
    }
    // Folds or a running fold motion: binary searches over the line tops
    // (the first line's search honours the motion).
    if (folds || m_box.m_folding->motionRange()) {
        range.firstLine = findVisibleLineByYPosition(s);
        range.firstY = getLineYOffset(range.firstLine, folds);
        qint64 low = range.firstLine;
        qint64 high = count - 1;
        while (low < high) {
            // Rounded up because the lower bound moves to the middle itself. With 4 and 5 left,
            // rounding down would give 4 again and the loop would not end.
            const qint64 middle = (low + high + 1) / 2;
            if (getLineYOffset(middle, folds) < b)
                low = middle;
            else
                high = middle - 1;
        }
        // The search can end on a folded line, for example when a fold reaches the end of the
        // document. It steps back to a visible line but never above the first one.
        while (low > range.firstLine && folds && isLineFolded(low))
            --low;
        range.lastLine = std::clamp<qint64>(low, range.firstLine, count - 1);
        return range;
    }
    // Unwrapped, with no fold and no motion, the layout map answers directly. It may be stale
    // after an edit, so it is brought up to date first.
    ensureLayoutMap();
    const ViewportFrame frame = m_layoutMap.buildViewportFrame(s, b, m_box.m_lineHeight);
    range.firstLine = frame.firstLine;
    range.lastLine = frame.lastLine;
    range.firstY = frame.firstLineTop;
    for (qsizetype i = 0; i < frame.lines.size(); ++i)
        m_lineHeightCache.insert(frame.firstLine + i, frame.lines[i].height);
    return range;
}

// Keeps the lines in view plus a margin on both sides, so that scrolling a little finds its lines
// still cached. Dropped lines are built again when they are next asked for.
void CodeFieldLayout::pruneViewportCaches(qint64 firstLine, qint64 lastLine)
{
    const qint64 keepFirst = std::max<qint64>(0, firstLine - CodeFieldRenderer::cachePruneMargin);
    const qint64 keepLast = std::min(m_box.m_controller->document().lineCount() - 1, lastLine + CodeFieldRenderer::cachePruneMargin);
    CodeFieldCaches::pruneOutside(m_lineTextCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    CodeFieldCaches::pruneOutside(m_lineWidthCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    CodeFieldCaches::pruneOutside(m_lineHeightCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    CodeFieldCaches::pruneOutside(m_paragraphCache, keepFirst, keepLast, CodeFieldRenderer::cachePruneThreshold);
    m_box.m_painter->pruneLineCaches(keepFirst, keepLast);
    m_box.m_caret->pruneCaretInfo(keepFirst, keepLast);
}

// Returns the cached paragraph whatever width is passed, since the cache is keyed by line alone.
// The cache must therefore be cleared when the wrap width changes, as the timer in layOut() does.
// The flag tells the caller whether this call had to build.
ScrivelParagraphPtr CodeFieldLayout::paragraphForLine(qint64 line, double layoutWidth, bool* built)
{
    *built = false;
    if (auto cached = m_paragraphCache.value(line))
        return cached;
    auto text = m_lineTextCache.constFind(line);
    // The text is read from the document only on a miss, so a changed line needs its cached text
    // removed before this is called.
    if (text == m_lineTextCache.constEnd())
        text = m_lineTextCache.insert(line, m_box.m_controller->document().getLineText(line));
    auto paragraph = buildHighlightedParagraph(line, *text, layoutWidth);
    m_paragraphCache.insert(line, paragraph);
    *built = true;
    return paragraph;
}

// --- The box's side ---

ScrivelParagraphPtr CodeFieldRenderer::buildParagraph(const QString& text, double width) const
{
    return m_layout->buildParagraph(text, width);
}

double CodeFieldRenderer::getLineYOffset(LineIndex line, bool foldsActive)
{
    return m_layout->getLineYOffset(line.value(), foldsActive);
}

// The layout counts in 64 bits and the box's interface in int, so the number is narrowed here.
int CodeFieldRenderer::getScrollbarLineNumberAtScrollOffset(double y)
{
    return int(m_layout->getScrollbarLineNumberAtScrollOffset(y));
}

bool CodeFieldRenderer::hasActiveFolds()
{
    return m_layout->hasActiveFolds();
}

VisibleLineRange CodeFieldRenderer::Testing::visibleLineRange(double scrollY, double viewportHeight)
{
    return m_renderer.m_layout->visibleLineRange(scrollY, viewportHeight);
}

// Describes the height kept by the last layout pass that computed one; a deferred pass leaves it
// as it was.
bool CodeFieldRenderer::Testing::cachedContentHeightExact() const
{
    return m_renderer.m_layout->m_cachedContentHeightExact;
}

const QHash<qint64, ScrivelParagraphPtr>& CodeFieldRenderer::Testing::paragraphCache() const
{
    return m_renderer.m_layout->m_paragraphCache;
}

// A reference to the live cache, not a copy: its contents change with the next measuring, pruning
// or clearing.
const QHash<qint64, double>& CodeFieldRenderer::Testing::lineHeightCache() const
{
    return m_renderer.m_layout->m_lineHeightCache;
}

const CodeFieldRenderer::LayoutMapStats& CodeFieldRenderer::Testing::layoutMapStats() const
{
    return m_renderer.m_layout->m_layoutMapStats;
}

void CodeFieldRenderer::Testing::markFoldedLinesDirty()
{
    m_renderer.m_layout->markFoldedLinesDirty();
}

bool CodeFieldRenderer::Testing::isLineFolded(qint64 line)
{
    return m_renderer.m_layout->isLineFolded(line);
}

qint64 CodeFieldRenderer::Testing::findVisibleLineByYPosition(double y)
{
    return m_renderer.m_layout->findVisibleLineByYPosition(y);
}

// Not a plain read: a line without a cached height is measured, which also fills the paragraph and
// text caches.
double CodeFieldRenderer::Testing::getWrappedLineHeight(qint64 line)
{
    return m_renderer.m_layout->getWrappedLineHeight(line);
}

ViewportFrame CodeFieldRenderer::Testing::layoutFrame(double top, double bottom) const
{
    // The map is built lazily, so without this call the frame could come from lines as they were
    // before the last rebuild request.
    m_renderer.m_layout->ensureLayoutMap();
    return m_renderer.m_layout->m_layoutMap.buildViewportFrame(top, bottom, m_renderer.m_lineHeight);
}
