// The render box's text path: what changed since it last ran, from the
// edits the notifications carried or by comparing the texts, and the
// patches of the highlighter, the caches, the layout map and the fold table
// that follow.

#include "widgets/scrivel/code_area_text_path.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_painter.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The lines a text change spans: old lines line..line+removed became new
// lines line..line+added, found from the common start and end of the texts
// (compared a block at a time).
ChangedLines changedLinesBetween(const QString& before, const QString& after)
{
    constexpr qsizetype block = 4096;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix + block <= shorter
           && std::memcmp(before.constData() + prefix, after.constData() + prefix, block * sizeof(QChar)) == 0)
        prefix += block;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    const qsizetype limit = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + block <= limit
           && std::memcmp(before.constData() + before.size() - suffix - block,
                          after.constData() + after.size() - suffix - block, block * sizeof(QChar))
                  == 0)
        suffix += block;
    while (suffix < limit && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QStringView old(before);
    const QStringView now(after);
    ChangedLines changed;
    changed.line = int(old.left(prefix).count(u'\n'));
    changed.removed = int(old.mid(prefix, old.size() - prefix - suffix).count(u'\n'));
    changed.added = int(now.mid(prefix, now.size() - prefix - suffix).count(u'\n'));
    return changed;
}

// Two changes one after the other as one: the lines the first changed and
// those the second changed, spanned by one range of old and new lines.
ChangedLines followedBy(const ChangedLines& first, const ChangedLines& second)
{
    const int start = std::min(first.line, second.line);
    // The end of both in the lines between the two changes.
    const int middleEnd = std::max(first.line + first.added, second.line + second.removed);
    ChangedLines both;
    both.line = start;
    both.removed = middleEnd - (first.added - first.removed) - start;
    both.added = middleEnd + (second.added - second.removed) - start;
    return both;
}

} // namespace

CodeFieldTextPath::CodeFieldTextPath(CodeFieldRenderer& box)
    : m_box(box), m_deferredLayoutTimer(AppClock::instance().createTimer())
{
}

CodeFieldTextPath::~CodeFieldTextPath() = default;

void CodeFieldTextPath::start()
{
    const ScrivelDocument& document = m_box.m_controller->document();
    m_lineCount = document.lineCount();
    // The box starts from the document as it is: an edit made before it
    // existed counts as processed (the bracket boxes wait for none).
    m_lastText = document.snapshot();
    m_lastTextVersion = document.version();
}

void CodeFieldTextPath::detach()
{
    m_deferredLayoutTimer->stop();
}

void CodeFieldTextPath::noteChange(const ScrivelChange& change)
{
    noteEdits(change);
    if (change.range)
        m_dirtyRange = change.range;
    if (change.line)
        m_dirtyLine = change.line;
}

bool CodeFieldTextPath::textMoved() const
{
    return m_box.m_controller->document().version() != m_lastTextVersion;
}

void CodeFieldTextPath::noteEdits(const ScrivelChange& change)
{
    if (change.textReset) {
        m_unreadReset = true;
        m_unreadEdits.clear();
        m_unreadEditsIncomplete = false;
    }
    if (change.editsIncomplete) {
        m_unreadEdits.clear();
        m_unreadEditsIncomplete = true;
        return;
    }
    for (const DocumentEdit& edit : change.edits) {
        if (m_unreadEditsIncomplete)
            return;
        if (m_unreadEdits.size() >= CodeFieldRenderer::unreadEditLimit) {
            m_unreadEdits.clear();
            m_unreadEditsIncomplete = true;
            return;
        }
        m_unreadEdits.append(edit);
    }
}

std::optional<QList<DocumentEdit>> CodeFieldTextPath::takeUnreadEdits()
{
    QList<DocumentEdit> edits = std::exchange(m_unreadEdits, {});
    const bool incomplete = std::exchange(m_unreadEditsIncomplete, false);
    if (incomplete || !m_lastText || edits.isEmpty())
        return std::nullopt;
    // Every version since the last text path is one edit here, in order.
    qint64 expected = m_lastTextVersion + 1;
    for (const DocumentEdit& edit : edits) {
        if (edit.version != expected++)
            return std::nullopt;
    }
    if (expected - 1 != m_box.m_controller->document().version())
        return std::nullopt;
    return edits;
}

