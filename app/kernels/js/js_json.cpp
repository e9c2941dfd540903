/*
 * Turns JSON values into text spelled the way a script engine spells it, and reads JSON text back
 * into values. Writing is one recursive function that appends to its caller's string, in compact
 * or indented form. Reading first tries a small reader that works directly on the UTF-16 text;
 * when that gives up, the text is converted to UTF-8 and goes to the library's strict parser.
 * Malformed or too deeply nested text comes back as a discarded value rather than an exception, so
 * callers of the parse functions have to test for it. No state outlives a call.
 */
#include "kernels/js/js_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Writing recurses once per level; texts nested deeper than this are refused
// when read, so nothing read here can exhaust the stack when written again.
constexpr int maxParseDepth = 256;

// Escapes unit by unit and cannot see whether a surrogate has its partner, so text that may hold
// pairs has to go through appendString(), which passes in one unit at a time.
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
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += ch;
            out += text[i + 1];
            ++i;
            continue;
        }
        // appendQuoted() adds its own quotes, which are cut off again: a line feed comes back as
        // four characters and keeps the middle two, a plain letter comes back as three and keeps
        // one.
        QString one;
        appendQuoted(one, text.sliced(i, 1));
        out += QStringView(one).sliced(1, one.size() - 2);
    }
    out += u'"';
}

