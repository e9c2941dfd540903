/*
 * Converts QVariant trees to JSON by recursion over lists, maps and hashes, and leaves the
 * opposite direction to the platform library. An unsupported value at any depth throws out of the
 * whole conversion, so a caller gets a complete result or none.
 */
#include "utils/helper/json/json_variant.h"

#include "orvane/platform/json_value.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

using nlohmann::ordered_json;

namespace JsonVariant {

ordered_json toJson(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        // Signed types are widened to 64 bits, and unsigned ones go through their own branch below
        // so that values above the signed maximum survive.
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Refused here because the JSON library would accept the number and only later write it as
        // null, losing the value silently.
        if (!std::isfinite(number))
            throw JsonConversionError("a non-finite number has no JSON form");
        return number;
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QStringList: {
        ordered_json array = ordered_json::array();
        for (const QString& item : value.toStringList())
            array.push_back(item.toStdString());
        return array;
    }
    case QMetaType::QVariantList: {
        ordered_json array = ordered_json::array();
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        ordered_json object = ordered_json::object();
        // The local copy matters: toMap() returns by value, so calling it separately for begin and
        // end would give iterators of two different maps.
        const QVariantMap map = value.toMap();
        // QVariantMap iterates by ascending key and ordered_json keeps insertion order, so the
        // members end up sorted.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    case QMetaType::QVariantHash: {
        ordered_json object = ordered_json::object();
        const QVariantHash hash = value.toHash();
        // Hash order is unspecified, so the member order of this object must not be relied on.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    default:
        throw JsonConversionError(std::string("a value of type ") + (value.typeName() ? value.typeName() : "unknown")
                                  + " has no JSON form");
    }
}

QVariant fromJson(const ordered_json& value)
{
    return orvane::platform::jsonToVariant(value);
}

} // namespace JsonVariant