void CodeFieldTextPath::run()
{
    ScrivelController& c = *m_box.m_controller;
    if (c.document().version() == m_lastTextVersion)
        return;
    // A new whole text changed every line: nothing of the old one is read.
    const bool reset = std::exchange(m_unreadReset, false) && m_lastText;
    const std::optional<QList<DocumentEdit>> edits = reset ? std::nullopt : takeUnreadEdits();
    if (reset) {
        m_unreadEdits.clear();
        m_unreadEditsIncomplete = false;
    }
    // The whole text, only when the edits cannot say what changed.
    std::optional<QString> text;
    bool textChanged = true;
    if (reset) {
        textChanged = true;
    } else if (edits) {
        textChanged = std::any_of(
            edits->cbegin(), edits->cend(), [](const DocumentEdit& edit) { return edit.removed != edit.inserted; });
    } else if (m_lastText) {
        text = c.document().text();
        textChanged = *m_lastText != *text;
    }
    if (m_lastText && textChanged) {
        m_box.m_caret->forgetCaretPlacement();
        m_box.m_painter->pauseBracketHighlightDuringTyping();
    }

    // The lines the change spans: the grammar's per-line states must hear of
    // every changed line, also of those of a change that reports only one
    // range (several cursors, a replace-all). The edits say so one at a time;
    // without them, the common start and end of the texts do.
    std::optional<ChangedLines> spanned;
    if (reset) {
        spanned = ChangedLines{0, int(std::max<qint64>(m_lineCount - 1, 0)),
            int(std::max<qint64>(c.document().lineCount() - 1, 0))};
        m_box.m_highlighter->invalidateAll();
        m_box.m_layout->clearFromLine(0);
    } else if (edits && textChanged) {
        for (const DocumentEdit& edit : *edits) {
            const ChangedLines one{int(edit.line), int(edit.removed.count(u'\n')), int(edit.inserted.count(u'\n'))};
            m_box.m_highlighter->noteLinesChanged(one);
            spanned = spanned ? followedBy(*spanned, one) : one;
        }
        m_box.m_layout->clearFromLine(spanned->line);
    } else if (m_lastText && textChanged) {
        spanned = changedLinesBetween(m_lastText->toString(), *text);
        m_box.m_highlighter->noteLinesChanged(*spanned);
        // The first changed line decides how the lines after it look.
        m_box.m_layout->clearFromLine(spanned->line);
    } else if (textChanged) {
        m_box.m_highlighter->invalidateAll();
    }

    // Where the edits were: the grammar's semantic spans move with them, and
    // the caches of offsets after the first one go.
    std::optional<qint64> firstEdited;
    if (edits && textChanged) {
        for (const DocumentEdit& edit : *edits) {
            m_box.m_highlighter->applyEdit(edit.line, edit.column,
                edit.column + ScalarOffsets::scalarLength(edit.removed), edit.inserted, edit.removed);
            firstEdited = std::min(firstEdited.value_or(edit.start), edit.start);
        }
    } else if (m_dirtyRange && m_lastText && text) {
        const QString before = m_lastText->toString();
        const qint64 newLength = ScalarOffsets::scalarLength(*text);
        const qint64 oldLength = ScalarOffsets::scalarLength(before);
        const qint64 start = std::clamp<qint64>(m_dirtyRange->start.value(), 0, newLength);
        const qint64 end = std::clamp<qint64>(m_dirtyRange->end.value(), start, newLength);
        const qint64 startIndex = ScalarOffsets::scalarToStringIndex(*text, start);
        const QString inserted = text->mid(startIndex, ScalarOffsets::scalarToStringIndex(*text, end) - startIndex);
        const qint64 insertedLength = end - start;
        qint64 oldEnd = start + (insertedLength + oldLength - newLength);
        if (oldEnd < start)
            oldEnd = start;
        const qint64 oldStartIndex = ScalarOffsets::scalarToStringIndex(before, start);
        const QString replaced
            = before.mid(oldStartIndex, ScalarOffsets::scalarToStringIndex(before, oldEnd) - oldStartIndex);
        const qint64 editLine = c.document().getLineAtOffset(ScalarOffset(start));
        const qint64 lineStart = c.document().getLineStartOffset(editLine).value();
        m_box.m_highlighter->applyEdit(editLine, start - lineStart, oldEnd - lineStart, inserted, replaced);
        m_box.m_layout->clearFromLine(editLine);
        firstEdited = start;
    }
    if (reset)
        firstEdited = 0;
    if (firstEdited) {
        m_box.m_painter->forgetAfterEdit(*firstEdited);
        m_box.m_decor->forgetDiagnosticBoxes();
        m_box.m_caret->forgetCaretInfo();
    }

    // A changed line of the same count of lines: its caches, its own fold
    // range and its entry in the layout map go; its width may widen the box.
    const auto refreshLine = [&](qint64 line) {
        m_box.m_layout->m_lineWidthCache.remove(line);
        m_box.m_layout->m_lineTextCache.remove(line);
        m_box.m_layout->m_paragraphCache.remove(line);
        m_box.m_layout->m_lineHeightCache.remove(line);
        m_box.m_highlighter->invalidateLine(line);
    };
    const std::optional<qint64> dirtyLine = std::exchange(m_dirtyLine, std::nullopt);
    if (dirtyLine)
        refreshLine(*dirtyLine);
    m_dirtyRange.reset();

    const qint64 count = c.document().lineCount();
    if (count == m_lineCount) {
        // The lines the edits spanned besides the dirty line (a paste over
        // as many lines as it brings, edits on several lines).
        // A change all over the text (a replace-all) rebuilds the map and
        // leaves the widths of its lines to be measured as they are painted.
        std::vector<qint64> lines;
        if (dirtyLine)
            lines.push_back(*dirtyLine);
        bool widened = false;
        if (spanned && spanned->added >= CodeFieldRenderer::layoutMapRebuildDelta) {
            const qint64 last = qint64(spanned->line) + spanned->added;
            for (auto* cache : {&m_box.m_layout->m_lineWidthCache, &m_box.m_layout->m_lineHeightCache})
                cache->removeIf([&](const auto& entry) { return entry.key() >= spanned->line && entry.key() <= last; });
            m_box.m_highlighter->invalidateAll(true);
            m_box.m_layout->rebuildLayoutMap();
        } else if (spanned) {
            for (qint64 line = spanned->line; line <= spanned->line + spanned->added && line < count; ++line) {
                if (line != dirtyLine) {
                    refreshLine(line);
                    lines.push_back(line);
                }
            }
        }
        if (lines.empty()) {
            m_box.markNeedsPaint();
        } else {
            for (const qint64 line : lines) {
                // The line's own range goes (its text decides it anew); the
                // folded lines change only when that range was folded, and
                // working them out again walks every range of the file.
                if (m_box.m_folding->table().forgetLine(line))
                    m_box.m_layout->markFoldedLinesDirty();
                m_box.m_layout->m_lineYOffsetCache.clear();
                const double width = m_box.m_layout->getLineWidth(line);
                if (width > m_box.textAreaWidth() || width > m_box.m_layout->m_maxLineWidth) {
                    m_box.m_layout->m_maxLineWidth = std::max(m_box.m_layout->m_maxLineWidth, width);
                    widened = true;
                }
                m_box.m_layout->updateLayoutMapLine(line);
            }
            if (widened)
                m_box.markNeedsLayout();
            else
                m_box.markNeedsPaint();
        }
    } else {
        // Where the lines came or went: the change's first line, else (a new
        // whole text) the dirty line or the caret's.
        const qint64 changeLine = spanned && !reset ? qint64(spanned->line)
            : dirtyLine                   ? *dirtyLine
                                          : c.document().getLineAtOffset(c.selectionInText().extentOffset);
        const qint64 delta = count - m_lineCount;
        m_lineCount = count;
        m_box.m_layout->clearLineCaches();
        m_box.m_highlighter->invalidateAll(true); // the line states heard of the change above
        if (m_box.m_enableFolding)
            m_box.m_folding->shiftRanges(changeLine, delta);
        else
            m_box.m_folding->invalidateRanges(std::max<qint64>(0, changeLine - 1));
        deferLayout(delta);
        // The extent can sit below the new lines (a whole-text replacement
        // leaves the caret at the end); the patch must stay inside the map.
        const qint64 mapLine = std::clamp<qint64>(changeLine, 0, std::max<qint64>(0, count - 1 - std::max<qint64>(delta, 0)));
        if (reset || std::abs(delta) >= CodeFieldRenderer::layoutMapRebuildDelta || (spanned && spanned->added >= CodeFieldRenderer::layoutMapRebuildDelta)) {
            m_box.m_layout->rebuildLayoutMap();
        } else if (m_box.m_layout->m_layoutMapStale) {
            // The next read builds it whole.
        } else if (delta > 0) {
            m_box.m_layout->updateLayoutMapLine(mapLine);
            for (qint64 i = 1; i <= delta; ++i) {
                const qint64 line = mapLine + i;
                m_box.m_layout->m_layoutMap.insertLine(std::uint64_t(line), std::uint64_t(c.document().getLineText(line).size()),
                    float(m_box.m_lineHeight), c.document().isLineInFoldedRegion(line));
                ++m_box.m_layout->m_layoutMapStats.lineInserts;
            }
        } else {
            for (qint64 i = 0; i < -delta; ++i) {
                m_box.m_layout->m_layoutMap.removeLine(std::uint64_t(mapLine + 1));
                ++m_box.m_layout->m_layoutMapStats.lineRemovals;
            }
            m_box.m_layout->updateLayoutMapLine(mapLine);
        }
        // The lines the change rewrote after those the patch wrote.
        if (spanned && !reset && std::abs(delta) < CodeFieldRenderer::layoutMapRebuildDelta && spanned->added < CodeFieldRenderer::layoutMapRebuildDelta) {
            for (qint64 line = mapLine + std::max<qint64>(delta, 0) + 1;
                 line <= spanned->line + spanned->added && line < count; ++line)
                m_box.m_layout->updateLayoutMapLine(line);
        }
    }

    if (m_box.m_hasFocus && !m_box.m_suppressCaretReveal && textChanged)
        m_box.m_caret->ensureCaretVisible();
    if (textChanged || edits) {
        m_lastText = text ? TextSnapshot(*text) : c.document().snapshot();
        m_lastTextVersion = c.document().version();
    }
}

