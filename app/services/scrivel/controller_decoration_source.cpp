/*
 * Forwards the render box's decoration queries to the language session of the controller, and
 * answers with empty lists or false when the guarded pointer to the controller is null.
 */
#include "services/scrivel/controller_decoration_source.h"

#include "services/scrivel/controller.h"

QList<DocumentHighlight> ScrivelControllerDecorationSource::documentHighlights() const
{
    return m_controller ? m_controller->language().documentHighlights() : QList<DocumentHighlight>();
}

QList<InlayHint> ScrivelControllerDecorationSource::inlayHints() const
{
    return m_controller ? m_controller->language().inlayHints() : QList<InlayHint>();
}

bool ScrivelControllerDecorationSource::inlayHintsShown() const
{
    return m_controller && m_controller->language().inlayHintsShown();
}
