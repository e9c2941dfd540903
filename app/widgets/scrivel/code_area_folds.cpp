// Folding in the render box: the document's fold table read through the line
// cache, how a toggle moves the caret and publishes the folds, the 160 ms
// motion of the body, the placeholder chip and the band of a folded header.

#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_painter.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/fold_motion_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Between frames of the fold motion (frame time comes from the clock).
constexpr int foldMotionFrameMs = 16;

// Only the end is trimmed: "if (x) { " becomes "if (x) {" while indentation stays, and a text of
// nothing but spaces gives an empty string.
QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Moves each channel the given share of its way to 255 and keeps the alpha: a channel of 55 at
// 0.10 becomes 55 + 200 * 0.10 = 75. Amount 0 leaves the colour as it is, 1 gives white.
QColor towardWhite(QColor base, double amount)
{
    const auto mix = [amount](int channel) { return int(std::lround(channel + (255 - channel) * amount)); };
    return QColor(mix(base.red()), mix(base.green()), mix(base.blue()), base.alpha());
}

} // namespace

// The timer comes from the same clock that stamps the motion's ticks, so frame times and timer
// agree.
CodeFieldFolding::CodeFieldFolding(CodeFieldRenderer& box)
    : m_box(box), m_foldMotionTimer(AppClock::instance().createTimer())
{
}

CodeFieldFolding::~CodeFieldFolding() = default;

// drawFoldPlaceholderChip appends one record per chip drawn, so without this call chips from
// earlier paints would pile up.
void CodeFieldFolding::forgetPaintRecords()
{
    m_lastFoldChips.clear();
}

// --- The document's fold table ---

void CodeFieldFolding::attachTable()
{
    ScrivelFoldRanges& folds = table();
    folds.restart();
    folds.setEnabled(m_box.m_enableFolding);
    // The scans read the lines through the box's line cache.
    folds.setLineTextReader([this](qint64 line) { return foldLineText(line); });
    // The box is the connection's context object, so the connection goes when the box is
    // destroyed.
    QObject::connect(&folds, &ScrivelFoldRanges::passApplied, &m_box, [this] {
        m_box.m_layout->markFoldedLinesDirty();
        // Worked out here, with the pass, so that the next keystroke does
        // not walk the new ranges.
        m_box.m_layout->ensureFoldedLineCacheValid();
        m_box.markNeedsPaint();
    });
}

// The reader set in attachTable captures this object; it has to be dropped before this object
// goes, or a later scan would call into it.
void CodeFieldFolding::detachTable()
{
    table().setLineTextReader({});
}

void CodeFieldFolding::scheduleLargeDocumentPass()
{
    if (m_box.m_enableFolding && table().isLargeDocument() && !m_box.m_controller->language().lspFoldRanges())
        table().schedulePass();
}

// The table belongs to the document, so it is looked up through the controller on each call
// instead of being kept as a reference here.
ScrivelFoldRanges& CodeFieldFolding::table() const
{
    return m_box.m_controller->document().foldRanges();
}

FoldRangePtr CodeFieldFolding::rangeAtLine(qint64 line)
{
    if (!m_box.m_enableFolding)
        return nullptr;
    return table().rangeAt(line);
}

QString CodeFieldFolding::foldLineText(qint64 line)
{
    return m_box.m_layout->lineText(line);
}

// Ranges computed anew may hide other lines than before, so the layout's folded lines are marked
// stale together with the table.
void CodeFieldFolding::invalidateRanges(qint64 fromLine)
{
    table().invalidate(fromLine);
    m_box.m_layout->markFoldedLinesDirty();
}

void CodeFieldFolding::shiftRanges(qint64 changeLine, qint64 delta)
{
    // The table's own ranges and the language service's list must move by the same delta, or they
    // would describe different lines. The table is told about the server's list last, once that
    // list has really been shifted.
    table().shiftLines(changeLine, delta);
    m_box.m_layout->markFoldedLinesDirty();
    m_box.m_layout->forgetLineTops();
    m_box.m_controller->language().adjustLspFoldRangesForLineChange(changeLine, delta);
    table().noteServerRangesShifted();
}

