#pragma once
// Decorations handed in from outside (screenshot views, tests), in place of
// the controller's session. Setting one announces its kind through the
// controller, as the session does with a reply.

#include "services/scrivel/decoration_source.h"

#include <QPointer>

class ScrivelController;

class ScrivelFixedDecorationSource : public ScrivelDecorationSource {
public:
    explicit ScrivelFixedDecorationSource(ScrivelController* controller);

    QList<DocumentHighlight> documentHighlights() const override { return m_highlights; }
    QList<InlayHint> inlayHints() const override { return m_hints; }
    bool inlayHintsShown() const override { return m_hintsShown; }

    void setDocumentHighlights(QList<DocumentHighlight> highlights);
    void setInlayHints(QList<InlayHint> hints, bool shown);

private:
    QPointer<ScrivelController> m_controller;
    QList<DocumentHighlight> m_highlights;
    QList<InlayHint> m_hints;
    bool m_hintsShown = false;
};
