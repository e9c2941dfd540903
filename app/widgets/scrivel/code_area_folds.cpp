// Folding in the render box: where fold ranges come from (the language
// server's ranges, a per-line scan of brackets, indentation and tags in
// documents of up to 10 000 lines, one native pass over larger ones), how a
// toggle folds nested ranges and moves the caret, the 160 ms motion of the
// body, the placeholder chip and the band of a folded header.
//
// The table m_foldRanges maps a start line to its range or to null: a null
// entry means "computed, no fold here"; a missing key "not computed yet".

#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/scrivel/code_area.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/fold_motion_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

// Between frames of the fold motion (frame time comes from the clock).
constexpr int foldMotionFrameMs = 16;

int leadingBlanks(const QString& text)
{
    int count = 0;
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        ++count;
    }
    return count;
}

QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QColor towardWhite(QColor base, double amount)
{
    const auto mix = [amount](int channel) { return int(std::lround(channel + (255 - channel) * amount)); };
    return QColor(mix(base.red()), mix(base.green()), mix(base.blue()), base.alpha());
}

} // namespace

// --- Lookup ---

FoldRangePtr CodeFieldRenderer::getFoldRangeAtLine(qint64 line)
{
    if (!m_enableFolding)
        return nullptr;
    return getOrComputeFoldRange(line);
}

bool CodeFieldRenderer::isLargeDocument() const
{
    return m_controller->document().lineCount() > largeDocumentLines;
}

QString CodeFieldRenderer::foldLineText(qint64 line)
{
    auto cached = m_lineTextCache.constFind(line);
    if (cached == m_lineTextCache.constEnd())
        cached = m_lineTextCache.insert(line, m_controller->document().getLineText(line));
    return *cached;
}

FoldRangePtr CodeFieldRenderer::getOrComputeFoldRange(qint64 line)
{
    if (const auto known = m_foldRanges.find(line); known != m_foldRanges.end())
        return known->second;
    ScrivelController& c = *m_controller;
    if (c.language().lspFoldRanges()) {
        if (const auto server = c.language().lspFoldRanges()->find(line); server != c.language().lspFoldRanges()->end() && server->second) {
            m_foldRanges[line] = server->second;
            return server->second;
        }
    }
    if (isLargeDocument()) {
        if (!m_foldComputationRunning && c.document().version() != m_nativeFoldsVersion)
            scheduleAsyncFoldComputation();
        return nullptr;
    }
    FoldRangePtr computed = computeFoldRangeForLine(line);
    m_foldRanges[line] = computed;
    return computed;
}

