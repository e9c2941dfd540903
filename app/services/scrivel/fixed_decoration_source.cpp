/*
 * Stores each handed-in list before announcing its kind, so a listener that reads back through the
 * getters already finds the new values; once the controller is gone, the setters still store but
 * announce nothing.
 */
#include "services/scrivel/fixed_decoration_source.h"

#include "services/scrivel/controller.h"

ScrivelFixedDecorationSource::ScrivelFixedDecorationSource(ScrivelController* controller)
    : m_controller(controller)
{
}

void ScrivelFixedDecorationSource::setDocumentHighlights(QList<DocumentHighlight> highlights)
{
    m_highlights = std::move(highlights);
    if (!m_controller)
        return;
    m_controller->announce(ScrivelChange::documentHighlights);
}

void ScrivelFixedDecorationSource::setInlayHints(QList<InlayHint> hints, bool shown)
{
    m_hints = std::move(hints);
    m_hintsShown = shown;
    if (!m_controller)
        return;
    m_controller->announce(ScrivelChange::inlayHints);
}
