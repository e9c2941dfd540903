#pragma once
// Converts between JSON values (nlohmann::ordered_json) and QVariant, the value
// type of the Qt side. JSON null <-> invalid QVariant; integers <-> qlonglong
// (qulonglong above its range); fractions <-> double; text <-> QString;
// arrays <-> QVariantList; objects <-> QVariantMap.

#include <nlohmann/json_fwd.hpp>

#include <QVariant>

#include <stdexcept>

// A QVariant that has no JSON form (a date, bytes, an object pointer, a
// non-finite number). The message names the offending type.
class JsonConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace JsonVariant {
// Throws JsonConversionError for values without a JSON form.
nlohmann::ordered_json toJson(const QVariant& value);
QVariant fromJson(const nlohmann::ordered_json& value);
} // namespace JsonVariant