FoldRangePtr CodeFieldRenderer::computeFoldRangeForLine(qint64 line)
{
    if (!m_enableFolding)
        return nullptr;
    const QString text = foldLineText(line);
    const bool colonHeader = text.trimmed().endsWith(QLatin1Char(':'));
    // A line that ends in an opening tag qualifies too: the tag rule below
    // is for bare tags, which hold no bracket.
    if (!text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('[')) && !text.contains(QLatin1Char('('))
        && !colonHeader && !extractOpeningTagName(text))
        return nullptr;

    // One scan from the line down: every bracket pair that closes on a later
    // line stores its range, so the lines below mostly hit the table.
    static constexpr std::array<std::pair<char16_t, char16_t>, 3> kinds{{{u'{', u'}'}, {u'[', u']'}, {u'(', u')'}}};
    std::array<std::vector<qint64>, 3> stacks;
    const auto stillOpen = [&stacks, line] {
        return std::any_of(stacks.cbegin(), stacks.cend(), [line](const std::vector<qint64>& stack) {
            return std::find(stack.cbegin(), stack.cend(), line) != stack.cend();
        });
    };
    bool found = false;
    const qint64 count = m_controller->document().lineCount();
    for (qint64 i = line; i < count; ++i) {
        const QString current = i == line ? text : foldLineText(i);
        for (QChar ch : current) {
            for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
                if (ch == kinds[kind].first) {
                    stacks[kind].push_back(i);
                } else if (ch == kinds[kind].second && !stacks[kind].empty()) {
                    const qint64 opened = stacks[kind].back();
                    stacks[kind].pop_back();
                    if (opened < i && m_foldRanges.find(opened) == m_foldRanges.end())
                        m_foldRanges[opened] = std::make_shared<FoldRange>(opened, i);
                    if (opened == line)
                        found = true;
                }
            }
        }
        if (found && !stillOpen()) {
            const auto stored = m_foldRanges.find(line);
            return stored == m_foldRanges.end() ? nullptr : stored->second;
        }
    }

    if (const auto stored = m_foldRanges.find(line); stored != m_foldRanges.end()) {
        const FoldRangePtr bracket = stored->second;
        if (bracket && colonHeader) {
            // Another bracket of the header never closed: an indentation
            // block that ends earlier is the better fold.
            const FoldRangePtr indent = computeIndentFoldRangeForLine(line, text);
            if (indent && indent->endLine < bracket->endLine)
                return indent;
            m_foldRanges[line] = bracket;
        }
        return bracket;
    }
    if (FoldRangePtr indent = computeIndentFoldRangeForLine(line, text))
        return indent;
    if (const std::optional<QString> tag = extractOpeningTagName(text)) {
        const std::optional<qint64> closing = findMatchingClosingTagLine(*tag, line);
        if (closing && *closing > line)
            return std::make_shared<FoldRange>(line, *closing);
    }
    return nullptr;
}

FoldRangePtr CodeFieldRenderer::computeIndentFoldRangeForLine(qint64 line, const QString& text)
{
    if (!text.trimmed().endsWith(QLatin1Char(':')))
        return nullptr;
    const int base = leadingBlanks(text);
    const qint64 limit = std::min(m_controller->document().lineCount(), line + indentBlockSearchLines);
    qint64 last = line;
    for (qint64 i = line + 1; i < limit; ++i) {
        const QString current = foldLineText(i);
        if (current.trimmed().isEmpty())
            continue;
        if (leadingBlanks(current) <= base)
            break;
        last = i;
    }
    if (last <= line)
        return nullptr;
    auto range = std::make_shared<FoldRange>(line, last);
    m_foldRanges[line] = range;
    return range;
}

