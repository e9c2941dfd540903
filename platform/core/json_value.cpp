#include "orvane/platform/json_value.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::platform {

using Json = nlohmann::ordered_json;

namespace {
QString jsonString(const Json& value)
{
    const std::string& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}
} // namespace

QVariant jsonToVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(n);
        return quint64(n);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return jsonString(value);
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json& item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        return {};
    }
    return {};
}

JsonConversionError::~JsonConversionError() = default;

namespace {

[[noreturn]] void refuse(const std::string& what)
{
    throw JsonConversionError(what + " has no JSON form");
}

// Strict: a value without a faithful JSON form throws; else it is written as text or null.
Json toJson(const QVariant& value, bool strict)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr || (!strict && value.isNull()))
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return std::int64_t(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return std::uint64_t(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (strict && !std::isfinite(number))
            refuse("a non-finite number");
        return number;
    }
    case QMetaType::QString:
        return utf8(value.toString());
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const QString& item : value.toStringList())
            array.push_back(utf8(item));
        return array;
    }
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item, strict));
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[utf8(it.key())] = toJson(it.value(), strict);
        return object;
    }
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        keys.sort();
        for (const QString& key : keys)
            object[utf8(key)] = toJson(hash.value(key), strict);
        return object;
    }
    default:
        break;
    }
    if (strict)
        refuse(std::string("a value of type ") + (value.typeName() ? value.typeName() : "unknown"));
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray().toStdString();
    case QMetaType::QDateTime:
        return utf8(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    default:
        return utf8(value.toString());
    }
}

} // namespace

Json variantToJson(const QVariant& value)
{
    return toJson(value, false);
}

Json variantToJsonStrict(const QVariant& value)
{
    return toJson(value, true);
}

int jsonNestingDepth(const QByteArray& text, int stopAbove)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > stopAbove)
                return deepest;
        } else if (c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

std::optional<Json> parseJsonText(const QByteArray& text, QString* error)
{
    if (jsonNestingDepth(text, maxJsonDepth) > maxJsonDepth) {
        if (error)
            *error = QStringLiteral("%1 %2 levels").arg(QLatin1String(jsonTooDeepPrefix)).arg(maxJsonDepth);
        return std::nullopt;
    }
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error)
            *error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    return parsed;
}

QByteArray jsonText(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace orvane::platform
