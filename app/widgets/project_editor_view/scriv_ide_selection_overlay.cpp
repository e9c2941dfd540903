/*
 * Works out which rectangles cover the current text selection and fills them on a transparent
 * layer above the code editor. The overlay widget listens to the document controller and both
 * scroll controllers and asks for an update; its paint event then has the painter compute the
 * boxes afresh from the controller's live selection, folds and scroll positions. The painter keeps
 * laid-out lines and the width of a space between paints, which holds because its settings never
 * change: new looks mean a new painter. Each paint reports whether it drew anything, and the
 * overlay uses that answer to decide whether later signals need an update.
 */
#include "widgets/project_editor_view/scriv_ide_selection_overlay.h"

#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <map>

namespace {

double pixelsOf(const ScrivelScrollController* controller)
{
    return controller ? ScrivelScrollControllerX::scrivPixels(*controller) : 0.0;
}

// Lines hidden inside folded ranges above `line` (a fold's own start line
// stays visible; nested folds count once).
qint64 hiddenLinesAbove(const ScrivelController& controller, qint64 line)
{
    // The sweep below needs the ranges in ascending order of their first line, which the map
    // provides whatever order the foldings come in.
    std::map<qint64, qint64> hidden; // first hidden line -> last hidden line
    for (const auto& [start, range] : controller.document().foldings()) {
        if (range && range->isFolded && range->endLine > start)
            hidden.emplace(start + 1, range->endLine);
    }
    qint64 count = 0;
    qint64 coveredUpTo = -1;
    for (const auto& [from, to] : hidden) {
        const qint64 first = std::max(from, coveredUpTo + 1);
        const qint64 last = std::min(to, line - 1);
        if (last >= first)
            count += last - first + 1;
        coveredUpTo = std::max(coveredUpTo, to);
    }
    return count;
}

} // namespace

// Normally the band runs from startX to lineEndX + minWidth. With lineEndX 200 and minWidth 9,
// startX 150 gives 150-209, and a start column at the end of the text gives 200-209. If startX is
// already at or past the right edge, say 215, the band moves there and becomes 215-224, so it
// never has a negative width.
ScrivIdeSelectionBand ScrivIdeSelectionLayoutHelper::firstLineBand(qint64 scalarCount, qint64 startColumn,
                                                                   double startX, double lineEndX, double minWidth,
                                                                   double lineStartX)
{
    if (scalarCount <= 0)
        return {lineStartX, std::max(lineStartX + minWidth, lineStartX)};
    ScrivIdeSelectionBand band{startColumn >= scalarCount ? lineEndX : startX, lineEndX + minWidth};
    if (startX >= band.right)
        band = {startX, startX + minWidth};
    return band;
}

// Takes a snapshot of the selection, scroll positions and colour count for shouldRepaint alone;
// selectionBoxes reads the live values again, so scrolling or selecting needs no new painter.
ScrivIdeSelectionPainter::ScrivIdeSelectionPainter(ScrivIdeSelectionOverlaySettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.controller) {
        const TextSelection selection = m_settings.controller->selection();
        m_selectionBase = selection.baseOffset;
        m_selectionExtent = selection.extentOffset;
        m_documentColorCount = int(m_settings.controller->language().documentColors().size());
    }
    m_verticalPixels = pixelsOf(m_settings.verticalScrollController);
    m_horizontalPixels = pixelsOf(m_settings.horizontalScrollController);
}

// Two painters may share one controller, whose state has moved on since the older one was made.
// The comparison therefore uses the values captured at construction and not the controllers'
// present ones.
bool ScrivIdeSelectionPainter::shouldRepaint(const ScrivIdeSelectionPainter& previous) const
{
    const ScrivIdeSelectionOverlaySettings& a = m_settings;
    const ScrivIdeSelectionOverlaySettings& b = previous.m_settings;
    return a.controller != b.controller || m_selectionBase != previous.m_selectionBase
        || m_selectionExtent != previous.m_selectionExtent || a.selectionColor != b.selectionColor
        || !(a.textStyle == b.textStyle) || a.lineHeight != b.lineHeight
        || m_verticalPixels != previous.m_verticalPixels || m_horizontalPixels != previous.m_horizontalPixels
        || m_documentColorCount != previous.m_documentColorCount;
}

ScrivelParagraph::Style ScrivIdeSelectionPainter::measureStyle() const
{
    // Letter spacing and font features are left out on purpose: the boxes
    // must match the editor's plain glyph advances.
    ScrivelParagraph::Style style;
    style.font = ScrivelParagraph::editorFont();
    if (!m_settings.textStyle.fontFamily.isEmpty())
        style.font.setFamily(m_settings.textStyle.fontFamily);
    // setPixelSize takes whole pixels, so the cast drops any fraction: a size of 13.6 is measured
    // as 13.
    style.font.setPixelSize(int(m_settings.textStyle.fontSize.value_or(ScrivelParagraph::fontPixelSize)));
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    style.lineHeight = m_settings.lineHeight;
    return style;
}

