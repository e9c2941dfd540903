#pragma once
// Converts between JSON values (nlohmann::ordered_json) and QVariant, the value
// type of the Qt side, through the platform's JSON bridge. JSON null <->
// invalid QVariant; integers <-> qlonglong (qulonglong above its range);
// fractions <-> double; text <-> QString; arrays <-> QVariantList; objects <->
// QVariantMap.

#include "orvane/platform/json_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QVariant>

// A QVariant that has no JSON form (a date, bytes, an object pointer, a
// non-finite number). The message names the offending type.
using JsonConversionError = orvane::platform::JsonConversionError;

namespace JsonVariant {
// Throws JsonConversionError for values without a JSON form.
nlohmann::ordered_json toJson(const QVariant& value);
QVariant fromJson(const nlohmann::ordered_json& value);
} // namespace JsonVariant
