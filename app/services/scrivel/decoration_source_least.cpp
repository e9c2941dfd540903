/*
 * Each setter stores its list first, so the getters serve it even when the QPointer to the
 * controller has gone null.
 */
#include "services/scrivel/decoration_source_least.h"

#include "services/scrivel/controller.h"

ScrivelDecorationSourceLeast::ScrivelDecorationSourceLeast(ScrivelController* controller)
    : m_controller(controller)
{
}

void ScrivelDecorationSourceLeast::setDocumentHighlights(QList<DocumentHighlight> highlights)
{
    m_highlights = std::move(highlights);
    if (!m_controller)
        return;
    // Raised before the notification so that listeners already find the flag set.
    m_controller->documentHighlightsChanged = true;
    m_controller->notifyListeners();
}

void ScrivelDecorationSourceLeast::setInlayHints(QList<InlayHint> hints, bool shown)
{
    m_hints = std::move(hints);
    m_hintsShown = shown;
    if (!m_controller)
        return;
    m_controller->inlayHintsChanged = true;
    m_controller->notifyListeners();
}