// Measured on first use and kept for the painter's lifetime, as the font it depends on is fixed by
// the settings.
double ScrivIdeSelectionPainter::spaceAdvance()
{
    if (!m_spaceAdvance)
        m_spaceAdvance = ScrivelParagraph(QStringLiteral(" "), measureStyle()).maxIntrinsicWidth();
    return *m_spaceAdvance;
}

bool ScrivIdeSelectionPainter::wraps() const
{
    return m_settings.renderer && m_settings.renderer->lineWrap();
}

// Returns the layout of one line, reusing the cached one only while the line's text is unchanged.
// The reference points into an object the cache holds, and a later call may replace or evict that
// entry, so use it before asking for another line.
const ScrivelParagraph& ScrivIdeSelectionPainter::layoutLine(qint64 line, const QString& text)
{
    auto found = m_lineLayouts.find(line);
    if (found != m_lineLayouts.end() && found->text == text)
        return *found->painter;
    // Wrapped lines are laid out at the render box's wrap width so that their
    // rows break where the editor's do.
    ScrivelParagraphPtr layout = wraps()
        ? m_settings.renderer->buildParagraph(text, m_settings.renderer->wrapWidth())
        : std::make_shared<const ScrivelParagraph>(text, measureStyle());
    if (found != m_lineLayouts.end()) {
        *found = {text, layout};
    } else {
        m_lineLayouts.insert(line, {text, layout});
        m_layoutOrder.append(line);
        if (m_lineLayouts.size() > maxCachedLayouts)
            m_lineLayouts.remove(m_layoutOrder.takeFirst());
    }
    return *m_lineLayouts.value(line).painter;
}

// The x of the caret before `index`, measured from the start of the text: the right edge of the
// last box over everything in front of it. `index` counts QString positions, not scalars. At the
// end of the text it returns the same width that lineEndX is built from, so both agree exactly.
double ScrivIdeSelectionPainter::caretDx(const ScrivelParagraph& layout, const QString& text, int index)
{
    if (index <= 0 || text.isEmpty())
        return 0;
    if (index >= text.size())
        return layout.maxIntrinsicWidth();
    const QList<QRectF> boxes = layout.getBoxesForRange(0, index);
    return boxes.isEmpty() ? 0 : boxes.last().right();
}

