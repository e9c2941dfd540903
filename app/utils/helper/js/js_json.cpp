/*
 * Turns JSON values into text the way a script engine's JSON.stringify does, and reads text back
 * into values. Both stringify forms run the recursive write, which appends to one output string
 * and hands strings and keys to appendString and fractions to appendNumber; quote uses
 * appendString directly. Reading first measures the nesting with a cheap scan, then parses with or
 * without a depth guard. Text that is invalid or too deep comes back as a discarded value and not
 * as an exception, so callers have to test for that.
 */
#include "utils/helper/js/js_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Writing recurses once per level; texts nested deeper than this are refused
// when read, so nothing read here can exhaust the stack when written again.
constexpr int maxParseDepth = 256;

// Appends the text in quotes with JSON escapes. It looks at one UTF-16 unit at a time and cannot
// recognise a surrogate pair, so a pair passed here would come out as two escapes; appendString
// therefore calls it with single units.
void appendQuoted(QString& out, QStringView text)
{
    out += u'"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c < 0x20 || ch.isSurrogate()) {
                // Surrogates arrive here only unpaired (pairs are handled below).
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += QLatin1StringView(buffer);
            } else {
                out += ch;
            }
        }
    }
    out += u'"';
}

// Writes a text, keeping surrogate pairs and escaping only unpaired halves.
void appendString(QString& out, QStringView text)
{
    out += u'"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        // The bound check comes before the look at the next unit, so a high surrogate at the very
        // end of the text is not read past; it falls through and is escaped.
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += ch;
            out += text[i + 1];
            ++i;
            continue;
        }
        QString one;
        appendQuoted(one, text.sliced(i, 1));
        // The helper wraps its result in quotes, which are cut off here. A line feed comes back as
        // four characters, quote, backslash, n, quote, and the middle two are kept.
        out += QStringView(one).sliced(1, one.size() - 2);
    }
    out += u'"';
}

// Writes a double in the layout of ECMAScript's number-to-string rule. The shortest digits come
// from to_chars, and only the position of the decimal point is worked out here. The text does not
// depend on the locale.
void appendNumber(QString& out, double value)
{
    // JSON has no form for NaN or the infinities; a script engine writes null for them as well.
    if (!std::isfinite(value)) {
        out += QStringLiteral("null");
        return;
    }
    // Negative zero compares equal to zero, so it loses its sign here. Zero also has to leave
    // before the digit logic, which expects a non-zero leading digit.
    if (value == 0) {
        out += u'0';
        return;
    }
    // Shortest round-trip digits in scientific form: d.ddde±x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    bool negative = false;
    if (!scientific.empty() && scientific.front() == '-') {
        negative = true;
        scientific.erase(0, 1);
    }
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    // The exponent has a sign and at least two digits, such as +02 or -03, and stoi accepts both
    // signs.
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const int k = static_cast<int>(digits.size());
    // For 123.0 the scientific form is 1.23e+02, so the digits are 123, k is 3 and n is 3.
    const int n = exponent + 1; // value = 0.digits × 10^n
    std::string text;
    // Whole numbers up to 21 digits are padded with zeros: 1500 has digits 15 and n 4, so two
    // zeros follow. 1e21 has n 22 and goes to the exponent form.
    if (k <= n && n <= 21) {
        text = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n 2, giving 12 and 5 around
        // the point.
        text = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        // Small fractions get leading zeros: 0.001 has the digit 1 and n -2, so two zeros stand
        // before it. 1e-7 has n -6 and takes the exponent form.
        text = "0." + std::string(-n, '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += "e";
        text += (n - 1 >= 0) ? "+" : "-";
        // The sign was written just before, so only the magnitude follows, without padding: 1e-7
        // and not 1e-07.
        text += std::to_string(std::abs(n - 1));
    }
    if (negative)
        out += u'-';
    out += QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends one value and recurses into its children. The depth is the level of the value itself and
// serves only the indentation; no limit is checked here, so a value built in code can nest deeper
// than one that was parsed.
void write(QString& out, const nlohmann::ordered_json& value, int indent, int depth)
{
    using Json = nlohmann::ordered_json;
    // With an indent of zero this does nothing, so the same code gives the compact form. With
    // indent 2 at level 3 it writes a line break and six spaces.
    const auto newline = [&](int level) {
        if (indent <= 0)
            return;
        out += u'\n';
        out += QString(qsizetype(indent) * level, u' ');
    };
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += QStringLiteral("null");
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Json::value_t::number_integer:
        // Integers stay in 64-bit form and do not pass through double, so values above 2^53 keep
        // all their digits.
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        appendNumber(out, value.get<double>());
        return;
    case Json::value_t::string: {
        const std::string& s = value.get_ref<const std::string&>();
        appendString(out, QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        return;
    }
    case Json::value_t::binary: {
        // No script counterpart; written as the array of its byte values.
        Json bytes = Json::array();
        for (const std::uint8_t byte : value.get_binary())
            bytes.push_back(byte);
        // Same depth as the binary value, because the array takes its place and is not a child of
        // it.
        write(out, bytes, indent, depth);
        return;
    }
    case Json::value_t::array: {
        // Empty containers return early, so the indented form does not put a line break between
        // the brackets.
        if (value.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += u'[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += u',';
            first = false;
            newline(depth + 1);
            write(out, element, indent, depth + 1);
        }
        newline(depth);
        out += u']';
        return;
    }
    case Json::value_t::object: {
        if (value.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += u'{';
        bool first = true;
        // An ordered_json object iterates in insertion order, so members are written in the order
        // in which they were added or read.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += u',';
            first = false;
            newline(depth + 1);
            appendString(out, QString::fromStdString(it.key()));
            out += indent > 0 ? QStringLiteral(": ") : QStringLiteral(":");
            write(out, it.value(), indent, depth + 1);
        }
        newline(depth);
        out += u'}';
        return;
    }
    }
}

} // namespace

namespace JsJson {

// Compact form: indent 0 suppresses line breaks and the space after colons.
QString stringify(const nlohmann::ordered_json& value)
{
    QString out;
    write(out, value, 0, 0);
    return out;
}

QString stringifyIndented(const nlohmann::ordered_json& value, int indent)
{
    QString out;
    // A script engine caps the indent at ten spaces.
    write(out, value, std::clamp(indent, 0, 10), 0);
    return out;
}

QString quote(QStringView text)
{
    QString out;
    appendString(out, text);
    return out;
}

namespace {

// The deepest nesting of arrays and objects outside strings. Where it differs
// from what the parser sees the text is not valid JSON and fails either way.
int nestingDepth(const QByteArray& utf8)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string. In ["\"["] the inner bracket therefore does not count, and the result is 1.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

nlohmann::ordered_json parse(QStringView text)
{
    using Json = nlohmann::ordered_json;
    const QByteArray utf8 = text.toUtf8();
    // The depth guard runs on every parse event; a text well within the
    // limit is parsed without it (same value, a fraction of the time).
    if (nestingDepth(utf8) < maxParseDepth / 2)
        return Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    bool tooDeep = false;
    // The callback only records the excess. It returns true throughout because false would make
    // the parser drop the element it was asked about.
    const Json::parser_callback_t guard = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > maxParseDepth)
            tooDeep = true;
        return true;
    };
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), guard, false);
    // The flag is tested after the parse has ended, so a text that is too deep gives the same
    // result as an invalid one.
    if (tooDeep)
        return Json(Json::value_t::discarded);
    return value;
}

} // namespace JsJson
