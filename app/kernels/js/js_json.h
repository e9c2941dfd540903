#pragma once
// JSON text written the way a script engine's JSON.stringify writes it, with
// object members in their stored order (nlohmann::ordered_json keeps insertion
// order). Formats whose member order or spacing is part of the behaviour (the
// file-diff payload, question blocks, stored records) are written here.
//
//   value            written as
//   1.0, -0.0        1, 0  (a fraction only when there is one)
//   1e21, 1e-7       1e+21, 1e-7  (shortest round-trip digits, script exponent form)
//   NaN, infinity    null
//   U+2028, é        unescaped
//   control chars    \b \t \n \f \r, others \u00xx (lower-case hex)
//   invalid UTF-8    U+FFFD
//   {} [] (indented) {} []  (empty containers stay on one line)

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace JsJson {
// JSON.stringify(value): no white space.
QString stringify(const nlohmann::ordered_json& value);
// JSON.stringify(value, null, indent): members on lines of their own.
QString stringifyIndented(const nlohmann::ordered_json& value, int indent = 2);
// The JSON string literal of a text, quotes included.
QString quote(QStringView text);
// Parses JSON text; a discarded value (is_discarded()) when it is not JSON or
// nests deeper than 256 levels. Reads through parseCommonShape first and
// falls back to parseStrict for everything that reader leaves.
nlohmann::ordered_json parse(QStringView text);
// The full parser, read from UTF-8; the reference the fast reader is held to.
nlohmann::ordered_json parseStrict(QStringView text);
// The value of a well-formed text of the usual shape, read straight from
// UTF-16: integers of up to 18 digits, no fractions or exponents, nesting under
// 64 levels, no unpaired surrogates. Nothing for every other text, valid or
// not: it accepts only what parseStrict accepts, with the same value.
std::optional<nlohmann::ordered_json> parseCommonShape(QStringView text);

// A JSON integer of at most 18 digits at `p`, followed by no fraction or
// exponent: its magnitude and sign, with `p` moved past it; none otherwise
// (`p` then points anywhere in the token).
struct ShortInteger {
    std::uint64_t magnitude = 0;
    bool negative = false;
};
std::optional<ShortInteger> readShortInteger(const char16_t*& p, const char16_t* end);
} // namespace JsJson