QList<TextBox> ScrivIdeSelectionPainter::selectionBoxes(bool* blockModeOut)
{
    // Cleared first so that each early return below reports false.
    if (blockModeOut)
        *blockModeOut = false;
    QList<TextBox> boxes;
    ScrivelController* controller = m_settings.controller;
    if (!controller)
        return boxes;
    const TextSelection selection = controller->selectionInText();
    if (selection.isCollapsed())
        return boxes;
    const double vScroll = pixelsOf(m_settings.verticalScrollController);
    const double hScroll = pixelsOf(m_settings.horizontalScrollController);
    const ScalarOffset start = selection.start();
    const ScalarOffset end = selection.end();
    const qint64 startLine = controller->document().getLineAtOffset(start);
    const qint64 endLine = controller->document().getLineAtOffset(end);

    // Lines inside folds take no space on screen and get no box, so first and last below mean the
    // first and last visible lines, which need not be startLine and endLine.
    QList<qint64> lines;
    for (qint64 line = startLine; line <= endLine; ++line) {
        if (!controller->document().isLineInFoldedRegion(line))
            lines.append(line);
    }
    if (lines.isEmpty())
        return boxes;
    const bool endsAtLineStart = startLine < endLine && end == controller->document().getLineStartOffset(endLine);
    if (endsAtLineStart && lines.last() == endLine)
        lines.removeLast();
    if (lines.isEmpty())
        return boxes;
    // Stays false when folding leaves a single visible line and the selection ends inside a line;
    // that line is then covered only up to its text's end, with no band beyond it.
    const bool blockMode = startLine < endLine && (lines.size() > 1 || endsAtLineStart);
    if (blockModeOut)
        *blockModeOut = blockMode;

    const double lineHeight = m_settings.lineHeight;
    const double lineStartX = m_settings.gutterWidth + m_settings.padding.left() - hScroll;
    // Horizontal room counted for each document colour on a line. A font size of 14 gives 14 *
    // 0.85 + 4 = 15.9.
    const double chipWidth = m_settings.textStyle.fontSize.value_or(defaultFontSize) * 0.85 + 4;
    const double minBandWidth = bandSpaces * spaceAdvance();
    CodeFieldRenderer* renderer = wraps() ? m_settings.renderer.data() : nullptr;
    const bool rendererFolds = renderer && renderer->hasActiveFolds();
    // Without a wrapping renderer the y position is a plain row number. Only the first visible
    // line needs the folds above it counted; each further entry in `lines` is exactly one row
    // lower, because hidden lines are not in the list.
    qint64 row = lines.first() - hiddenLinesAbove(*controller, lines.first());

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 line = lines[i];
        if (i > 0)
            row += 1;
        // With wrapping on, a line may take several rows, so its top must come from the renderer
        // and not from row * lineHeight.
        const double top = (renderer ? renderer->getLineYOffset(LineIndex(line), rendererFolds) : double(row) * lineHeight)
            + m_settings.padding.top() - vScroll;
        const QString text = controller->document().getLineText(line);
        const qint64 scalarCount = ScalarOffsets::scalarLength(text);
        const ScalarOffset lineStart = controller->document().getLineStartOffset(line);
        // Columns are scalars counted from the line's start. The clamp keeps an offset on the line
        // break from reaching past the text.
        qint64 startColumn = std::clamp<qint64>(line == startLine ? start - lineStart : 0, 0, scalarCount);
        qint64 endColumn = std::clamp<qint64>(line == endLine ? end - lineStart : scalarCount, 0, scalarCount);
        const bool first = i == 0;
        const bool last = i == lines.size() - 1;
        // Drops boxes of zero or negative width, so callers need not check.
        auto addBox = [&](double left, double right, double boxTop) {
            if (right > left)
                boxes.append(TextBox{EdgeRect{left, boxTop, right, boxTop + lineHeight}});
        };

        // An empty line has no glyphs to measure; within a block it gets the width of one space so
        // that the joined shape is not interrupted.
        if (text.isEmpty()) {
            if (blockMode)
                addBox(lineStartX, lineStartX + spaceAdvance(), top);
            continue;
        }
        const ScrivelParagraph& layout = layoutLine(line, text);
        QList<qint64> chips;
        for (const DocumentColor& color : controller->language().documentColors()) {
            if (color.line == line)
                chips.append(color.startCharacter);
        }
        // A chip counts for a column at or after its start. With chips at 4 and 10, column 3
        // shifts by nothing, column 4 by one chip width and column 12 by two.
        auto chipsUpTo = [&](qint64 column) {
            return double(std::count_if(chips.begin(), chips.end(), [column](qint64 c) { return c <= column; }));
        };
        const double lineEndX = layout.maxIntrinsicWidth() + lineStartX + chipWidth * chipsUpTo(scalarCount);

        // Which part of the text is covered, and how far past its end.
        int fromIndex = 0;
        int toIndex = 0;
        double left = 0;
        double right = 0;
        auto xOf = [&](int index, qint64 column) {
            return caretDx(layout, text, index) + lineStartX + chipWidth * chipsUpTo(column);
        };
        if (lines.size() > 1 && !first && !last) {
            fromIndex = 0;
            toIndex = int(text.size());
            left = lineStartX;
            right = lineEndX;
        } else {
            // In a block the first line is covered to its end and the last from its start,
            // whatever columns the selection has there.
            if (blockMode) {
                if (first)
                    endColumn = scalarCount;
                if (last && !first)
                    startColumn = 0;
                if (first && last && startColumn >= endColumn)
                    endColumn = scalarCount;
            } else if (startColumn >= endColumn) {
                continue;
            }
            // The layout is addressed by QString index, where a character outside the basic plane
            // takes two positions but one column. After one letter and one emoji, column 2 is
            // index 3.
            fromIndex = int(ScalarOffsets::scalarToStringIndex(text, startColumn));
            toIndex = int(ScalarOffsets::scalarToStringIndex(text, endColumn));
            if (blockMode && first) {
                const ScrivIdeSelectionBand band = ScrivIdeSelectionLayoutHelper::firstLineBand(
                    scalarCount, startColumn, xOf(fromIndex, startColumn), lineEndX, minBandWidth, lineStartX);
                left = band.left;
                right = band.right;
                toIndex = int(text.size());
            } else if (blockMode && last) {
                left = lineStartX;
                right = endColumn < scalarCount ? xOf(toIndex, endColumn) : lineEndX;
            } else {
                left = xOf(fromIndex, startColumn);
                right = toIndex < text.size() ? xOf(toIndex, endColumn) : lineEndX;
            }
        }
        // Without wrapping, or when the line fits on one row, a single rectangle is enough.
        if (!renderer || layout.rowCount() <= 1) {
            addBox(left, right, top);
            continue;
        }
        // A wrapped line: one box per visual row the covered text touches;
        // the part drawn past the text's end goes on the last row.
        const double beyondEnd = right > lineEndX ? right - lineEndX : 0;
        // Box positions here are relative to the line's own layout, one or more per row, and are
        // moved to overlay coordinates below.
        QList<QRectF> rows = layout.getBoxesForRange(fromIndex, toIndex);
        // Nothing is covered when a block starts at the very end of its first line. A zero-width
        // rectangle after the last glyph stands in, and beyondEnd then gives it its visible width.
        if (rows.isEmpty()) {
            const QList<QRectF> lastRow = layout.getBoxesForRange(int(text.size()) - 1, int(text.size()));
            if (lastRow.isEmpty())
                continue;
            rows = {QRectF(lastRow.last().right(), lastRow.last().top(), 0, lineHeight)};
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double extra = r == rows.size() - 1 ? beyondEnd : 0;
            addBox(lineStartX + rows[r].left(), lineStartX + rows[r].right() + extra, top + rows[r].top());
        }
    }
    return boxes;
}

