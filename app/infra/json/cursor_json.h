#pragma once
// JSON as the agent sidecar sends it: payloads, log lines, model lists. Text
// from another process or from disk: nothing here throws, and nesting deeper
// than maxDepth is refused before the parser recurses into it.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace CursorJson {
inline constexpr int maxDepth = 200;

// One complete JSON value; none when malformed or nested too deeply.
std::optional<QVariant> decode(const QByteArray& text);
// As decode, but only a JSON object counts.
std::optional<QVariantMap> decodeObject(const QByteArray& text);
// Compact JSON text of a plain value (invalid QVariant -> "null").
QString encode(const QVariant& value);

// The text of whatever value stands there: a text as is, a number in decimal,
// a boolean as "true"/"false", a list or map as its JSON; none for null.
std::optional<QString> textOf(const QVariant& value);
// An integer unchanged, another number truncated, a text parsed as a decimal
// integer; anything else none.
std::optional<qint64> integerOf(const QVariant& value);
} // namespace CursorJson