void CodeFieldFolding::adoptServerRanges()
{
    // Unchanged ranges cost nothing, invalidated ones only make the folded lines stale, and
    // adopted ones go on to drop line tops and content height and ask for a new layout and paint.
    switch (table().adoptServerRanges(m_box.m_controller->language().lspFoldRangesWereAdjusted())) {
    case ScrivelFoldRanges::Adoption::unchanged:
        return;
    case ScrivelFoldRanges::Adoption::invalidated:
        m_box.m_layout->markFoldedLinesDirty();
        return;
    case ScrivelFoldRanges::Adoption::adopted:
        break;
    }
    m_box.m_layout->markFoldedLinesDirty();
    m_box.m_layout->forgetLineTops();
    m_box.m_layout->forgetContentHeight();
    m_box.markNeedsLayout();
    m_box.markNeedsPaint();
}

// --- Toggle ---

void CodeFieldFolding::addFoldRange(FoldRangePtr range)
{
    if (!range)
        return;
    table().add(std::move(range));
    m_box.m_layout->markFoldedLinesDirty();
}

// A range that starts and ends on the same line has no body to hide, so it is ignored just like a
// line without a range.
void CodeFieldFolding::toggleFold(qint64 line)
{
    const FoldRangePtr range = rangeAtLine(line);
    if (range && range->startLine < range->endLine)
        toggleFoldRange(range);
}

// Collects the body lines that are visible right now, in ascending order and without the header.
// For a range 10 to 15 with a closed nested fold hiding 13 and 14, the result is 11, 12, 15. An
// end line past the document is cut to its last line.
std::vector<qint64> CodeFieldFolding::movingFoldLines(const FoldRange& range)
{
    m_box.m_layout->ensureFoldedLineCacheValid();
    std::vector<qint64> lines;
    const qint64 last = std::min(range.endLine, m_box.m_controller->document().lineCount() - 1);
    for (qint64 line = range.startLine + 1; line <= last; ++line) {
        if (!m_box.m_layout->isLineFolded(line))
            lines.push_back(line);
    }
    return lines;
}

void CodeFieldFolding::toggleFoldRange(const FoldRangePtr& range)
{
    try {
        // A motion still running is ended first, so the new toggle starts from settled line
        // positions and never shares the motion fields with the old one.
        stopFoldMotion();
        if (range->startLine >= range->endLine)
            return;
        const bool fold = !range->isFolded;
        // Taken before the table changes: once the range is folded its body counts as hidden and
        // this list would come out empty.
        std::vector<qint64> moving = movingFoldLines(*range);
        // Set before the caret can move and held until the toggle is finished: the last motion
        // tick, the branch without animation or the error handler clears it.
        m_box.m_suppressCaretReveal = true;
        if (fold) {
            // The caret leaves while the body is still shown, so it does not end up on a hidden
            // line.
            moveCaretOutOfFold(*range);
            table().foldWithChildren(range);
        } else {
            table().unfoldWithChildren(range);
            m_box.m_layout->markFoldedLinesDirty();
            // movingFoldLines asks the layout which lines are hidden, so the cache has to reflect
            // the opened range before the list is taken again.
            m_box.m_layout->rebuildFoldedLineCache();
            // Lines that stay hidden under nested folds that came back do
            // not move.
            moving = movingFoldLines(*range);
        }
        // The height below counts one line height per line, for example 3 lines of 20 give 60.
        // Wrapped lines can be taller, so with line wrap on the fold switches at once.
        const bool animate = !m_reducedMotion && !m_box.m_lineWrap && !moving.empty();
        const double height = double(moving.size()) * m_box.m_lineHeight;

        // The new fold state is published before the layout map is rebuilt and the caret placement
        // and content height are dropped, as these depend on which lines are shown.
        table().publishFoldings(false);
        m_box.m_layout->rebuildLayoutMap();
        m_box.m_layout->markFoldedLinesDirty();
        m_box.m_caret->forgetCaretPlacement();
        m_box.m_layout->forgetContentHeight();

        if (animate && height >= 1) {
            // The motion takes over from here: its last tick allows the caret reveal again and
            // clamps the scroll position, so the steps below must not run yet.
            startFoldMotion(std::move(moving), fold, range, height);
            return;
        }
        m_box.m_suppressCaretReveal = false;
        m_box.markNeedsLayout();
        m_box.markNeedsPaint();
        // The callback runs after the frame, when the shorter content has been laid out. The box
        // may be destroyed or detached by then, hence the guarded pointer and the check.
        QPointer<CodeFieldRenderer> box(&m_box);
        FrameScheduler::instance().addPostFrameCallback([box] {
            if (box && box->m_attached)
                box->m_folding->clampScrollAfterFold();
        });
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error toggling fold: ") + ErrorText::of(error);
        // Puts the motion and the caret reveal back to rest, so that a failed toggle cannot leave
        // the reveal switched off.
        stopFoldMotion();
        m_box.m_suppressCaretReveal = false;
    }
}

