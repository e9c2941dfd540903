#pragma once
// The design intent of a screen or site ("orvane-design-brief" block or a
// "Design brief" section) in twelve named parts.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AiDesignBriefEntry {
    QString key;   // one of the canonical keys
    QString value; // never empty

    bool operator==(const AiDesignBriefEntry&) const = default;
};

struct AiDesignBrief {
    // At least one; at most one per key, in the order each key first appeared.
    QList<AiDesignBriefEntry> entries;

    // None for a blank body or one that yields no entry.
    static std::optional<AiDesignBrief> parse(const QString& body);
    // The canonical keys in their canonical (display) order.
    static const QStringList& canonicalKeys();
    // The key a name stands for (lower case, blanks as "_", three aliases), or
    // the empty text when it names none.
    static QString normalizeKey(const QString& name);
    // Canonical keys in canonical order, then any other keys in stored order.
    QList<AiDesignBriefEntry> orderedEntries() const;

    bool operator==(const AiDesignBrief&) const = default;
};
