#pragma once
// What the render box paints of the language server's reading of the
// document besides diagnostics and colours: the occurrences of the symbol
// under the caret and the inlay hints with whether they are shown. A change
// of either reaches the render box as the kind of the controller's
// notification (ScrivelChange).

#include "services/scrivel/document_highlight.h"
#include "services/scrivel/inlay_hint.h"

#include <QList>

class ScrivelDecorationSource {
public:
    virtual ~ScrivelDecorationSource() = default;
    virtual QList<DocumentHighlight> documentHighlights() const = 0;
    virtual QList<InlayHint> inlayHints() const = 0;
    virtual bool inlayHintsShown() const = 0;
};