std::optional<QString> CodeFieldRenderer::extractOpeningTagName(const QString& text)
{
    static const QRegularExpression openingTag(QStringLiteral("<([A-Za-z][A-Za-z0-9:_-]*)(?:\\s[^>]*)?>$"));
    const QString trimmed = trimmedRight(text);
    if (trimmed.endsWith(QLatin1String("/>")) || trimmed.endsWith(QLatin1String("-->")))
        return std::nullopt;
    const QRegularExpressionMatch match = openingTag.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<qint64> CodeFieldRenderer::findMatchingClosingTagLine(const QString& tag, qint64 line)
{
    const QString escaped = QRegularExpression::escape(tag);
    const QRegularExpression opening(QStringLiteral("<") + escaped + QStringLiteral("(?:\\s[^>]*)?>"));
    const QRegularExpression closing(QStringLiteral("</") + escaped + QStringLiteral("\\s*>"));
    int depth = 1;
    const qint64 count = m_controller->document().lineCount();
    for (qint64 i = line + 1; i < count; ++i) {
        const QString text = foldLineText(i);
        QRegularExpressionMatchIterator opens = opening.globalMatch(text);
        while (opens.hasNext()) {
            if (!opens.next().captured().endsWith(QLatin1String("/>")))
                ++depth;
        }
        QRegularExpressionMatchIterator closes = closing.globalMatch(text);
        while (closes.hasNext()) {
            closes.next();
            if (--depth == 0)
                return i;
        }
    }
    return std::nullopt;
}

// --- The native pass over large documents ---

void CodeFieldRenderer::scheduleAsyncFoldComputation()
{
    if (!m_enableFolding || m_controller->language().lspFoldRanges())
        return;
    m_foldComputationTimer->start(
        std::chrono::milliseconds(foldComputationDelayMs), false, [this] { runAsyncFoldComputation(); });
}

void CodeFieldRenderer::runAsyncFoldComputation()
{
    ScrivelController& c = *m_controller;
    if (!m_enableFolding || c.language().lspFoldRanges())
        return;
    m_foldComputationRunning = true;
    const quint64 passToken = m_foldPasses.next();
    // The pass reads the text as it is now; an answer for a text edited
    // meanwhile would put folds on the wrong lines, so it is dropped.
    const qint64 version = c.document().version();
    const auto failed = [this, passToken](const QString& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error computing folds in isolate: ") + error;
        if (m_foldPasses.isCurrent(passToken))
            m_foldComputationRunning = false;
    };
    QFuture<QList<NativeFoldRange>> pass;
    try {
        pass = foldsComputeAll(c.document().nativeText());
    } catch (const std::exception& error) {
        failed(ErrorText::of(error));
        return;
    }
    pass.then(this, [this, version, passToken, failed](QFuture<QList<NativeFoldRange>> done) {
        QList<NativeFoldRange> ranges;
        try {
            ranges = done.result();
        } catch (const std::exception& error) {
            failed(ErrorText::of(error));
            return;
        }
        if (!m_foldPasses.isCurrent(passToken))
            return;
        m_foldComputationRunning = false;
        if (!m_controller || m_controller->document().version() != version)
            return;
        m_nativeFoldsVersion = version;
        const FoldingMap& foldings = m_controller->document().foldings();
        for (const NativeFoldRange& native : std::as_const(ranges)) {
            const auto known = m_foldRanges.find(native.startLine);
            if (known != m_foldRanges.end() && known->second)
                continue;
            auto range = std::make_shared<FoldRange>(native.startLine, native.endLine);
            if (const auto earlier = foldings.find(native.startLine);
                earlier != foldings.end() && earlier->second && earlier->second->isFolded) {
                range->isFolded = true;
                range->originallyFoldedChildren = earlier->second->originallyFoldedChildren;
            }
            m_foldRanges[native.startLine] = range;
        }
        markFoldedLinesDirty();
        // Worked out here, with the pass, so that the next keystroke does
        // not walk the new ranges.
        ensureFoldedLineCacheValid();
        markNeedsPaint();
    });
}

void CodeFieldRenderer::invalidateFoldRanges(qint64 fromLine)
{
    if (fromLine > 0)
        m_foldRanges.erase(m_foldRanges.lower_bound(fromLine), m_foldRanges.end());
    else
        m_foldRanges.clear();
    m_nativeFoldsVersion = -1;
    markFoldedLinesDirty();
    if (m_enableFolding && isLargeDocument())
        scheduleAsyncFoldComputation();
}

bool CodeFieldRenderer::foldRangesStructurallyEqual(const FoldingMap& other) const
{
    if (other.size() != m_foldRanges.size())
        return false;
    for (const auto& [key, range] : other) {
        const auto mine = m_foldRanges.find(key);
        if (mine == m_foldRanges.end() || !mine->second || !range)
            return false;
        if (mine->second->startLine != range->startLine || mine->second->endLine != range->endLine
            || mine->second->isFolded != range->isFolded)
            return false;
    }
    return true;
}

void CodeFieldRenderer::adoptLspFoldRanges()
{
    ScrivelController& c = *m_controller;
    const auto sameObjects = [](const std::optional<FoldingMap>& a, const std::optional<FoldingMap>& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || (a->size() == b->size() && std::equal(a->cbegin(), a->cend(), b->cbegin()));
    };
    if (sameObjects(c.language().lspFoldRanges(), m_lastLspFoldRanges))
        return;
    m_lastLspFoldRanges = c.language().lspFoldRanges();
    if (!c.language().lspFoldRanges()) {
        if (!c.language().lspFoldRangesWereAdjusted())
            invalidateFoldRanges();
        return;
    }
    const FoldingMap& incoming = *c.language().lspFoldRanges();
    if (foldRangesStructurallyEqual(incoming))
        return;
    const FoldingMap& foldings = c.document().foldings();
    const auto at = [](const FoldingMap& map, qint64 line) -> FoldRangePtr {
        const auto found = map.find(line);
        return found == map.end() ? nullptr : found->second;
    };
    const auto takeOver = [](const FoldRangePtr& range, const FoldRangePtr& from) {
        range->isFolded = true;
        range->originallyFoldedChildren = from->originallyFoldedChildren;
    };
    FoldingMap adopted;
    for (const auto& [key, range] : incoming) {
        if (!range)
            continue;
        adopted[key] = range;
        if (range->isFolded)
            continue;
        FoldRangePtr same = at(m_foldRanges, range->startLine);
        if (!same)
            same = at(foldings, range->startLine);
        if (same) {
            if (same->isFolded)
                takeOver(range, same);
            continue;
        }
        // A range that moved by a line or three and kept most of its length
        // keeps its folded state.
        const qint64 length = range->endLine - range->startLine;
        for (qint64 distance = 1; distance <= 3; ++distance) {
            FoldRangePtr near;
            for (const FoldRangePtr& candidate : {at(m_foldRanges, key - distance), at(m_foldRanges, key + distance),
                     at(foldings, key - distance), at(foldings, key + distance)}) {
                if (candidate) {
                    near = candidate;
                    break;
                }
            }
            if (!near)
                continue;
            const qint64 theirs = near->endLine - near->startLine;
            if (near->isFolded && std::abs(double(theirs - length)) <= 0.3 * double(theirs)) {
                takeOver(range, near);
                break;
            }
        }
    }
    m_foldRanges = adopted;
    FoldingMap folded;
    for (const auto& [key, range] : adopted) {
        if (range->isFolded)
            folded[range->startLine] = range;
    }
    c.document().setFoldings(std::move(folded));
    c.document().rebuildFoldSortedCache();
    markFoldedLinesDirty();
    m_lineYOffsetCache.clear();
    m_hasCachedContentHeight = false;
    markNeedsLayout();
    markNeedsPaint();
}

// --- Toggle ---

void CodeFieldRenderer::addFoldRange(FoldRangePtr range)
{
    if (!range)
        return;
    m_foldRanges[range->startLine] = std::move(range);
    markFoldedLinesDirty();
}

void CodeFieldRenderer::toggleFold(qint64 line)
{
    const FoldRangePtr range = getFoldRangeAtLine(line);
    if (range && range->startLine < range->endLine)
        toggleFoldRange(range);
}

std::vector<qint64> CodeFieldRenderer::movingFoldLines(const FoldRange& range)
{
    ensureFoldedLineCacheValid();
    std::vector<qint64> lines;
    const qint64 last = std::min(range.endLine, m_controller->document().lineCount() - 1);
    for (qint64 line = range.startLine + 1; line <= last; ++line) {
        if (!m_foldedLines.count(line))
            lines.push_back(line);
    }
    return lines;
}

void CodeFieldRenderer::toggleFoldRange(const FoldRangePtr& range)
{
    try {
        stopFoldMotion();
        if (range->startLine >= range->endLine)
            return;
        const bool fold = !range->isFolded;
        std::vector<qint64> moving = movingFoldLines(*range);
        m_suppressCaretReveal = true;
        if (fold) {
            moveCaretOutOfFold(*range);
            foldWithChildren(range);
        } else {
            unfoldWithChildren(range);
            markFoldedLinesDirty();
            rebuildFoldedLineCache();
            // Lines that stay hidden under nested folds that came back do
            // not move.
            moving = movingFoldLines(*range);
        }
        const bool animate = !m_reducedMotion && !m_lineWrap && !moving.empty();
        const double height = double(moving.size()) * m_lineHeight;

        FoldingMap all;
        for (const auto& [start, candidate] : m_foldRanges) {
            if (candidate)
                all[start] = candidate;
        }
        m_controller->document().setFoldings(std::move(all));
        m_controller->document().rebuildFoldSortedCache();
        rebuildLayoutMap();
        markFoldedLinesDirty();
        m_caretInfoCache.clear();
        m_caretLineCacheOffset = -1;
        m_hasCachedContentHeight = false;

        if (animate && height >= 1) {
            startFoldMotion(std::move(moving), fold, range, height);
            return;
        }
        m_suppressCaretReveal = false;
        markNeedsLayout();
        markNeedsPaint();
        QPointer<CodeFieldRenderer> self(this);
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self && self->m_attached)
                self->clampScrollAfterFold();
        });
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error toggling fold: ") + ErrorText::of(error);
        stopFoldMotion();
        m_suppressCaretReveal = false;
    }
}

