#include "services/scrivel/find_controller.h"

#include "infra/async/event_loop_yield.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"

#include <QVarLengthArray>

#include <algorithm>
#include <stdexcept>

namespace {

// A UTF-16 position between the two halves of a surrogate pair.
bool splitsPair(QStringView text, qsizetype position)
{
    return position > 0 && position < text.size() && text[position].isLowSurrogate()
        && text[position - 1].isHighSurrogate();
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether a text unit folds to the ASCII unit `folded` (lower case), as
// Qt's case-insensitive comparison folds it: ASCII by its lower case, other
// units of the basic plane by their folding (the Kelvin sign to "k", the
// long s to "s"); half of a pair never folds into ASCII.
bool foldsTo(char16_t c, char16_t folded)
{
    if (c < 0x80)
        return asciiLower(c) == folded;
    return !QChar::isSurrogate(c) && QChar::toCaseFolded(c) == folded;
}

// The next place at or after `from` where the query stands, as
// QString::indexOf finds it. A case-insensitive search of an ASCII query
// compares the units itself instead of folding every unit of the text
// through Qt's general path.
qsizetype nextMatch(QStringView text, QStringView query, qsizetype from, Qt::CaseSensitivity cs)
{
    const bool ascii = std::all_of(query.begin(), query.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (cs == Qt::CaseSensitive || query.isEmpty() || !ascii)
        return text.indexOf(query, from, cs);
    QVarLengthArray<char16_t, 64> folded;
    for (const QChar c : query)
        folded.append(asciiLower(c.unicode()));
    const qsizetype length = query.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t first = folded[0];
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - (u'a' - u'A')) : first;
    for (qsizetype at = std::max<qsizetype>(from, 0); at + length <= text.size(); ++at) {
        const char16_t c = units[at];
        if (c < 0x80 ? (c != first && c != firstUpper) : !foldsTo(c, first))
            continue;
        qsizetype k = 1;
        while (k < length && foldsTo(units[at + k], folded[k]))
            ++k;
        if (k == length)
            return at;
    }
    return -1;
}

// Every occurrence of the query as literal text, left to right, each search
// going on at the end of the last match. The search works in UTF-16;
// the positions become scalar offsets in one pass over the text.
QList<FindMatch> literalMatches(const QString& text, const QString& query, Qt::CaseSensitivity cs)
{
    QList<FindMatch> matches;
    qsizetype utf16At = 0;
    qint64 scalarAt = 0;
    const auto scalarOf = [&](qsizetype position) {
        const qsizetype span = position - utf16At;
        scalarAt += ScalarOffsets::utf16ToScalarOffset(QStringView(text).sliced(utf16At, span), span);
        utf16At = position;
        return scalarAt;
    };
    qsizetype at = nextMatch(text, query, 0, cs);
    while (at >= 0) {
        const qsizetype end = at + query.size();
        // Half a character is no match (a query that starts or ends inside a pair).
        if (splitsPair(text, at) || splitsPair(text, end)) {
            at = nextMatch(text, query, at + 1, cs);
            continue;
        }
        const qint64 start = scalarOf(at);
        matches.append(FindMatch{start, scalarOf(end)});
        at = nextMatch(text, query, end, cs);
    }
    return matches;
}

} // namespace

FindController::FindController(ScrivelController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    if (controller) {
        m_lastDocumentText = controller->document().text();
        m_lastDocumentVersion = controller->document().version();
        m_documentWatch = connect(controller, &ScrivelController::changed, this, [this] { onDocumentChanged(); });
    }
}

FindController::~FindController()
{
    dispose();
}

void FindController::dispose()
{
    disconnect(m_documentWatch);
    m_controller = nullptr;
}

void FindController::find(const QString& text, bool scrollToMatch)
{
    m_query = text;
    if (text.isEmpty() || !m_controller) {
        clearMatches();
        Q_EMIT changed();
        return;
    }
    const QString document = m_controller->document().text();
    m_lastDocumentText = document;
    m_lastDocumentVersion = m_controller->document().version();
    m_matches = literalMatches(document, text, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    m_current = -1;
    if (!m_matches.isEmpty()) {
        const qint64 from = m_controller->selection().start().value();
        m_current = 0;
        for (int i = 0; i < m_matches.size(); ++i) {
            if (m_matches[i].start >= from) {
                m_current = i;
                break;
            }
        }
    }
    updateHighlights();
    if (scrollToMatch)
        scrollToCurrentMatch();
    Q_EMIT changed();
}

void FindController::next()
{
    if (m_matches.isEmpty())
        return;
    m_current = (m_current + 1) % int(m_matches.size());
    scrollToCurrentMatch();
    updateHighlights();
    Q_EMIT changed();
}

void FindController::previous()
{
    if (m_matches.isEmpty())
        return;
    const int count = int(m_matches.size());
    m_current = (m_current + count - 1) % count;
    scrollToCurrentMatch();
    updateHighlights();
    Q_EMIT changed();
}

void FindController::setCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == m_caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    searchAgain();
}

void FindController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_focusPending = true;
        runAfterCurrentWork(this, [this] {
            if (m_focusPending && m_active)
                Q_EMIT focusRequested();
        });
        if (!m_query.isEmpty()) {
            searchAgain();
            return; // the search notified
        }
    } else {
        m_focusPending = false;
        clearMatches();
    }
    Q_EMIT changed();
}

void FindController::setReplaceMode(bool replaceMode)
{
    if (replaceMode == m_replaceMode)
        return;
    m_replaceMode = replaceMode;
    Q_EMIT changed();
}

void FindController::setFindInputText(const QString& text)
{
    if (text == m_findInput)
        return;
    m_findInput = text;
    find(text);
}

void FindController::onDocumentChanged()
{
    // Selection, scroll and highlight changes notify too; only a new text
    // searches again, and only while the bar is open: a closed bar's query
    // must not light up the next text bound to this document.
    if (!m_active || m_query.isEmpty() || !m_controller)
        return;
    if (m_controller->document().version() == m_lastDocumentVersion)
        return;
    m_lastDocumentVersion = m_controller->document().version();
    const QString text = m_controller->document().text();
    if (text == m_lastDocumentText)
        return;
    m_lastDocumentText = text;
    searchAgain();
}

void FindController::searchAgain()
{
    // Never scrolls: typing with the bar open keeps the view where it is.
    find(m_query, false);
}

void FindController::scrollToCurrentMatch()
{
    if (!m_controller || m_current < 0 || m_current >= m_matches.size())
        return;
    const ScalarOffset start(m_matches[m_current].start);
    const qint64 line = m_controller->document().getLineAtOffset(start);
    // The caret goes to the match's start; the match is not selected.
    m_controller->setSelectionSilently(TextSelection::collapsed(start));
    try {
        m_controller->scrollToLine(line);
    } catch (const std::out_of_range&) {
        throw;
    } catch (const std::logic_error&) {
        // No render box attached yet: the caret is placed, nothing to scroll.
    }
}

void FindController::updateHighlights()
{
    if (!m_controller)
        return;
    QList<SearchHighlight> highlights;
    highlights.reserve(m_matches.size());
    for (int i = 0; i < m_matches.size(); ++i)
        highlights.append(SearchHighlight{ScalarOffset(m_matches[i].start), ScalarOffset(m_matches[i].end), i == m_current});
    m_controller->setSearchHighlights(highlights);
}

void FindController::clearMatches()
{
    m_matches.clear();
    m_current = -1;
    updateHighlights();
}
