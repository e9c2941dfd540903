/*
 * Answers fold lookups from one table and keeps that table in step with edits, server answers and
 * folding. A lookup tries the table, then the server's ranges, then a scan of the text that stores
 * what it finds; a large document waits for a delayed native pass instead. Ranges are shared
 * objects, so a changed flag shows wherever the same pointer is held. Folding and unfolding change
 * only the ranges; publishFoldings then hands them to the document.
 */
#include "services/scrivel/fold_ranges.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "kernels/text_store/editor_core_bridge.h"
#include "services/scrivel/document.h"

#include <QDebug>
#include <QFuture>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

int foldLeadingBlanks(const QString& text)
{
    int count = 0;
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        ++count;
    }
    return count;
}

QString foldTrimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

ScrivelFoldRanges::ScrivelFoldRanges(ScrivelDocument& document)
    : m_document(document), m_passTimer(AppClock::instance().createTimer())
{
}

ScrivelFoldRanges::~ScrivelFoldRanges() = default;

const std::optional<FoldingMap>& ScrivelFoldRanges::serverRanges() const
{
    static const std::optional<FoldingMap> none;
    return m_serverRanges ? m_serverRanges() : none;
}

QString ScrivelFoldRanges::lineText(qint64 line) const
{
    return m_lineText ? m_lineText(line) : m_document.getLineText(line);
}

bool ScrivelFoldRanges::isLargeDocument() const
{
    return m_document.lineCount() > largeDocumentLines;
}

// --- Lookup ---

FoldRangePtr ScrivelFoldRanges::rangeAt(qint64 line)
{
    // A null entry ends the lookup too, so a line computed as having no fold is not searched among
    // the server's ranges here; a later server range for it comes in through adoptServerRanges.
    if (const auto known = m_table.find(line); known != m_table.end())
        return known->second;
    const std::optional<FoldingMap>& server = serverRanges();
    if (server) {
        if (const auto found = server->find(line); found != server->end() && found->second) {
            m_table[line] = found->second;
            return found->second;
        }
    }
    if (isLargeDocument()) {
        if (!m_passRunning && m_document.version() != m_nativeVersion)
            schedulePass();
        // Nothing is stored for the line, so it still counts as not computed and the next lookup
        // asks again.
        return nullptr;
    }
    FoldRangePtr computed = computeRangeForLine(line);
    // The scan may already have stored ranges for this line and for lines below; this assignment
    // settles the line's own entry, null included, so the next lookup does not scan again.
    m_table[line] = computed;
    return computed;
}

void ScrivelFoldRanges::add(FoldRangePtr range)
{
    if (range)
        m_table[range->startLine] = std::move(range);
}

void ScrivelFoldRanges::restart()
{
    m_passTimer->stop();
    // Stopping the timer does not reach a pass that is already running; with its token no longer
    // current, its answer is dropped when it arrives.
    m_passes.invalidate();
    m_passRunning = false;
    m_nativeVersion = -1;
    m_lastServerRanges.reset();
    m_table.clear();
    for (const auto& [start, range] : m_document.foldings()) {
        if (range)
            m_table[start] = range;
    }
}

FoldRangePtr ScrivelFoldRanges::computeRangeForLine(qint64 line)
{
    if (!m_enabled)
        return nullptr;
    const QString text = lineText(line);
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
    // One closed pair is not enough to end the scan: in "if (a) {" the round pair closes on the
    // header line itself, while the curly one may close many lines below.
    const auto stillOpen = [&stacks, line] {
        return std::any_of(stacks.cbegin(), stacks.cend(), [line](const std::vector<qint64>& stack) {
            return std::find(stack.cbegin(), stack.cend(), line) != stack.cend();
        });
    };
    bool found = false;
    const qint64 count = m_document.lineCount();
    for (qint64 i = line; i < count; ++i) {
        const QString current = i == line ? text : lineText(i);
        for (QChar ch : current) {
            for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
                if (ch == kinds[kind].first) {
                    stacks[kind].push_back(i);
                } else if (ch == kinds[kind].second && !stacks[kind].empty()) {
                    const qint64 opened = stacks[kind].back();
                    stacks[kind].pop_back();
                    if (opened < i && m_table.find(opened) == m_table.end())
                        m_table[opened] = std::make_shared<FoldRange>(opened, i);
                    if (opened == line)
                        found = true;
                }
            }
        }
        if (found && !stillOpen()) {
            const auto stored = m_table.find(line);
            return stored == m_table.end() ? nullptr : stored->second;
        }
    }

    if (const auto stored = m_table.find(line); stored != m_table.end()) {
        const FoldRangePtr bracket = stored->second;
        if (bracket && colonHeader) {
            // Another bracket of the header never closed: an indentation
            // block that ends earlier is the better fold.
            const FoldRangePtr indent = computeIndentRangeForLine(line, text);
            if (indent && indent->endLine < bracket->endLine)
                return indent;
            // computeIndentRangeForLine has stored its own range under this line even when it is
            // not the one chosen, so the bracket range is put back.
            m_table[line] = bracket;
        }
        return bracket;
    }
    if (FoldRangePtr indent = computeIndentRangeForLine(line, text))
        return indent;
    if (const std::optional<QString> tag = extractOpeningTagName(text)) {
        const std::optional<qint64> closing = findMatchingClosingTagLine(*tag, line);
        if (closing && *closing > line)
            return std::make_shared<FoldRange>(line, *closing);
    }
    return nullptr;
}

