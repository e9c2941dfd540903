#pragma once
// Reading the arguments and results of agent tool calls. A payload is whatever
// the agent sent: a map, a list, a text that may hold JSON, a number or
// nothing (an invalid QVariant). Nothing here throws for agent input.

#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>

class AiCursorToolPayloadHelper {
public:
    // The tool name of a raw stream record: "name", else the "tool_call" map's
    // "name" or "type", else "tool_type".
    static std::optional<QString> readToolName(const QVariantMap& record);
    // A map as it is, a text beginning with "{" decoded as a JSON object,
    // anything else (and broken JSON) none.
    static std::optional<QVariantMap> asMap(const QVariant& payload);

    // The text form of a value: a text as it is, a number as a script engine
    // writes it, a flag as "true"/"false", a list or map as JSON; none for
    // nothing.
    static std::optional<QString> textOf(const QVariant& value);
    // For each key in order, the present value's trimmed text; the first
    // non-empty one wins. None for a payload that is not a map.
    static std::optional<QString> firstNonEmpty(const QVariant& payload, std::initializer_list<const char16_t*> keys);
    static std::optional<QString> firstNonEmpty(const QVariantMap& map, std::initializer_list<const char16_t*> keys);
    // An integer unchanged, another number truncated, a numeric text parsed.
    static std::optional<qint64> readInteger(const QVariant& value);
    // A trimmed, lower-cased status or tool name.
    static QString normalizedWord(QStringView word);
    static bool isOneOf(const QString& word, std::initializer_list<const char16_t*> words);
    static bool isMap(const QVariant& value);
    static bool isList(const QVariant& value);
    static bool isText(const QVariant& value);
    static bool isPresent(const QVariant& value);
};
