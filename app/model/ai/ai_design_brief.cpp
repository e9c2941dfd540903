/*
 * Turns the loosely formatted text of a design brief into key and value entries, and sorts them
 * for display. The parser walks the lines once: a "key: value" line becomes an entry at once,
 * while a bare "key:" line opens a heading under which the following lines are collected. Only
 * after the last line are the collected items joined into one value per key. Every key passes
 * through normalizeKey, so parsed entries hold canonical keys only.
 */
#include "model/ai/ai_design_brief.h"

#include "kernels/js/js_text.h"

#include <QHash>

namespace {

// The blank after the marker is required, so "**Goal:** x" and "-5" are not taken for list items.
// Callers rely on the marker and blank being two characters when they cut at 2.
bool startsWithMarker(const QString& content, QChar marker)
{
    return content.size() >= 2 && content[0] == marker && isUnicodeWhiteSpace(content[1].unicode());
}

QString withoutBold(QString text)
{
    return text.remove(QStringLiteral("**"));
}

// Names in first-set order; a repeated name takes the last value.
struct NamedValues {
    // QHash has no fixed iteration order, so this list keeps it. Both members change only through
    // set, which gives each listed name a value.
    QStringList names;
    QHash<QString, QString> values;

    void set(const QString& name, const QString& value)
    {
        if (!values.contains(name))
            names.append(name);
        values.insert(name, value);
    }
};

const QStringList& listKeys()
{
    static const QStringList keys = {QStringLiteral("layout"), QStringLiteral("motion"), QStringLiteral("acceptance")};
    return keys;
}

const QStringList& mapKeys()
{
    static const QStringList keys = {QStringLiteral("states"), QStringLiteral("design_tokens"),
                                     QStringLiteral("accessibility")};
    return keys;
}

} // namespace

const QStringList& AiDesignBrief::canonicalKeys()
{
    static const QStringList keys = {
        QStringLiteral("goal"),          QStringLiteral("business"),         QStringLiteral("surface"),
        QStringLiteral("layout"),        QStringLiteral("content"),          QStringLiteral("states"),
        QStringLiteral("design_tokens"), QStringLiteral("visual_direction"), QStringLiteral("motion"),
        QStringLiteral("accessibility"), QStringLiteral("assets"),           QStringLiteral("acceptance"),
    };
    return keys;
}

QString AiDesignBrief::normalizeKey(const QString& name)
{
    // "Design Tokens" becomes "design_tokens" directly, whereas "designTokens" becomes
    // "designtokens" and needs the alias below.
    QString key = name.toLower();
    key.replace(u' ', u'_');
    if (key == u"a11y")
        return QStringLiteral("accessibility");
    if (key == u"designtokens")
        return QStringLiteral("design_tokens");
    if (key == u"visualdirection")
        return QStringLiteral("visual_direction");
    return canonicalKeys().contains(key) ? key : QString();
}

std::optional<AiDesignBrief> AiDesignBrief::parse(const QString& body)
{
    if (unicodeTrim(body).isEmpty())
        return std::nullopt;
    AiDesignBrief brief;
    // Replacing in place keeps one entry per key at the position where the key was first added.
    const auto upsert = [&brief](const QString& key, const QString& value) {
        for (AiDesignBriefEntry& entry : brief.entries) {
            if (entry.key == key) {
                entry.value = value;
                return;
            }
        }
        brief.entries.append(AiDesignBriefEntry{key, value});
    };
    QString heading;
    QHash<QString, QStringList> lists;
    QHash<QString, NamedValues> maps;
    // Files a "name: value" text under the open heading, so it may run only while heading is set.
    // Text without a colon, or with nothing before it, is dropped.
    const auto setNamed = [&](const QString& text) {
        const qsizetype colon = text.indexOf(u':');
        if (colon < 1)
            return;
        maps[heading].set(unicodeTrim(QStringView(text).first(colon)), unicodeTrim(QStringView(text).sliced(colon + 1)));
    };

    for (const QString& line : body.split(u'\n')) {
        const QString content = unicodeTrim(line);
        if (content.isEmpty())
            continue;
        // A flat entry, at any indentation: "key: value", also as a list item.
        QString flat = content;
        if (startsWithMarker(flat, u'-') || startsWithMarker(flat, u'*'))
            flat = unicodeTrim(QStringView(flat).sliced(2));
        // Bold marks go before the colon is sought, so "**Goal:** Sell more" gives the key "goal"
        // and the value "Sell more".
        flat = withoutBold(flat);
        if (const qsizetype colon = flat.indexOf(u':'); colon >= 1) {
            const QString key = normalizeKey(unicodeTrim(QStringView(flat).first(colon)));
            const QString value = unicodeTrim(QStringView(flat).sliced(colon + 1));
            if (!key.isEmpty() && !value.isEmpty()) {
                upsert(key, value);
                // A complete entry also closes the open heading; later items are skipped until
                // another heading appears.
                heading.clear();
                continue;
            }
        }
        // A line such as "layout:" has no value and so was not taken as an entry above. Near the
        // left margin it opens a heading; indented deeper, it stays content of the current one.
        if (unicodeIndentation(line) <= 1) {
            const QString plain = withoutBold(content);
            const qsizetype colon = plain.indexOf(u':');
            if (colon >= 1) {
                const QString key = normalizeKey(unicodeTrim(QStringView(plain).first(colon)));
                if (!key.isEmpty()) {
                    heading = key;
                    continue;
                }
            }
        }
        if (heading.isEmpty())
            continue;
        // The item is cut from the original content, not from the flattened text. Under a heading
        // that is in neither key list, such as "goal:", items are dropped.
        if (startsWithMarker(content, u'-')) {
            const QString item = unicodeTrim(QStringView(content).sliced(2));
            if (item.isEmpty())
                continue;
            if (listKeys().contains(heading))
                lists[heading].append(item);
            else if (mapKeys().contains(heading))
                setNamed(item);
            continue;
        }
        // Map headings also accept lines without a dash; under list headings such lines are
        // ignored.
        if (mapKeys().contains(heading))
            setNamed(content);
    }

    // Collected items win over a flat value of the same key: "layout: grid" followed by a
    // "layout:" heading with items a and b ends as "a; b". Keys that had only a heading come after
    // all flat entries.
    for (const QString& key : listKeys()) {
        const QStringList items = lists.value(key);
        if (!items.isEmpty())
            upsert(key, items.join(QStringLiteral("; ")));
    }
    // Under "states:", the items "hover: darker" and "focus: ring" become "hover: darker; focus:
    // ring".
    for (const QString& key : mapKeys()) {
        const NamedValues named = maps.value(key);
        if (named.names.isEmpty())
            continue;
        QStringList pairs;
        for (const QString& name : named.names)
            pairs.append(name + QStringLiteral(": ") + named.values.value(name));
        upsert(key, pairs.join(QStringLiteral("; ")));
    }
    if (brief.entries.isEmpty())
        return std::nullopt;
    return brief;
}

QList<AiDesignBriefEntry> AiDesignBrief::orderedEntries() const
{
    QList<AiDesignBriefEntry> ordered;
    for (const QString& key : canonicalKeys()) {
        for (const AiDesignBriefEntry& entry : entries) {
            if (entry.key == key)
                ordered.append(entry);
        }
    }
    // parse yields no such keys, but entries is a public list that can be filled in other ways,
    // and nothing in it may get lost here.
    for (const AiDesignBriefEntry& entry : entries) {
        if (!canonicalKeys().contains(entry.key))
            ordered.append(entry);
    }
    return ordered;
}