FoldRangePtr ScrivelFoldRanges::computeIndentRangeForLine(qint64 line, const QString& text)
{
    if (!text.trimmed().endsWith(QLatin1Char(':')))
        return nullptr;
    const int base = foldLeadingBlanks(text);
    // A block that runs past the limit is not given up; it ends at its last non-blank line inside
    // the searched part.
    const qint64 limit = std::min(m_document.lineCount(), line + indentBlockSearchLines);
    qint64 last = line;
    for (qint64 i = line + 1; i < limit; ++i) {
        const QString current = lineText(i);
        if (current.trimmed().isEmpty())
            continue;
        if (foldLeadingBlanks(current) <= base)
            break;
        last = i;
    }
    if (last <= line)
        return nullptr;
    auto range = std::make_shared<FoldRange>(line, last);
    m_table[line] = range;
    return range;
}

std::optional<QString> ScrivelFoldRanges::extractOpeningTagName(const QString& text)
{
    static const QRegularExpression openingTag(QStringLiteral("<([A-Za-z][A-Za-z0-9:_-]*)(?:\\s[^>]*)?>$"));
    const QString trimmed = foldTrimmedRight(text);
    // The pattern alone would accept both endings, since its attribute part takes any character
    // but ">": "<br />" would open a br, and a comment ending in "<b -->" would open a b.
    if (trimmed.endsWith(QLatin1String("/>")) || trimmed.endsWith(QLatin1String("-->")))
        return std::nullopt;
    const QRegularExpressionMatch match = openingTag.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<qint64> ScrivelFoldRanges::findMatchingClosingTagLine(const QString& tag, qint64 line)
{
    const QString escaped = QRegularExpression::escape(tag);
    // After the name only white space or ">" may follow, so a search for "a" does not count
    // "<abbr>". Self-closing tags still match and are sorted out below by their ending.
    const QRegularExpression opening(QStringLiteral("<") + escaped + QStringLiteral("(?:\\s[^>]*)?>"));
    const QRegularExpression closing(QStringLiteral("</") + escaped + QStringLiteral("\\s*>"));
    // The header's own tag is the 1. With another opening tag of that name on the next line and
    // closing tags on the two lines after it, depth goes 2, 1, 0, and the last of these lines is
    // returned.
    int depth = 1;
    const qint64 count = m_document.lineCount();
    for (qint64 i = line + 1; i < count; ++i) {
        const QString text = lineText(i);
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

// --- Following the text ---

bool ScrivelFoldRanges::forgetLine(qint64 line)
{
    const auto own = m_table.find(line);
    if (own == m_table.end())
        return false;
    const bool wasFolded = own->second && own->second->isFolded;
    // The entry is erased, not set to null, because null would mean that the line has been
    // computed and has no fold.
    m_table.erase(own);
    return wasFolded;
}

void ScrivelFoldRanges::invalidate(qint64 fromLine)
{
    // Ranges that start above fromLine stay, even when they reach past it. The document's foldings
    // are not touched, so a later native pass or server answer can still take the folded state
    // from them.
    if (fromLine > 0)
        m_table.erase(m_table.lower_bound(fromLine), m_table.end());
    else
        m_table.clear();
    m_nativeVersion = -1;
    if (m_enabled && isLargeDocument())
        schedulePass();
}

void ScrivelFoldRanges::shiftLines(qint64 changeLine, qint64 delta)
{
    FoldingMap shifted;
    FoldingMap folded;
    for (const auto& [start, range] : m_table) {
        // Null entries are dropped instead of moved, so their lines are computed again on the next
        // lookup.
        if (!range)
            continue;
        FoldRangePtr kept;
        if (range->endLine < changeLine) {
            kept = range;
        } else if (range->startLine < changeLine) {
            const qint64 end = range->endLine + delta;
            if (end < range->startLine)
                continue;
            // With changeLine 10 and delta -3, a range 4-20 becomes 4-17, 15-20 becomes 12-17, and
            // 2-9 keeps its object. Changed ranges get new objects because the old ones may be
            // shared with other maps, whose keys would no longer fit.
            kept = std::make_shared<FoldRange>(range->startLine, end);
        } else {
            const qint64 newStart = range->startLine + delta;
            const qint64 newEnd = range->endLine + delta;
            if (newStart < 0 || newEnd < newStart)
                continue;
            kept = std::make_shared<FoldRange>(newStart, newEnd);
        }
        if (kept != range) {
            kept->isFolded = range->isFolded;
            kept->originallyFoldedChildren = range->originallyFoldedChildren;
        }
        shifted[kept->startLine] = kept;
        if (kept->isFolded)
            folded[kept->startLine] = kept;
    }
    m_table = std::move(shifted);
    m_document.setFoldings(std::move(folded));
    m_document.rebuildFoldSortedCache();
}

void ScrivelFoldRanges::noteServerRangesShifted()
{
    m_lastServerRanges = serverRanges();
}

bool ScrivelFoldRanges::structurallyEqual(const FoldingMap& other) const
{
    if (other.size() != m_table.size())
        return false;
    for (const auto& [key, range] : other) {
        const auto mine = m_table.find(key);
        // A null on either side counts as a difference, so a table that holds a line without a
        // fold never equals the other map.
        if (mine == m_table.end() || !mine->second || !range)
            return false;
        if (mine->second->startLine != range->startLine || mine->second->endLine != range->endLine
            || mine->second->isFolded != range->isFolded)
            return false;
    }
    return true;
}

ScrivelFoldRanges::Adoption ScrivelFoldRanges::adoptServerRanges(bool serverRangesWereAdjusted)
{
    const std::optional<FoldingMap>& server = serverRanges();
    const auto sameObjects = [](const std::optional<FoldingMap>& a, const std::optional<FoldingMap>& b) {
        if (a.has_value() != b.has_value())
            return false;
        // Entries are compared by key and pointer, so a new answer with the same lines still
        // counts as new. The sizes must be compared first, as std::equal reads as many entries
        // from b as a has.
        return !a || (a->size() == b->size() && std::equal(a->cbegin(), a->cend(), b->cbegin()));
    };
    if (sameObjects(server, m_lastServerRanges))
        return Adoption::unchanged;
    // Remembered before any of the returns below, so the same answer is not examined again on the
    // next call.
    m_lastServerRanges = server;
    if (!server) {
        if (serverRangesWereAdjusted)
            return Adoption::unchanged;
        invalidate();
        return Adoption::invalidated;
    }
    const FoldingMap& incoming = *server;
    if (structurallyEqual(incoming))
        return Adoption::unchanged;
    const FoldingMap& foldings = m_document.foldings();
    const auto at = [](const FoldingMap& map, qint64 line) -> FoldRangePtr {
        const auto found = map.find(line);
        return found == map.end() ? nullptr : found->second;
    };
    // This marks the server's own range objects. The comparison with the last seen ranges looks at
    // pointers, so the changed flags do not make the answer look new.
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
        FoldRangePtr same = at(m_table, range->startLine);
        if (!same)
            same = at(foldings, range->startLine);
        // A range on the same start line settles the matter whatever its length: folded, it passes
        // its state on; unfolded, it keeps the neighbours from being asked.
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
            // Only the first range present at each distance is judged, the table before the
            // document's foldings and the line above before the line below. If it is unfolded or
            // too different in length, the search goes one line further out.
            for (const FoldRangePtr& candidate : {at(m_table, key - distance), at(m_table, key + distance),
                     at(foldings, key - distance), at(foldings, key + distance)}) {
                if (candidate) {
                    near = candidate;
                    break;
                }
            }
            if (!near)
                continue;
            const qint64 theirs = near->endLine - near->startLine;
            // The tolerance is 30 percent of the old length: an old range of length 10 passes its
            // folded state to new ones of length 7 to 13.
            if (near->isFolded && std::abs(double(theirs - length)) <= 0.3 * double(theirs)) {
                takeOver(range, near);
                break;
            }
        }
    }
    // From here on the table and the server's map share the same range objects.
    m_table = adopted;
    FoldingMap folded;
    for (const auto& [key, range] : adopted) {
        if (range->isFolded)
            folded[range->startLine] = range;
    }
    m_document.setFoldings(std::move(folded));
    m_document.rebuildFoldSortedCache();
    return Adoption::adopted;
}

// --- Folding ---

void ScrivelFoldRanges::foldWithChildren(const FoldRangePtr& range)
{
    // Folding 10-30 around a folded 12-15 remembers 12-15 and clears its flag. The range must not
    // be null and should not be folded already: the list is emptied first, and children unfolded
    // by the earlier call would not be found again.
    range->clearOriginallyFoldedChildren();
    for (const auto& [start, other] : m_table) {
        if (!other || other == range || !other->isFolded)
            continue;
        if (range->startLine < other->startLine && other->endLine <= range->endLine) {
            range->addOriginallyFoldedChild(other);
            other->isFolded = false;
        }
    }
    range->isFolded = true;
}

void ScrivelFoldRanges::unfoldWithChildren(const FoldRangePtr& range)
{
    range->isFolded = false;
    for (const FoldRangePtr& child : std::as_const(range->originallyFoldedChildren)) {
        // A remembered child is folded again only while it still lies inside the range.
        if (child && range->startLine < child->startLine && child->endLine <= range->endLine)
            child->isFolded = true;
    }
    range->clearOriginallyFoldedChildren();
}

void ScrivelFoldRanges::publishFoldings(bool foldedOnly)
{
    FoldingMap published;
    for (const auto& [start, range] : m_table) {
        if (range && (!foldedOnly || range->isFolded))
            published[start] = range;
    }
    m_document.setFoldings(std::move(published));
    m_document.rebuildFoldSortedCache();
}

// --- The native pass over large documents ---

void ScrivelFoldRanges::schedulePass()
{
    // An empty server map counts as an answer too; only an unset one lets the pass run.
    if (!m_enabled || serverRanges())
        return;
    m_passTimer->start(std::chrono::milliseconds(computationDelayMs), false, [this] { runPass(); });
}

void ScrivelFoldRanges::stopPass()
{
    m_passTimer->stop();
}

void ScrivelFoldRanges::runPass()
{
    // Checked again because the server may have answered, or folding been turned off, during the
    // delay.
    if (!m_enabled || serverRanges())
        return;
    m_passRunning = true;
    const quint64 passToken = m_passes.next();
    // The pass reads the text as it is now; an answer for a text edited
    // meanwhile would put folds on the wrong lines, so it is dropped.
    const qint64 version = m_document.version();
    const auto failed = [this, passToken](const QString& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error computing folds in isolate: ") + error;
        // A failing older pass must not clear the flag while a newer one is still running.
        if (m_passes.isCurrent(passToken))
            m_passRunning = false;
    };
    QFuture<QList<NativeFoldRange>> pass;
    try {
        pass = foldsComputeAll(m_document.nativeText());
    } catch (const std::exception& error) {
        failed(ErrorText::of(error));
        return;
    }
    // The continuation takes the future itself, so it also runs when the pass failed and result()
    // throws inside the try. With this as context it runs in this object's thread, and not at all
    // once the object is destroyed.
    pass.then(this, [this, version, passToken, failed](QFuture<QList<NativeFoldRange>> done) {
        QList<NativeFoldRange> ranges;
        try {
            ranges = done.result();
        } catch (const std::exception& error) {
            failed(ErrorText::of(error));
            return;
        }
        if (!m_passes.isCurrent(passToken))
            return;
        m_passRunning = false;
        // The version is not recorded for a dropped answer, so the next lookup of a line without
        // an entry schedules a new pass.
        if (m_document.version() != version)
            return;
        m_nativeVersion = version;
        const FoldingMap& foldings = m_document.foldings();
        for (const NativeFoldRange& native : std::as_const(ranges)) {
            const auto known = m_table.find(native.startLine);
            // A range already in the table keeps its object and folded state; a null entry gives
            // way to the native range.
            if (known != m_table.end() && known->second)
                continue;
            auto range = std::make_shared<FoldRange>(native.startLine, native.endLine);
            // After an invalidation the table no longer knows what was folded, so the state comes
            // from the document's foldings.
            if (const auto earlier = foldings.find(native.startLine);
                earlier != foldings.end() && earlier->second && earlier->second->isFolded) {
                range->isFolded = true;
                range->originallyFoldedChildren = earlier->second->originallyFoldedChildren;
            }
            m_table[native.startLine] = range;
        }
        Q_EMIT passApplied();
    });
}
