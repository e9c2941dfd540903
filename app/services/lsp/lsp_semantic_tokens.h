#pragma once
// Decoded semantic tokens of a language server and the table that maps their
// type names to editor theme keys.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct LspSemanticToken {
    int line = 0;   // zero-based
    int start = 0;  // column in Unicode scalar values
    int length = 0;
    int typeIndex = 0;
    std::optional<QString> tokenTypeName; // none when the index is outside the legend
    int modifierBitmask = 0;
};

// Token type name to theme keys, first present key wins. "dart" replaces a
// few base entries with its own.
QHash<QString, QStringList> getSemanticMapping(const QString& languageId);


// The protocol's relative stream (five integers a token) as absolute tokens;
// names from `tokenTypes` where the index is inside it. A trailing group of
// fewer than five is not read; an element that is not an integer throws
// std::invalid_argument.
QList<LspSemanticToken> decodeSemanticTokens(const QList<QVariant>& data, const QStringList& tokenTypes);