void CodeFieldRenderer::foldWithChildren(const FoldRangePtr& range)
{
    range->clearOriginallyFoldedChildren();
    for (const auto& [start, other] : m_foldRanges) {
        if (!other || other == range || !other->isFolded)
            continue;
        if (range->startLine < other->startLine && other->endLine <= range->endLine) {
            range->addOriginallyFoldedChild(other);
            other->isFolded = false;
        }
    }
    range->isFolded = true;
}

void CodeFieldRenderer::unfoldWithChildren(const FoldRangePtr& range)
{
    range->isFolded = false;
    for (const FoldRangePtr& child : std::as_const(range->originallyFoldedChildren)) {
        if (child && range->startLine < child->startLine && child->endLine <= range->endLine)
            child->isFolded = true;
    }
    range->clearOriginallyFoldedChildren();
}

void CodeFieldRenderer::moveCaretOutOfFold(const FoldRange& range)
{
    ScrivelController& c = *m_controller;
    const qint64 caretLine = c.document().getLineAtOffset(c.selectionInText().extentOffset);
    if (caretLine <= range.startLine || caretLine > range.endLine)
        return;
    const ScalarOffset end = c.document().getLineStartOffset(range.startLine) + ScalarOffsets::scalarLength(c.document().getLineText(range.startLine));
    c.setSelectionImmediately(TextSelection::collapsed(end));
}

