#pragma once
// Stands for the controller's language-server decorations until the
// document session keeps them: lists handed in from outside, empty until
// then. Setting one raises the controller's change flag and notifies it, as
// the session does with a reply.

#include "services/scrivel/decoration_source.h"

#include <QPointer>

class ScrivelController;

class ScrivelDecorationSourceLeast : public ScrivelDecorationSource {
public:
    explicit ScrivelDecorationSourceLeast(ScrivelController* controller);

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
