/*
 * Decodes JSON text into QVariant values, encodes them back, and reads loosely typed values as
 * text or integers. Decoding scans the bracket depth, then parses, then converts, and gives none
 * if the scan or the parser refuses the text. The functions share no state, so they can be called
 * in any order.
 */
#include "infra/json/cursor_json.h"

#include "orvane/platform/json_value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace CursorJson {
namespace {
// Counts bracket nesting outside strings; parse errors are left to the parser.
bool withinDepth(const QByteArray& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash shields exactly one character, so \" does not end the string, while in
            // \\" the second backslash uses up the escape and the quote does end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With maxDepth at 200, the 200th nested bracket still passes and the 201st ends the
            // scan.
            if (++depth > maxDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}
} // namespace

std::optional<QVariant> decode(const QByteArray& text)
{
    if (!withinDepth(text))
        return std::nullopt;
    const auto parsed = orvane::platform::parseJsonText(text);
    if (!parsed)
        return std::nullopt;
    return orvane::platform::jsonToVariant(*parsed);
}

std::optional<QVariantMap> decodeObject(const QByteArray& text)
{
    const auto value = decode(text);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

QString encode(const QVariant& value)
{
    return QString::fromUtf8(orvane::platform::jsonText(orvane::platform::variantToJson(value)));
}

std::optional<QString> textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Below 1e15 a whole double fits qint64 exactly, so 3.0 gives "3.0". Larger, fractional
        // and non-finite numbers go on to the 17-digit form, which is enough to read the same
        // double back.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number)) + QStringLiteral(".0");
        return QString::number(number, 'g', 17);
    }
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return encode(value);
    default:
        return value.toString();
    }
}

std::optional<qint64> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Values above the qint64 maximum are clamped to it, not wrapped to negative numbers.
        return qint64(qMin(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound lies just under 2^63 (about 9.22e18), so the cast below cannot overflow; -2.7
        // becomes -2.
        if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    case QMetaType::QString: {
        bool ok = false;
        // " 42 " gives 42; "4.2" and an empty text fail the parse and give none.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return parsed;
    }
    default:
        return std::nullopt;
    }
}

} // namespace CursorJson