void CodeFieldRenderer::clampScrollAfterFold()
{
    if (!m_vscroll)
        return;
    if (ScrivelScrollPosition* position = m_vscroll->firstPosition()) {
        if (position->pixels() > position->maxScrollExtent())
            position->jumpTo(std::max(0.0, position->maxScrollExtent()));
    }
}

// --- Motion ---

void CodeFieldRenderer::startFoldMotion(std::vector<qint64> lines, bool isFold, FoldRangePtr range, double height)
{
    m_foldMotionRange = std::move(range);
    m_foldMotionIsFold = isFold;
    m_foldMotionHeight = height;
    m_foldMotionLineSet = std::set<qint64>(lines.cbegin(), lines.cend());
    m_foldMotionLines = std::move(lines);
    m_foldMotionProgress = 0;
    m_foldMotionStartUs.reset();
    m_foldMotionActive = true;
    m_lineYOffsetCache.clear();
    markNeedsLayout();
    markNeedsPaint();
    requestFoldMotionFrame();
}

void CodeFieldRenderer::requestFoldMotionFrame()
{
    m_foldMotionTimer->start(std::chrono::milliseconds(foldMotionFrameMs), false,
        [this] { onFoldMotionTick(AppClock::instance().monotonicMs() * 1000); });
}

void CodeFieldRenderer::onFoldMotionTick(qint64 timeStampUs)
{
    if (!m_foldMotionActive || !m_attached)
        return;
    if (!m_foldMotionStartUs)
        m_foldMotionStartUs = timeStampUs;
    const double t = ScrivelFoldMotionHelper::progressForElapsed(std::chrono::microseconds(timeStampUs - *m_foldMotionStartUs));
    m_foldMotionProgress = ScrivelFoldMotionHelper::easedProgress(t);
    m_lineYOffsetCache.clear();
    m_caretInfoCache.clear();
    m_caretLineCacheOffset = -1;
    m_hasCachedContentHeight = false;
    markNeedsLayout();
    markNeedsPaint();
    if (t >= 1) {
        stopFoldMotion();
        m_suppressCaretReveal = false;
        clampScrollAfterFold();
        return;
    }
    requestFoldMotionFrame();
}

