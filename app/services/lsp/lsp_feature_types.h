#pragma once
// The answers of a language server's feature requests in the editor's form.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// One occurrence of the symbol under the caret (zero-based, UTF-16 characters).
struct DocumentHighlight {
    int startLine = 0;
    int startCharacter = 0;
    int endLine = 0;
    int endCharacter = 0;
    bool operator==(const DocumentHighlight&) const = default;
    // None when a position is not an integer.
    static std::optional<DocumentHighlight> fromLsp(const QVariantMap& object);
};

// One inlay hint: its position, its label (parts joined) and its kind.
struct InlayHint {
    enum class Kind { type, parameter };
    int line = 0;
    int character = 0;
    QString label;
    Kind kind = Kind::type;
    bool paddingLeft = false;
    bool paddingRight = false;
    bool operator==(const InlayHint&) const = default;
    static std::optional<InlayHint> fromLsp(const QVariantMap& object);
};

struct LspSignatureHelps {
    int activeParameter = -1;
    QString documentation;
    QString label;
    QList<QVariantMap> parameters;
    static LspSignatureHelps fromResult(const QVariant& result);
};
