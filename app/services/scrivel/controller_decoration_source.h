#pragma once
// The render box's decorations as the controller's language-server session
// keeps them: the occurrences of the symbol under the caret and the inlay
// hints with whether they are shown.

#include "services/scrivel/decoration_source.h"

#include <QPointer>

class ScrivelController;

class ScrivelControllerDecorationSource final : public ScrivelDecorationSource {
public:
    explicit ScrivelControllerDecorationSource(ScrivelController* controller) : m_controller(controller) {}
    QList<DocumentHighlight> documentHighlights() const override;
    QList<InlayHint> inlayHints() const override;
    bool inlayHintsShown() const override;

private:
    QPointer<ScrivelController> m_controller;
};