void CodeFieldTextPath::deferLayout(qint64 delta)
{
    m_deferredLayoutTimer->stop();
    if (std::abs(delta) <= 4) {
        m_layoutDeferred = false;
        m_box.markNeedsLayout();
        m_box.markNeedsPaint();
        m_box.m_caret->scheduleSyncAfterLayout();
        return;
    }
    m_layoutDeferred = true;
    if (m_box.m_layout->m_hasCachedContentHeight) {
        m_box.m_layout->m_cachedContentHeight += double(m_lineCount - m_box.m_layout->m_cachedContentHeightLineCount) * m_box.m_lineHeight;
        m_box.m_layout->m_cachedContentHeightExact = false;
    }
    m_box.m_layout->m_cachedContentHeightLineCount = m_lineCount;
    if (!m_box.m_suppressCaretReveal)
        m_box.m_caret->ensureCaretVisible();
    m_box.markNeedsPaint();
    m_deferredLayoutTimer->start(std::chrono::milliseconds(CodeFieldRenderer::deferredLayoutMs), false, [this] {
        m_layoutDeferred = false;
        m_box.markNeedsLayout();
        m_box.m_caret->scheduleSyncAfterLayout();
    });
}

bool CodeFieldRenderer::Testing::layoutDeferred() const
{
    return m_renderer.m_textPath->layoutDeferred();
}