void CodeFieldFolding::moveCaretOutOfFold(const FoldRange& range)
{
    ScrivelController& c = *m_box.m_controller;
    const qint64 caretLine = c.document().getLineAtOffset(c.selectionInText().extentOffset);
    if (caretLine <= range.startLine || caretLine > range.endLine)
        return;
    // Document offsets count Unicode scalars, not UTF-16 units: an emoji is two QChars but one
    // step here, so QString::size() would land too far right.
    const ScalarOffset end = c.document().getLineStartOffset(range.startLine) + ScalarOffsets::scalarLength(c.document().getLineText(range.startLine));
    c.setSelectionImmediately(TextSelection::collapsed(end));
}

void CodeFieldFolding::clampScrollAfterFold()
{
    if (!m_box.m_vscroll)
        return;
    // Folding shortens the content, which can leave the view scrolled past its new end. A position
    // within the extent is not touched, and the target never goes below 0.
    if (ScrivelScrollPosition* position = m_box.m_vscroll->firstPosition()) {
        if (position->pixels() > position->maxScrollExtent())
            position->jumpTo(std::max(0.0, position->maxScrollExtent()));
    }
}

// --- Motion ---

void CodeFieldFolding::startFoldMotion(std::vector<qint64> lines, bool isFold, FoldRangePtr range, double height)
{
    m_foldMotionRange = std::move(range);
    m_foldMotionIsFold = isFold;
    m_foldMotionHeight = height;
    // The set is filled before the vector is moved away on the next line. The set answers whether
    // a painted line belongs to the body; the vector keeps the order that gives each line its
    // place.
    m_foldMotionLineSet = std::set<qint64>(lines.cbegin(), lines.cend());
    m_foldMotionLines = std::move(lines);
    m_foldMotionProgress = 0;
    // Left empty so that the first tick becomes time zero; the wait before that tick then takes
    // nothing off the motion.
    m_foldMotionStartUs.reset();
    m_foldMotionActive = true;
    m_box.m_layout->forgetLineTops();
    m_box.markNeedsLayout();
    m_box.markNeedsPaint();
    requestFoldMotionFrame();
}

void CodeFieldFolding::requestFoldMotionFrame()
{
    // Each tick asks for the next one, so the chain ends as soon as a tick returns without calling
    // this. The clock's milliseconds are turned into the microseconds the tick works with.
    m_foldMotionTimer->start(std::chrono::milliseconds(foldMotionFrameMs), false,
        [this] { onFoldMotionTick(AppClock::instance().monotonicMs() * 1000); });
}

void CodeFieldFolding::onFoldMotionTick(qint64 timeStampUs)
{
    if (!m_foldMotionActive || !m_box.m_attached)
        return;
    if (!m_foldMotionStartUs)
        m_foldMotionStartUs = timeStampUs;
    const double t = ScrivelFoldMotionHelper::progressForElapsed(std::chrono::microseconds(timeStampUs - *m_foldMotionStartUs));
    m_foldMotionProgress = ScrivelFoldMotionHelper::easedProgress(t);
    // The motion shifts the lines below the body on every frame, so positions and heights measured
    // for the previous frame are no longer valid.
    m_box.m_layout->forgetLineTops();
    m_box.m_caret->forgetCaretPlacement();
    m_box.m_layout->forgetContentHeight();
    m_box.markNeedsLayout();
    m_box.markNeedsPaint();
    if (t >= 1) {
        stopFoldMotion();
        m_box.m_suppressCaretReveal = false;
        clampScrollAfterFold();
        return;
    }
    requestFoldMotionFrame();
}

