#pragma once
// One occurrence of the symbol under the caret, as the language server
// reported it for the document (zero-based lines, code-point columns).

#include <QVariantMap>
#include <QtGlobal>

#include <optional>

struct DocumentHighlight {
    qint64 startLine = 0;
    qint64 startCharacter = 0;
    qint64 endLine = 0;
    qint64 endCharacter = 0;
    bool operator==(const DocumentHighlight&) const = default;
    // One entry of a server's reply; none when a position is not an integer.
    static std::optional<DocumentHighlight> fromLsp(const QVariantMap& object);
};
