#pragma once
// The one bridge between JSON text (nlohmann::ordered_json, which keeps member
// order as written) and Qt's plain values (QVariant, QVariantMap, QVariantList).
// JSON null becomes an invalid QVariant and back; integers become qint64 (or
// quint64 above its range), other numbers double.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

#include "orvane/platform/export.h"

namespace orvane::platform {

ORVANE_PLATFORM_EXPORT QVariant jsonToVariant(const nlohmann::ordered_json& value);

// Maps become objects (in the map's key order), lists arrays; strings, booleans,
// integers and doubles keep their kind; byte arrays become text (UTF-8); other
// values are written as their text form, invalid and null values as null.
ORVANE_PLATFORM_EXPORT nlohmann::ordered_json variantToJson(const QVariant& value);

// A QVariant that has no faithful JSON form (a date, bytes, an object pointer,
// a non-finite number). The message names the offending type.
class ORVANE_PLATFORM_EXPORT JsonConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~JsonConversionError() override;
};

// As variantToJson, for values that must read back as they were written: a
// value without a faithful JSON form, at any depth, throws JsonConversionError
// instead of being written as text or null.
ORVANE_PLATFORM_EXPORT nlohmann::ordered_json variantToJsonStrict(const QVariant& value);

// The deepest nesting of arrays and objects that parseJsonText accepts. Text
// from outside (requests, stored files) could otherwise nest deep enough to
// exhaust the stack of whatever walks the value.
inline constexpr int maxJsonDepth = 64;
// How parseJsonText's error starts when the text nests deeper than maxJsonDepth.
inline constexpr const char* jsonTooDeepPrefix = "JSON nested deeper than";

// Parses JSON text; none when the text is not one complete JSON value or nests
// deeper than maxJsonDepth (checked before anything is built). `error`, when
// given, receives why.
ORVANE_PLATFORM_EXPORT std::optional<nlohmann::ordered_json> parseJsonText(const QByteArray& text,
                                                                           QString* error = nullptr);
// How parseJsonVariant's error starts when the values would take more memory
// than it was allowed.
inline constexpr const char* jsonTooLargePrefix = "JSON values larger than";

// Parses JSON text straight into Qt's plain values (as jsonToVariant of
// parseJsonText would, without the JSON tree between), keeping count of the
// memory the values take as it goes: none once that passes `budgetBytes`
// (the error then starts with jsonTooLargePrefix), so text from outside can
// never cost more than the caller allowed. Nesting deeper than maxJsonDepth
// is refused first, as parseJsonText refuses it.
ORVANE_PLATFORM_EXPORT std::optional<QVariant> parseJsonVariant(const QByteArray& text, qint64 budgetBytes,
                                                                QString* error = nullptr);
// The deepest nesting of arrays and objects in the text (strings skipped),
// without parsing it; stops counting past `stopAbove`.
ORVANE_PLATFORM_EXPORT int jsonNestingDepth(const QByteArray& text, int stopAbove = maxJsonDepth);

// Compact UTF-8 JSON text; invalid UTF-8 inside strings is replaced, never thrown.
ORVANE_PLATFORM_EXPORT QByteArray jsonText(const nlohmann::ordered_json& value);

} // namespace orvane::platform