void CodeFieldFolding::stopFoldMotion()
{
    m_foldMotionTimer->stop();
    // Read before the range is reset. With no motion running the call changes nothing visible and
    // the layout's caches are kept; otherwise values measured in mid-motion must go.
    const bool wasMoving = m_foldMotionRange != nullptr;
    m_foldMotionRange.reset();
    m_foldMotionActive = false;
    m_foldMotionProgress = 1.0;
    m_foldMotionHeight = 0;
    m_foldMotionStartUs.reset();
    m_foldMotionLines.clear();
    m_foldMotionLineSet.clear();
    if (wasMoving) {
        m_box.m_layout->forgetLineTops();
        m_box.m_layout->forgetContentHeight();
    }
}

// Zero while nothing moves, so callers can add it to a height without asking first.
double CodeFieldFolding::foldMotionRemainder() const
{
    if (!m_foldMotionRange)
        return 0;
    return ScrivelFoldMotionHelper::extraYAfterFold(m_foldMotionIsFold, m_foldMotionHeight, m_foldMotionProgress);
}

double CodeFieldFolding::foldMotionClipHeight() const
{
    if (!m_foldMotionRange)
        return 0;
    return ScrivelFoldMotionHelper::clipHeight(m_foldMotionIsFold, m_foldMotionHeight, m_foldMotionProgress);
}

double CodeFieldFolding::foldMotionPaintYDeltaAfterLine(qint64 line) const
{
    if (!m_foldMotionRange)
        return 0;
    if (m_foldMotionIsFold)
        return line == m_foldMotionRange->startLine ? foldMotionRemainder() : 0;
    return !m_foldMotionLines.empty() && line == m_foldMotionLines.back() ? foldMotionRemainder() : 0;
}

std::optional<QRectF> CodeFieldFolding::foldMotionBodyClipRect(QPointF offset, bool forGutter)
{
    if (!m_foldMotionRange)
        return std::nullopt;
    const double height = foldMotionClipHeight();
    // Half a pixel or less shows nothing, and callers take the missing rectangle as a sign to skip
    // the body.
    if (height <= 0.5)
        return std::nullopt;
    // The clip starts at the header's lower edge: a header top of 200, a line height of 20 and a
    // scroll of 50 give 170 below the offset.
    const double top
        = offset.y() + m_box.m_layout->getLineYOffset(m_foldMotionRange->startLine, m_box.hasActiveFolds()) + m_box.m_lineHeight - m_box.scrollY();
    if (forGutter)
        return QRectF(offset.x(), top, m_box.m_size.width(), height);
    return QRectF(offset.x() + CodeFieldRenderer::gutterColumnWidth, top, m_box.m_size.width() - CodeFieldRenderer::gutterColumnWidth, height);
}

bool CodeFieldFolding::enterFoldMotionBody(QPainter& painter, QPointF offset, bool forGutter, qint64 line, bool& clipOpen)
{
    const bool inBody = m_foldMotionRange && !m_foldMotionIsFold && m_foldMotionLineSet.count(line);
    // The first line past the body ends the clip, otherwise the lines below it would be cut off as
    // well.
    if (clipOpen && !inBody) {
        painter.restore();
        clipOpen = false;
    }
    // Lines outside an unfolding body are drawn normally, and so are body lines once the clip is
    // open. During a fold this is the way out for all lines, since their body is drawn separately.
    if (!inBody || clipOpen)
        return true;
    const std::optional<QRectF> clip = foldMotionBodyClipRect(offset, forGutter);
    if (!clip)
        return false;
    painter.save();
    // Intersecting keeps the clip the caller has already set, so the body cannot spill outside it.
    painter.setClipRect(*clip, Qt::IntersectClip);
    clipOpen = true;
    return true;
}