void CodeFieldRenderer::stopFoldMotion()
{
    m_foldMotionTimer->stop();
    const bool wasMoving = m_foldMotionRange != nullptr;
    m_foldMotionRange.reset();
    m_foldMotionActive = false;
    m_foldMotionProgress = 1.0;
    m_foldMotionHeight = 0;
    m_foldMotionStartUs.reset();
    m_foldMotionLines.clear();
    m_foldMotionLineSet.clear();
    if (wasMoving) {
        m_lineYOffsetCache.clear();
        m_hasCachedContentHeight = false;
    }
}

double CodeFieldRenderer::foldMotionRemainder() const
{
    if (!m_foldMotionRange)
        return 0;
    return ScrivelFoldMotionHelper::extraYAfterFold(m_foldMotionIsFold, m_foldMotionHeight, m_foldMotionProgress);
}

double CodeFieldRenderer::foldMotionClipHeight() const
{
    if (!m_foldMotionRange)
        return 0;
    return ScrivelFoldMotionHelper::clipHeight(m_foldMotionIsFold, m_foldMotionHeight, m_foldMotionProgress);
}

double CodeFieldRenderer::foldMotionPaintYDeltaAfterLine(qint64 line) const
{
    if (!m_foldMotionRange)
        return 0;
    if (m_foldMotionIsFold)
        return line == m_foldMotionRange->startLine ? foldMotionRemainder() : 0;
    return !m_foldMotionLines.empty() && line == m_foldMotionLines.back() ? foldMotionRemainder() : 0;
}

std::optional<QRectF> CodeFieldRenderer::foldMotionBodyClipRect(QPointF offset, bool forGutter)
{
    if (!m_foldMotionRange)
        return std::nullopt;
    const double height = foldMotionClipHeight();
    if (height <= 0.5)
        return std::nullopt;
    const double top
        = offset.y() + getLineYOffset(m_foldMotionRange->startLine, hasActiveFolds()) + m_lineHeight - scrollY();
    if (forGutter)
        return QRectF(offset.x(), top, m_size.width(), height);
    return QRectF(offset.x() + gutterColumnWidth, top, m_size.width() - gutterColumnWidth, height);
}

bool CodeFieldRenderer::enterFoldMotionBody(QPainter& painter, QPointF offset, bool forGutter, qint64 line, bool& clipOpen)
{
    const bool inBody = m_foldMotionRange && !m_foldMotionIsFold && m_foldMotionLineSet.count(line);
    if (clipOpen && !inBody) {
        painter.restore();
        clipOpen = false;
    }
    if (!inBody || clipOpen)
        return true;
    const std::optional<QRectF> clip = foldMotionBodyClipRect(offset, forGutter);
    if (!clip)
        return false;
    painter.save();
    painter.setClipRect(*clip, Qt::IntersectClip);
    clipOpen = true;
    return true;
}

void CodeFieldRenderer::drawFoldMotionCollapsedBody(QPainter& painter, QPointF offset)
{
    if (!m_foldMotionRange || !m_foldMotionIsFold)
        return;
    const std::optional<QRectF> clip = foldMotionBodyClipRect(offset, false);
    if (!clip)
        return;
    painter.save();
    painter.setClipRect(*clip, Qt::IntersectClip);
    const double startTop = getLineYOffset(m_foldMotionRange->startLine, hasActiveFolds());
    for (std::size_t i = 0; i < m_foldMotionLines.size(); ++i)
        paintSourceLineText(painter, m_foldMotionLines[i], offset, startTop + m_lineHeight * double(i + 1));
    painter.restore();
}

