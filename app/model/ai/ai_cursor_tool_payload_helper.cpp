// Reading the arguments and results of agent tool calls.
#include "model/ai/ai_cursor_tool_payload_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_text.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

// Gives both Qt map types one sorted QVariantMap form. A value that is neither map type would come
// out as an empty map, so callers check isMap first.
QVariantMap copyToMap(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return value.toMap();
    QVariantMap map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Goes through textOf, so a name sent as the number 7 reads as "7". A blank name counts as none,
// which lets readToolName go on to its next source.
std::optional<QString> trimmedName(const QVariant& value)
{
    if (!AiCursorToolPayloadHelper::isPresent(value))
        return std::nullopt;
    const QString text = jsTrim(AiCursorToolPayloadHelper::textOf(value).value_or(QString()));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

bool AiCursorToolPayloadHelper::isMap(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

bool AiCursorToolPayloadHelper::isList(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

bool AiCursorToolPayloadHelper::isText(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

// A key missing from a QVariantMap comes back as an invalid QVariant, and a JSON null may be held
// as a nullptr; both count as absent. An empty text, 0 and false are present.
bool AiCursorToolPayloadHelper::isPresent(const QVariant& value)
{
    return value.isValid() && value.metaType().id() != QMetaType::Nullptr;
}

// A source that is absent or blank does not end the search: a record with the name "  " and a
// tool_call of {"type": "shell"} gives "shell". A tool_call that is no map, or has neither member,
// leaves tool_type as the last source.
std::optional<QString> AiCursorToolPayloadHelper::readToolName(const QVariantMap& record)
{
    if (auto name = trimmedName(record.value(QStringLiteral("name"))))
        return name;
    const QVariant toolCall = record.value(QStringLiteral("tool_call"));
    if (isMap(toolCall)) {
        const QVariantMap call = copyToMap(toolCall);
        if (auto name = trimmedName(call.value(QStringLiteral("name"))))
            return name;
        if (auto type = trimmedName(call.value(QStringLiteral("type"))))
            return type;
    }
    return trimmedName(record.value(QStringLiteral("tool_type")));
}

std::optional<QVariantMap> AiCursorToolPayloadHelper::asMap(const QVariant& payload)
{
    if (isMap(payload))
        return copyToMap(payload);
    if (!isText(payload))
        return std::nullopt;
    const QString text = jsTrim(payload.toString());
    // The cheap test on the first character keeps ordinary prose and JSON arrays away from the
    // parser.
    if (text.isEmpty() || !text.startsWith(u'{'))
        return std::nullopt;
    const nlohmann::ordered_json decoded = JsJson::parse(text);
    // Broken JSON shows up as a discarded value rather than an exception, so it has to be tested
    // before the result is used.
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return JsonVariant::fromJson(decoded).toMap();
}

std::optional<QString> AiCursorToolPayloadHelper::textOf(const QVariant& value)
{
    if (!isPresent(value))
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        break;
    }
    // Lists, maps and floating-point numbers get here. A value with no JSON form falls back to
    // Qt's own conversion, which gives an empty text for types it cannot turn into a string.
    try {
        return JsJson::stringify(JsonVariant::toJson(value));
    } catch (const JsonConversionError&) {
        return value.toString();
    }
}

std::optional<QString> AiCursorToolPayloadHelper::firstNonEmpty(const QVariantMap& map,
                                                                std::initializer_list<const char16_t*> keys)
{
    for (const char16_t* key : keys) {
        // No length is passed, so each key must be a null-terminated UTF-16 literal.
        const QVariant value = map.value(QString::fromUtf16(key));
        if (!isPresent(value))
            continue;
        const QString text = jsTrim(textOf(value).value_or(QString()));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// A text holding JSON is not decoded here; such a payload has to pass through asMap first.
std::optional<QString> AiCursorToolPayloadHelper::firstNonEmpty(const QVariant& payload,
                                                                std::initializer_list<const char16_t*> keys)
{
    if (!isMap(payload))
        return std::nullopt;
    return firstNonEmpty(copyToMap(payload), keys);
}

std::optional<qint64> AiCursorToolPayloadHelper::readInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The limit lies just under the largest qint64, about 9.22e18, because casting a double
        // outside the target range is undefined. NaN and the infinities have no integer either.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
        return static_cast<qint64>(std::trunc(d));
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole trimmed text must be a decimal integer: " 42 " gives 42, while "4.5", "42px"
        // and an empty text give none.
        const qint64 parsed = jsTrim(value.toString()).toLongLong(&ok);
        if (ok)
            return parsed;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString AiCursorToolPayloadHelper::normalizedWord(QStringView word)
{
    return jsTrim(word).toLower();
}

// The comparison is exact, so a word from outside goes through normalizedWord first and the listed
// words are written in lower case.
bool AiCursorToolPayloadHelper::isOneOf(const QString& word, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words)
        if (word == QStringView(w))
            return true;
    return false;
}