// Uses a script's number format: the shortest digits that read back as the same double, in plain
// notation from 1e-6 up to but not including 1e21, and with an exponent outside that range.
void appendNumber(QString& out, double value)
{
    // JSON has no spelling for NaN or the infinities.
    if (!std::isfinite(value)) {
        out += QStringLiteral("null");
        return;
    }
    // Negative zero compares equal to 0 as well, so it is written without its sign.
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
    // stoi() accepts the leading plus sign that to_chars() writes, as in e+02.
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const int k = static_cast<int>(digits.size());
    // For 150 the scientific form is 1.5e+02: digits 15, exponent 2, n = 3, and 0.15 × 10^3 is 150
    // again.
    const int n = exponent + 1; // value = 0.digits × 10^n
    std::string text;
    if (k <= n && n <= 21) {
        // All digits lie before the point and zeros fill up to n places: 15 with n = 3 gets one
        // zero and becomes 150.
        text = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 125 with n = 2 becomes 12.5.
        text = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        // The value is below 1, with -n zeros after the point: 125 with n = -2 becomes 0.00125.
        text = "0." + std::string(-n, '0') + digits;
    } else {
        // One digit goes before the point and the exponent has an explicit sign: 1e+21 and 1.5e-7
        // are written just so.
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += "e";
        text += (n - 1 >= 0) ? "+" : "-";
        text += std::to_string(std::abs(n - 1));
    }
    if (negative)
        out += u'-';
    out += QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

// The depth is the level of the value itself: its children are indented one level further, and its
// closing bracket lines up with the line it began on.
void write(QString& out, const nlohmann::ordered_json& value, int indent, int depth)
{
    using Json = nlohmann::ordered_json;
    // With an indent of 0 this adds nothing, so the same code writes the compact form; an indent
    // of 2 at level 3 gives a line feed and six spaces.
    const auto newline = [&](int level) {
        if (indent <= 0)
            return;
        out += u'\n';
        out += QString(qsizetype(indent) * level, u' ');
    };
    switch (value.type()) {
    case Json::value_t::null:
    // A discarded value, such as a failed parse returns, is written just like a real null, so a
    // caller that must tell them apart has to check before writing.
    case Json::value_t::discarded:
        out += QStringLiteral("null");
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Json::value_t::number_integer:
        // Integers do not pass through a double, so 9007199254740993 keeps its last digit.
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        // A whole value loses its fraction here: 2.0 is written as 2 and reads back as an unsigned
        // integer.
        appendNumber(out, value.get<double>());
        return;
    case Json::value_t::string: {
        const std::string& s = value.get_ref<const std::string&>();
        // Bytes that are not valid UTF-8 turn into replacement characters instead of making the
        // write fail.
        appendString(out, QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        return;
    }
    case Json::value_t::binary: {
        // No script counterpart; written as the array of its byte values.
        Json bytes = Json::array();
        for (const std::uint8_t byte : value.get_binary())
            bytes.push_back(byte);
        // The array takes the place of the binary value, so it is written at the same depth.
        write(out, bytes, indent, depth);
        return;
    }
    case Json::value_t::array: {
        // Returning early keeps an empty array as [] in the indented form too, without a line
        // break between the brackets.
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
        // The ordered JSON type iterates in insertion order, so members are written in the order
        // they were added.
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

QString stringify(const nlohmann::ordered_json& value)
{
    QString out;
    write(out, value, 0, 0);
    return out;
}

// An indent of 0 or less gives the same text as stringify().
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
    // Brackets inside strings do not count: [{"a":"]"}] gives 2. Scanning bytes is enough because
    // every byte of a multi-byte UTF-8 character is 0x80 or above and cannot be mistaken for a
    // quote or bracket.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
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

namespace {

using Json = nlohmann::ordered_json;

// Payloads of the usual shape are read here without the trip through UTF-8 and
// the strict parser's per-character token buffers. Anything unusual, and every
// error, makes read() give up; the strict parser then has the last word, so
// this reader never needs to reproduce its error cases.
class CommonShapeReader {
public:
    // Keeps only pointers into the text, which must outlive the reader.
    explicit CommonShapeReader(QStringView text)
        : m_p(text.utf16())
        , m_end(text.utf16() + text.size())
    {
    }

    // Succeeds only when one value and the space around it use up the whole text, so "1 2" is
    // refused. After a failure the output may hold a half-built value and must be dropped.
    bool read(Json& out)
    {
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    // Bounds the recursion: 64 nested containers are read here and a 65th makes the reader give
    // up. This is well below maxParseDepth, so values read here need no other depth check.
    static constexpr int maxDepth = 64;

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == u' ' || *m_p == u'\n' || *m_p == u'\r' || *m_p == u'\t'))
            ++m_p;
    }

    bool value(Json& out, int depth)
    {
        if (m_p == m_end)
            return false;
        // The first unit decides the kind but is not consumed; on success each branch leaves the
        // position just past its value.
        switch (*m_p) {
        case u'{':
            return depth < maxDepth && object(out, depth + 1);
        case u'[':
            return depth < maxDepth && array(out, depth + 1);
        case u'"': {
            std::string text;
            if (!string(text))
                return false;
            out = Json(std::move(text));
            return true;
        }
        case u't':
            return literal(u"true", Json(true), out);
        case u'f':
            return literal(u"false", Json(false), out);
        case u'n':
            return literal(u"null", Json(nullptr), out);
        default:
            return number(out);
        }
    }

    bool literal(std::u16string_view word, Json literalValue, Json& out)
    {
        // The length is tested first so that the comparison cannot run past the end. A longer word
        // such as "trues" passes here and fails at the caller, which finds an unexpected unit
        // after it.
        if (m_end - m_p < qsizetype(word.size()) || std::u16string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        out = std::move(literalValue);
        return true;
    }

    bool object(Json& out, int depth)
    {
        out = Json::object();
        // Payload objects hold a handful of members; growing from one by one
        // reallocates several times.
        out.get_ref<Json::object_t&>().reserve(8);
        ++m_p;
        skipSpace();
        if (m_p != m_end && *m_p == u'}') {
            ++m_p;
            return true;
        }
        for (;;) {
            // This also refuses a comma before the closing brace, since after a comma only another
            // key may follow.
            if (m_p == m_end || *m_p != u'"')
                return false;
            std::string key;
            if (!string(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != u':')
                return false;
            ++m_p;
            skipSpace();
            Json member;
            if (!value(member, depth))
                return false;
            // A repeated key keeps its first place and takes the last value,
            // as the strict parser stores it.
            out[std::move(key)] = std::move(member);
            // No value means broken text and returns false, true means the object is closed and
            // returns true, and false goes round for the next member.
            if (const std::optional<bool> closed = afterItem(u'}'); !closed || *closed)
                return closed.has_value();
        }
    }

    bool array(Json& out, int depth)
    {
        out = Json::array();
        ++m_p;
        skipSpace();
        if (m_p != m_end && *m_p == u']') {
            ++m_p;
            return true;
        }
        for (;;) {
            Json element;
            // In "[1,]" the closing bracket arrives here as the start of a value and is refused by
            // number().
            if (!value(element, depth))
                return false;
            out.push_back(std::move(element));
            if (const std::optional<bool> closed = afterItem(u']'); !closed || *closed)
                return closed.has_value();
        }
    }

    // What follows a member or an element: true past `close`, false past a
    // comma and the space after it, none on anything else.
    std::optional<bool> afterItem(char16_t close)
    {
        skipSpace();
        if (m_p == m_end || (*m_p != close && *m_p != u','))
            return std::nullopt;
        // Steps past the closing mark or the comma, whichever it is, before telling them apart.
        if (*m_p++ == close)
            return true;
        skipSpace();
        return false;
    }

    // Integers only, short enough to fit either integer type; fractions,
    // exponents and long digit runs go to the strict parser.
    bool number(Json& out)
    {
        const auto number = readShortInteger(m_p, m_end);
        if (!number)
            return false;
        // Negative numbers become signed integers and all others unsigned, as in the strict
        // parser, so the stored type does not depend on which of the two read the text.
        if (number->negative)
            out = Json(-static_cast<std::int64_t>(number->magnitude));
        else
            out = Json(number->magnitude);
        return true;
    }

    // The code must not be a lone surrogate; string() and escape() refuse those or join a pair
    // first. U+00E9 becomes the bytes C3 A9, U+20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Four hex digits after a u escape; -1 when they are not there.
    int hexUnit()
    {
        if (m_end - m_p < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = m_p[i];
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return -1;
            // The digits 00e9 build up as 0, 0, 14 and 14 * 16 + 9 = 233.
            unit = unit * 16 + digit;
        }
        m_p += 4;
        return unit;
    }

    // Starts on the opening quote, which the callers have already seen, and appends to the output,
    // so that should be empty at the start.
    bool string(std::string& out)
    {
        ++m_p;
        for (;;) {
            const char16_t* run = m_p;
            // Plain ASCII needs no conversion, so a whole run is measured first and then copied
            // with a single resize, one byte per unit.
            while (m_p != m_end && *m_p < 0x80 && *m_p >= 0x20 && *m_p != u'"' && *m_p != u'\\')
                ++m_p;
            if (m_p != run) {
                const std::size_t old = out.size();
                out.resize(old + std::size_t(m_p - run));
                char* to = out.data() + old;
                for (const char16_t* q = run; q != m_p; ++q)
                    *to++ = char(*q);
            }
            if (m_p == m_end)
                return false;
            // This is the unit that ended the run: a quote, a backslash, a control character or
            // anything outside ASCII.
            const char16_t c = *m_p++;
            if (c == u'"')
                return true;
            if (c < 0x20)
                return false;
            if (c == u'\\') {
                if (!escape(out))
                    return false;
            } else if (QChar::isHighSurrogate(c)) {
                if (m_p == m_end || !QChar::isLowSurrogate(*m_p))
                    return false;
                appendUtf8(out, QChar::surrogateToUcs4(c, *m_p++));
            } else if (QChar::isLowSurrogate(c)) {
                return false;
            } else {
                appendUtf8(out, c);
            }
        }
    }

    bool escape(std::string& out)
    {
        if (m_p == m_end)
            return false;
        // The one-character escapes and the characters they stand for.
        static constexpr std::u16string_view escapes = u"\"\\/bfnrt";
        // Matches the list above position by position: n is at index 5 in one, the line feed at
        // index 5 in the other. The letter u is in neither and is handled below.
        static constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
        const char16_t c = *m_p++;
        if (const std::size_t at = escapes.find(c); at != std::u16string_view::npos) {
            out += meanings[at];
            return true;
        }
        if (c != u'u')
            return false;
        const int unit = hexUnit();
        // A low half cannot come first. The sign is tested before the cast, which would turn -1
        // into the unit 0xFFFF.
        if (unit < 0 || QChar::isLowSurrogate(char16_t(unit)))
            return false;
        if (!QChar::isHighSurrogate(char16_t(unit))) {
            appendUtf8(out, char32_t(unit));
            return true;
        }
        if (m_end - m_p < 2 || m_p[0] != u'\\' || m_p[1] != u'u')
            return false;
        m_p += 2;
        const int low = hexUnit();
        if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
            return false;
        appendUtf8(out, QChar::surrogateToUcs4(char16_t(unit), char16_t(low)));
        return true;
    }

    // The next unread unit. It is not put back on failure, so a reader that gave up cannot be used
    // again.
    const char16_t* m_p;
    const char16_t* m_end;
};

} // namespace

// On success the position is just past the number, and what follows is left for the caller to
// judge: "-42," stops at the comma with magnitude 42 and the negative flag set. Without a result
// the position may have moved and has no meaning.
std::optional<ShortInteger> readShortInteger(const char16_t*& p, const char16_t* end)
{
    ShortInteger number;
    number.negative = p != end && *p == u'-';
    if (number.negative)
        ++p;
    const char16_t* digits = p;
    if (p == end)
        return std::nullopt;
    // A leading zero stands alone, so "012" reads as 0 and leaves the position at the 1, where a
    // JSON caller then finds no valid continuation.
    if (*p == u'0') {
        ++p;
    } else if (*p >= u'1' && *p <= u'9') {
        while (p != end && *p >= u'0' && *p <= u'9')
            ++p;
    } else {
        return std::nullopt;
    }
    if (p != end && (*p == u'.' || *p == u'e' || *p == u'E'))
        return std::nullopt;
    // Eighteen digits reach at most 10^18 - 1, below the signed 64-bit limit of about 9.2 × 10^18,
    // so neither the sum below nor a later negation can overflow.
    if (p - digits > 18)
        return std::nullopt;
    for (const char16_t* q = digits; q != p; ++q)
        number.magnitude = number.magnitude * 10 + std::uint64_t(*q - u'0');
    return number;
}

// No result means only that this reader did not take the text, not that the text is invalid.
std::optional<nlohmann::ordered_json> parseCommonShape(QStringView text)
{
    Json value;
    if (!CommonShapeReader(text).read(value))
        return std::nullopt;
    return value;
}

// The text 1.5, for example, is declined by the first reader because of its point and then read as
// a float by the strict parser.
nlohmann::ordered_json parse(QStringView text)
{
    if (auto value = parseCommonShape(text))
        return std::move(*value);
    return parseStrict(text);
}

nlohmann::ordered_json parseStrict(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // The depth guard runs on every parse event; a text well within the
    // limit is parsed without it (same value, a fraction of the time).
    if (nestingDepth(utf8) < maxParseDepth / 2)
        return Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    // Reached from a nesting of 128 upwards, where the exact limit has to be watched during the
    // parse.
    bool tooDeep = false;
    const Json::parser_callback_t guard = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > maxParseDepth)
            tooDeep = true;
        // Returning false would drop the value from the result. The guard only takes note, so the
        // parse runs to its end and the finished value is replaced below.
        return true;
    };
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), guard, false);
    if (tooDeep)
        return Json(Json::value_t::discarded);
    return value;
}

} // namespace JsJson