void CodeFieldRenderer::drawFoldMotionCollapsedGutterNumbers(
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
    const double startTop = getLineYOffset(m_foldMotionRange->startLine, hasActiveFolds());
    for (std::size_t i = 0; i < m_foldMotionLines.size(); ++i) {
        const QString number = QString::number(m_foldMotionLines[i] + 1);
        const double width = metrics.horizontalAdvance(number);
        const double left = offset.x() + (gutterColumnWidth - width) / 2 - (m_enableFolding ? fontSize / 2 : 0);
        const double top = offset.y() + startTop + m_lineHeight * double(i + 1) - scrollY();
        painter.drawText(QRectF(left, top, width + 1, m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter, number);
    }
    painter.restore();
}

// --- Chip and band ---

ScrivelParagraphPtr CodeFieldRenderer::buildFoldChipParagraph(const QString& label, QColor color) const
{
    ScrivelParagraph::Style style = paragraphStyle();
    style.color = color;
    style.lineHeight = style.font.pixelSize() > 0 ? style.font.pixelSize() : 14;
    return std::make_shared<const ScrivelParagraph>(label, style, ScrivelParagraph::unbounded);
}

void CodeFieldRenderer::drawFoldPlaceholderChip(QPainter& painter, const FoldRange& range,
    const ScrivelParagraph& paragraph, const QString& text, QPointF offset, double contentY)
{
    const auto root = m_theme.find(QStringLiteral("root"));
    const QColor base = root != m_theme.end() && root->second.backgroundColor ? *root->second.backgroundColor
                                                                              : ThemeRole::foldGroundFallback.toQColor();
    const QColor fill = towardWhite(base, 0.10);
    const QColor border = towardWhite(base, 0.22);
    QColor labelColor;
    if (const auto comment = m_theme.find(QStringLiteral("comment")); comment != m_theme.end() && comment->second.color) {
        labelColor = *comment->second.color;
    } else {
        labelColor = root != m_theme.end() && root->second.color ? *root->second.color
                                                                 : ThemeRole::editorDecorationInk.toQColor();
        labelColor.setAlpha(180);
    }
    const qint64 endLine = std::clamp<qint64>(range.endLine, 0, m_controller->document().lineCount() - 1);
    const QString label = ScrivelFoldMotionHelper::placeholderLabel(foldLineText(endLine));
    const ScrivelParagraphPtr chipText = buildFoldChipParagraph(label, labelColor);

    double width = paragraph.maxIntrinsicWidth();
    if (trimmedRight(text).endsWith(QLatin1Char('{')))
        width = std::max(0.0, width - buildParagraph(QStringLiteral("{"), ScrivelParagraph::unbounded)->maxIntrinsicWidth());
    const double left = offset.x() + gutterColumnWidth + paddingLeft + width + 2 - (m_lineWrap ? 0 : hScroll());
    const double labelHeight = chipText->height();
    const double chipHeight = std::min(m_lineHeight - 2, labelHeight + 2);
    const double chipWidth = chipText->maxIntrinsicWidth() + 12;
    const double lineTop = offset.y() + contentY - scrollY();
    const QRectF chip(left, lineTop + (m_lineHeight - chipHeight) / 2, chipWidth, chipHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(chip, 4, 4);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawPath(path);
    painter.restore();
    paintParagraph(painter, *chipText, QPointF(chip.left() + 6, lineTop + (m_lineHeight - labelHeight) / 2));
    m_lastFoldChips.append({chip, label});
}

void CodeFieldRenderer::drawFoldedLineHighlights(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    if (!foldsActive)
        return;
    for (const auto& [start, range] : m_controller->document().foldings()) {
        if (!range || !range->isFolded || range->startLine < firstLine || range->startLine > lastLine)
            continue;
        const double top = offset.y() + getLineYOffset(range->startLine, true) - scrollY();
        const double height = m_lineWrap ? getWrappedLineHeight(range->startLine) : m_lineHeight;
        painter.fillRect(QRectF(offset.x() + gutterColumnWidth, top, m_size.width() - gutterColumnWidth, height),
            ThemeRole::foldedShade.toQColor());
    }
}