// Passes blockMode on so the boxes of one block are drawn as one shape. The result feeds the
// overlay's m_drewBoxes.
bool ScrivIdeSelectionPainter::paint(QPainter* painter)
{
    bool blockMode = false;
    const QList<TextBox> boxes = selectionBoxes(&blockMode);
    if (boxes.isEmpty())
        return false;
    IdeSelectionHighlightPainter::paint(painter, boxes, m_settings.selectionColor, blockMode);
    return true;
}

ScrivIdeSelectionOverlay::ScrivIdeSelectionOverlay(ScrivIdeSelectionOverlaySettings settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    // The layer lies over the editor, so mouse events must pass through to it, and no background
    // may be filled over its text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_painter = std::make_unique<ScrivIdeSelectionPainter>(m_settings);
    subscribe();
}

// Connections are cut while the members still exist, since the slot reads m_settings and
// m_drewBoxes.
ScrivIdeSelectionOverlay::~ScrivIdeSelectionOverlay()
{
    unsubscribe();
}

// Adds to whatever is already connected. Call unsubscribe first when replacing controllers, or the
// old ones would keep asking for repaints.
void ScrivIdeSelectionOverlay::subscribe()
{
    auto repaint = [this] { repaintOnly(); };
    if (m_settings.controller)
        m_subscriptions.append(connect(m_settings.controller, &ScrivelController::changed, this, repaint));
    if (m_settings.verticalScrollController)
        m_subscriptions.append(
            connect(m_settings.verticalScrollController, &ScrivelScrollController::scrolled, this, repaint));
    if (m_settings.horizontalScrollController)
        m_subscriptions.append(
            connect(m_settings.horizontalScrollController, &ScrivelScrollController::scrolled, this, repaint));
}

void ScrivIdeSelectionOverlay::unsubscribe()
{
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
}

void ScrivIdeSelectionOverlay::setSettings(ScrivIdeSelectionOverlaySettings settings)
{
    // The copy is needed because the comparisons below come after m_settings has been overwritten.
    const ScrivIdeSelectionOverlaySettings old = m_settings;
    m_settings = std::move(settings);
    if (old.controller != m_settings.controller || old.verticalScrollController != m_settings.verticalScrollController
        || old.horizontalScrollController != m_settings.horizontalScrollController) {
        unsubscribe();
        subscribe();
    }
    const bool sameLook = old.textStyle == m_settings.textStyle && old.selectionColor == m_settings.selectionColor
        && old.lineHeight == m_settings.lineHeight && old.padding == m_settings.padding
        && old.gutterWidth == m_settings.gutterWidth && old.renderer == m_settings.renderer
        && old.controller == m_settings.controller;
    if (sameLook)
        return;
    // Cached layouts and the space width belong to the old font and line height, so the painter is
    // replaced and not updated.
    m_painter = std::make_unique<ScrivIdeSelectionPainter>(m_settings);
    repaintOnly();
}

// When a selection collapses, m_drewBoxes is still true from the last paint, so one more update
// goes through and wipes the old boxes. That paint sets the flag to false, and further caret moves
// then return early without counting a request.
void ScrivIdeSelectionOverlay::repaintOnly()
{
    // A caret without a selection draws nothing here: while nothing is drawn
    // either, there is nothing to repaint, and an update of this layer (it
    // covers the whole editor) would repaint the whole editor under it on
    // every keystroke.
    if (!m_drewBoxes && (!m_settings.controller || m_settings.controller->selection().isCollapsed()))
        return;
    ++m_repaintRequests;
    update();
}

void ScrivIdeSelectionOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fault in a paint costs one frame, never the program.
    try {
        // Must follow every paint's real outcome, as repaintOnly relies on it to know whether
        // something on screen has to be erased.
        m_drewBoxes = m_painter->paint(&painter);
    } catch (const std::exception& error) {
        m_drewBoxes = false;
        qWarning().noquote() << "ScrivIdeSelectionOverlay: painting the selection failed:" << error.what();
    }
}