void CodeFieldFolding::drawFoldMotionCollapsedBody(QPainter& painter, QPointF offset)
{
    if (!m_foldMotionRange || !m_foldMotionIsFold)
        return;
    const std::optional<QRectF> clip = foldMotionBodyClipRect(offset, false);
    if (!clip)
        return;
    painter.save();
    painter.setClipRect(*clip, Qt::IntersectClip);
    const double startTop = m_box.m_layout->getLineYOffset(m_foldMotionRange->startLine, m_box.hasActiveFolds());
    // The layout no longer has places for these hidden lines, so they are stacked under the header
    // by index: with a header top of 200 and a line height of 20, the first goes to 220, the
    // second to 240.
    for (std::size_t i = 0; i < m_foldMotionLines.size(); ++i)
        m_box.m_painter->paintSourceLineText(painter, m_foldMotionLines[i], offset, startTop + m_box.m_lineHeight * double(i + 1));
    painter.restore();
}

void CodeFieldFolding::drawFoldMotionCollapsedGutterNumbers(
    const QFont& font, QPainter& painter, QColor color, QPointF offset, double fontSize)
{
    if (!m_foldMotionRange || !m_foldMotionIsFold)
        return;
    const std::optional<QRectF> clip = foldMotionBodyClipRect(offset, true);
    if (!clip)
        return;
    painter.save();
    painter.setClipRect(*clip, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const double startTop = m_box.m_layout->getLineYOffset(m_foldMotionRange->startLine, m_box.hasActiveFolds());
    for (std::size_t i = 0; i < m_foldMotionLines.size(); ++i) {
        const QString number = QString::number(m_foldMotionLines[i] + 1);
        const double width = metrics.horizontalAdvance(number);
        // The number is centred in the gutter column, then moved left by half the font size when
        // folding is on: 7 for a size of 14.
        const double left = offset.x() + (CodeFieldRenderer::gutterColumnWidth - width) / 2 - (m_box.m_enableFolding ? fontSize / 2 : 0);
        const double top = offset.y() + startTop + m_box.m_lineHeight * double(i + 1) - m_box.scrollY();
        painter.drawText(QRectF(left, top, width + 1, m_box.m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter, number);
    }
    painter.restore();
}

// --- Chip and band ---

ScrivelParagraphPtr CodeFieldFolding::buildFoldChipParagraph(const QString& label, QColor color) const
{
    ScrivelParagraph::Style style = m_box.paragraphStyle();
    style.color = color;
    // The line height is the bare font size, so the chip stays lower than a code line.
    // QFont::pixelSize() is -1 for a font set in points, which is when 14 is used.
    style.lineHeight = style.font.pixelSize() > 0 ? style.font.pixelSize() : 14;
    return std::make_shared<const ScrivelParagraph>(label, style, ScrivelParagraph::unbounded);
}

void CodeFieldFolding::drawFoldPlaceholderChip(QPainter& painter, const FoldRange& range,
    const ScrivelParagraph& paragraph, const QString& text, QPointF offset, double contentY)
{
    const auto root = m_box.m_theme.find(QStringLiteral("root"));
    const QColor base = root != m_box.m_theme.end() && root->second.backgroundColor ? *root->second.backgroundColor
                                                                              : ThemeRole::foldGroundFallback.toQColor();
    const QColor fill = towardWhite(base, 0.10);
    const QColor border = towardWhite(base, 0.22);
    QColor labelColor;
    // The theme's comment colour is taken as it is; only the substitute, the root text colour or
    // the built-in ink, is made translucent.
    if (const auto comment = m_box.m_theme.find(QStringLiteral("comment")); comment != m_box.m_theme.end() && comment->second.color) {
        labelColor = *comment->second.color;
    } else {
        labelColor = root != m_box.m_theme.end() && root->second.color ? *root->second.color
                                                                 : ThemeRole::editorDecorationInk.toQColor();
        labelColor.setAlpha(180);
    }
    // The range may reach past the end of the document, and the label is made from the text of its
    // last line, so that line must exist.
    const qint64 endLine = std::clamp<qint64>(range.endLine, 0, m_box.m_controller->document().lineCount() - 1);
    const QString label = ScrivelFoldMotionHelper::placeholderLabel(foldLineText(endLine));
    const ScrivelParagraphPtr chipText = buildFoldChipParagraph(label, labelColor);

    double width = paragraph.maxIntrinsicWidth();
    // When the header ends in an opening brace, the chip starts where the brace does and covers
    // it: a text width of 120 and a brace of 8 put the start at 112, before the gap of 2.
    if (trimmedRight(text).endsWith(QLatin1Char('{')))
        width = std::max(0.0, width - m_box.buildParagraph(QStringLiteral("{"), ScrivelParagraph::unbounded)->maxIntrinsicWidth());
    const double left = offset.x() + CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft + width + 2 - (m_box.m_lineWrap ? 0 : m_box.hScroll());
    const double labelHeight = chipText->height();
    // The label gets 1 pixel above and below, but the chip stays at least 2 lower than the line: a
    // label of 14 in a line of 20 gives 16, a label of 19 gives 18.
    const double chipHeight = std::min(m_box.m_lineHeight - 2, labelHeight + 2);
    const double chipWidth = chipText->maxIntrinsicWidth() + 12;
    const double lineTop = offset.y() + contentY - m_box.scrollY();
    const QRectF chip(left, lineTop + (m_box.m_lineHeight - chipHeight) / 2, chipWidth, chipHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(chip, 4, 4);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawPath(path);
    painter.restore();
    CodeFieldPainter::paintParagraph(painter, *chipText, QPointF(chip.left() + 6, lineTop + (m_box.m_lineHeight - labelHeight) / 2));
    // Recorded in paint coordinates with the scroll already taken off, so the record holds for
    // this paint only.
    m_lastFoldChips.append({chip, label});
}

void CodeFieldFolding::drawFoldedLineHighlights(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    if (!foldsActive)
        return;
    for (const auto& [start, range] : m_box.m_controller->document().foldings()) {
        // The document lists folds from its whole length, so those whose header lies outside the
        // painted lines are passed over.
        if (!range || !range->isFolded || range->startLine < firstLine || range->startLine > lastLine)
            continue;
        const double top = offset.y() + m_box.m_layout->getLineYOffset(range->startLine, true) - m_box.scrollY();
        // A wrapped header takes several rows, and the band has to cover them all.
        const double height = m_box.m_lineWrap ? m_box.m_layout->getWrappedLineHeight(range->startLine) : m_box.m_lineHeight;
        painter.fillRect(QRectF(offset.x() + CodeFieldRenderer::gutterColumnWidth, top, m_box.m_size.width() - CodeFieldRenderer::gutterColumnWidth, height),
            ThemeRole::foldedShade.toQColor());
    }
}

// --- The box's side ---

void CodeFieldRenderer::addFoldRange(FoldRangePtr range)
{
    m_folding->addFoldRange(std::move(range));
}

void CodeFieldRenderer::toggleFold(LineIndex line)
{
    m_folding->toggleFold(line.value());
}

const std::vector<qint64>& CodeFieldRenderer::Testing::foldMotionLines() const
{
    return m_renderer.m_folding->m_foldMotionLines;
}

const QList<CodeFieldRenderer::PaintedFoldChip>& CodeFieldRenderer::Testing::lastFoldChips() const
{
    return m_renderer.m_folding->m_lastFoldChips;
}

bool CodeFieldRenderer::Testing::foldMotionActive() const
{
    return m_renderer.m_folding->foldMotionActive();
}

// Hands out the live table itself; a change made through it does not mark the folded lines stale
// as addFoldRange does.
FoldingMap& CodeFieldRenderer::Testing::foldRanges()
{
    return ScrivelFoldRanges::Testing(m_renderer.m_folding->table()).table();
}

// Goes straight to the table, past the box's folding setting that rangeAtLine checks first.
FoldRangePtr CodeFieldRenderer::Testing::getOrComputeFoldRange(qint64 line)
{
    return m_renderer.m_folding->table().rangeAt(line);
}

double CodeFieldRenderer::Testing::foldMotionRemainder() const
{
    return m_renderer.m_folding->foldMotionRemainder();
}
