#pragma once
// One occurrence of the symbol under the caret, as the language server
// reported it for the document (zero-based lines, code-point columns).

#include <QtGlobal>

struct DocumentHighlight {
    qint64 startLine = 0;
    qint64 startCharacter = 0;
    qint64 endLine = 0;
    qint64 endCharacter = 0;
    bool operator==(const DocumentHighlight&) const = default;
};
