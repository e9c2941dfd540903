#include "services/scrivel/find_controller.h"

#include "services/scrivel/controller.h"

#include <exception>

FindController::FindController(ScrivelController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    if (controller) {
        m_textWatch = connect(controller, &ScrivelController::changed, this,
                              [this, seen = controller->documentVersion]() mutable {
                                  // Selection and scroll changes notify too; only edits search again,
                                  // and only while the bar is open: a closed bar's query must not
                                  // light up the next file bound to this document.
                                  if (m_controller->documentVersion == seen)
                                      return;
                                  seen = m_controller->documentVersion;
                                  if (m_active)
                                      search(false);
                              });
    }
}

void FindController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active && !m_query.isEmpty()) {
        search(false);
        return; // search notified
    }
    if (!active) {
        m_matches.clear();
        m_current = -1;
        publishHighlights();
    }
    Q_EMIT changed();
}

void FindController::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    search(true);
}

void FindController::setCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == m_caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    search(false);
}

void FindController::next()
{
    if (m_matches.isEmpty())
        return;
    m_current = (m_current + 1) % int(m_matches.size());
    goToCurrent();
    publishHighlights();
    Q_EMIT changed();
}

void FindController::previous()
{
    if (m_matches.isEmpty())
        return;
    m_current = (m_current - 1 + int(m_matches.size())) % int(m_matches.size());
    goToCurrent();
    publishHighlights();
    Q_EMIT changed();
}

void FindController::search(bool moveCaret)
{
    const qint64 previousStart = m_current >= 0 && m_current < m_matches.size() ? m_matches[m_current].start : -1;
    m_matches.clear();
    m_current = -1;
    if (m_controller && !m_query.isEmpty()) {
        const QString text = m_controller->text();
        const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Literal search: a dot or a bracket is that character.
        for (qsizetype at = text.indexOf(m_query, 0, cs); at >= 0; at = text.indexOf(m_query, at + m_query.size(), cs))
            m_matches.append(FindMatch{at, at + m_query.size()});
        if (!m_matches.isEmpty()) {
            // The caret's place when searching anew, else the match kept.
            const qint64 from = moveCaret || previousStart < 0 ? m_controller->selection().start() : previousStart;
            m_current = 0;
            for (int i = 0; i < m_matches.size(); ++i) {
                if (m_matches[i].start >= from) {
                    m_current = i;
                    break;
                }
            }
            if (moveCaret)
                goToCurrent();
        }
    }
    publishHighlights();
    Q_EMIT changed();
}

void FindController::goToCurrent()
{
    if (!m_controller || m_current < 0)
        return;
    const FindMatch& match = m_matches[m_current];
    m_controller->setSelection(TextSelection::collapsed(match.start));
    try {
        m_controller->scrollToLine(m_controller->getLineAtOffset(match.start), false);
    } catch (const std::exception&) {
        // No render box laid out yet: the caret is placed, nothing to scroll.
    }
}

void FindController::publishHighlights()
{
    if (!m_controller)
        return;
    QList<SearchHighlight> highlights;
    for (int i = 0; i < m_matches.size(); ++i)
        highlights.append(SearchHighlight{m_matches[i].start, m_matches[i].end, i == m_current});
    if (highlights.isEmpty() && m_controller->searchHighlights.isEmpty())
        return;
    m_controller->searchHighlights = highlights;
    m_controller->searchHighlightsChanged = true;
    m_controller->notifyListeners();
}
