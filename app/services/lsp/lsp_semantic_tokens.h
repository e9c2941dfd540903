#pragma once
// Decoded semantic tokens of a language server and the table that maps their
// type names to editor theme keys.

#include <QHash>
#include <QString>
#include <QStringList>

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
