/*
 * Checks JSON writing and reading that follows a script engine's conventions, with nlohmann's
 * ordered_json as the value type. Fixed rows cover how numbers, strings, member order and
 * indentation are written, and which texts parse refuses. The rest compares two readers:
 * parseCommonShape, which may decline a text, and parseStrict, which sets the expected answer.
 * Fixture payloads, edge cases and random texts all pass through expectSameAsStrict, which also
 * holds parse to the strict result.
 */
#include "kernels/js/js_json.h"

#include "support/random_seed.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using Json = nlohmann::ordered_json;

TEST(JsJsonTest, NumbersAsAScriptEngineWritesThem)
{
    struct Row {
        double value;
        const char* text;
    };
    // Exponents start at 1e21 and below 1e-6, so 1e20 is written out in full and 1.5e-6 stays
    // decimal. The digits are the shortest that read back as the same double, padded with zeros:
    // 17 digits and four zeros for 1.2345678901234568e20. Negative zero loses its sign, and NaN
    // and infinity, which JSON cannot express, become null.
    const Row rows[] = {
        {1.0, "1"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1e-7, "1e-7"},
        {1.5e-6, "0.0000015"},
        {123.456, "123.456"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JsJson::stringify(Json(row.value)).toStdString(), row.text);
    EXPECT_EQ(JsJson::stringify(Json(std::int64_t(-42))), QStringLiteral("-42"));
    // The largest 64-bit unsigned value must be written as an integer. A double is exact only up
    // to 2^53 for consecutive integers, so a detour through one would change the last digits.
    EXPECT_EQ(JsJson::stringify(Json(std::uint64_t(18446744073709551615ull))), QStringLiteral("18446744073709551615"));
}

TEST(JsJsonTest, MemberOrderEscapesAndIndent)
{
    // "z" is inserted before "a", so output sorted by key would fail the comparison.
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = Json::array({true, nullptr, Json::object(), Json::array()});
    // Quote, backslash and control characters must be escaped, while the slash, U+00E9 and U+2028
    // must come out as they are.
    value["s"] = "q\"\\/\b\f\n\r\t\x01\x1f \xc3\xa9\xe2\x80\xa8";
    EXPECT_EQ(JsJson::stringify(value).toStdString(),
              "{\"z\":1,\"a\":[true,null,{},[]],\"s\":\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f \xc3\xa9\xe2\x80\xa8\"}");
    EXPECT_EQ(JsJson::stringifyIndented(value).toStdString(),
              "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null,\n    {},\n    []\n  ],\n"
              "  \"s\": \"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f \xc3\xa9\xe2\x80\xa8\"\n}");
    EXPECT_EQ(JsJson::stringifyIndented(Json::object()), QStringLiteral("{}"));
    // An indent of 0 means the compact form. nlohmann's own dump(0) would still break lines.
    EXPECT_EQ(JsJson::stringifyIndented(Json::array({1}), 0), QStringLiteral("[1]"));
}

TEST(JsJsonTest, TextsKeepPairsAndEscapeLoneSurrogates)
{
    QString text = QString::fromUtf16(u"\U0001F600");
    // The text now holds the units D83D DE00 DC00. The first two form a pair and stay as text,
    // which leaves DC00 alone, to be written as an escape in lower-case hex.
    text += QChar(0xDC00);
    EXPECT_EQ(JsJson::quote(text), QString::fromUtf16(u"\"\U0001F600\\udc00\""));
    // Invalid UTF-8 inside a stored value comes out as U+FFFD.
    EXPECT_EQ(JsJson::stringify(Json(std::string("a\xff"))), QString::fromUtf16(u"\"a\ufffd\""));
}

TEST(JsJsonTest, ParseRefusesMalformedAndDeepTexts)
{
    // Refusal is reported as a discarded value, not as an exception.
    EXPECT_TRUE(JsJson::parse(u"{\"a\":").is_discarded());
    EXPECT_TRUE(JsJson::parse(u"").is_discarded());
    const QString deep = QString(300, u'[') + QString(300, u']');
    EXPECT_TRUE(JsJson::parse(deep).is_discarded());
    const QString shallow = QString(100, u'[') + QString(100, u']');
    EXPECT_FALSE(JsJson::parse(shallow).is_discarded());
    // Brackets inside strings neither hide nor fake depth.
    const QString closersThenDeep = "[\"" + QString(300, u']') + "\\\"\"," + deep + "]";
    // The string holds 300 closing brackets and an escaped quote. Counting those brackets would
    // cancel the 300 real openers after it, and taking the escaped quote for the end of the string
    // would make the openers look quoted.
    EXPECT_TRUE(JsJson::parse(closersThenDeep).is_discarded());
    const QString openersInAString = "[\"" + QString(300, u'[') + "\"]";
    // The real depth here is 1, as the 300 openers are only text.
    EXPECT_FALSE(JsJson::parse(openersInAString).is_discarded());
    const Json parsed = JsJson::parse(u"{\"b\":1,\"a\":2}");
    EXPECT_EQ(JsJson::stringify(parsed), QStringLiteral("{\"b\":1,\"a\":2}"));
}

} // namespace

namespace {

// Same type at every level (1 and 1u compare equal otherwise), same member
// order, same values.
bool identical(const Json& a, const Json& b)
{
    // nlohmann keeps signed, unsigned and floating-point numbers as separate types, so a reader
    // that picks another number type fails here even if the value is equal.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // Both iterators advance together but only x is tested against its end, so the sizes must
        // match first.
        if (a.size() != b.size())
            return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !identical(x.value(), y.value()))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!identical(a[i], b[i]))
                return false;
        }
        return true;
    }
    // The types are equal by now, so a discarded a means both are. nlohmann's == is false for two
    // discarded values, hence the separate test.
    return a.is_discarded() || a == b;
}

// Whatever the fast reader takes, the strict parser takes with the same value;
// parse() as a whole accepts and refuses exactly what the strict parser does.
void expectSameAsStrict(const QString& text)
{
    const Json strict = JsJson::parseStrict(text);
    // An empty result only says that the fast reader declined. The text may still be valid, so
    // nothing is checked in that case.
    if (const std::optional<Json> fast = JsJson::parseCommonShape(text)) {
        EXPECT_FALSE(strict.is_discarded()) << "refused by the strict parser: " << text.toStdString();
        EXPECT_TRUE(identical(*fast, strict)) << text.toStdString();
    }
    const Json parsed = JsJson::parse(text);
    // A failed assertion leaves only this helper, not the calling test, so callers with long loops
    // have to check for failure themselves.
    ASSERT_EQ(parsed.is_discarded(), strict.is_discarded()) << text.toStdString();
    EXPECT_TRUE(identical(parsed, strict)) << text.toStdString();
}

// The JSON bodies of the fixture messages' fences (file cards, questions).
QStringList fixturePayloads()
{
    QStringList payloads;
    const QDir dir(QStringLiteral(ORVANE_TEST_FIXTURES "/ai_messages"));
    for (const QString& name : dir.entryList({QStringLiteral("*.md")})) {
        QFile file(dir.filePath(name));
        // ASSERT_TRUE needs a function returning void, so a file that won't open is recorded as a
        // failure and the loop goes on.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            // Only lines that begin with a brace are collected, so each payload has to stand on a
            // single line.
            if (line.startsWith(u'{'))
                payloads.append(line);
        }
    }
    return payloads;
}

TEST(JsJsonTest, FastReaderTakesTheUsualPayloadsAsTheStrictParserDoes)
{
    const QStringList payloads = fixturePayloads();
    // Without payloads the loop below would pass without checking anything.
    ASSERT_FALSE(payloads.isEmpty());
    for (const QString& payload : payloads) {
        // Agreement alone would also hold if the fast reader declined every payload, so reading
        // them is required separately.
        EXPECT_TRUE(JsJson::parseCommonShape(payload).has_value()) << payload.toStdString();
        expectSameAsStrict(payload);
    }
    // Rows the fast reader reads, and rows it leaves to the strict parser.
    const struct {
        const char16_t* text;
        bool fast;
    } rows[] = {
        {u" {\"b\":1, \"a\" : [true,false,null,-0,0,999999999999999999,-999999999999999999]}\r\n", true},
        {u"{\"a\":1,\"b\":2,\"a\":3}", true},
        {u"\"\\u0000\\u00e9\\uD83D\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\ \u00e9\U0001F600\u007f\"", true},
        {u"[[[]],{}]", true},
        {u"1234567890123456789", false},
        {u"18446744073709551616", false},
        {u"-9223372036854775809", false},
        {u"[1.5,1e2,1E-2]", false},
        {u"1e400", false},
        {u"{\"a\":01}", false},
        {u"\"\\ud800\"", false},
        {u"\"\\udc00\\ud800\"", false},
        {u"\"\\ud800\\u0041\"", false},
        {u"\"\\x\"", false},
        {u"\"\\u12G4\"", false},
        {u"{\"a\":1,}", false},
        {u"[1 2]", false},
        {u"nul", false},
        {u"{} {}", false},
        {u"", false},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        // False covers both malformed texts and valid ones left to the strict parser. For example,
        // 999999999999999999 with 18 digits is read, while 1234567890123456789 with 19 is declined
        // although it fits a signed 64-bit integer.
        EXPECT_EQ(JsJson::parseCommonShape(text).has_value(), row.fast) << text.toStdString();
        expectSameAsStrict(text);
    }
    for (const QString& text : {QStringLiteral("[\"a\tb\"]"), QChar(0xFEFF) + QStringLiteral("{}")}) {
        EXPECT_FALSE(JsJson::parseCommonShape(text).has_value()) << text.toStdString();
        expectSameAsStrict(text);
    }
    // Raw surrogates: a pair is text, a lone half is not.
    for (const QString& text : {QStringLiteral("[\"") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("\"]"),
                                QStringLiteral("[\"") + QChar(0xD83D) + QStringLiteral("\"]"), QStringLiteral("[\"") + QChar(0xDE00) + QStringLiteral("\"]"),
                                QStringLiteral("[\"") + QChar(0xDE00) + QChar(0xD83D) + QStringLiteral("\"]")})
        expectSameAsStrict(text);
    // Nesting either side of the fast reader's limit and of the strict one.
    for (const int depth : {63, 64, 65, 127, 128, 255, 256, 257, 300}) {
        expectSameAsStrict(QString(depth, u'[') + QString(depth, u']'));
        // One closing bracket short, so the text is malformed at every depth.
        expectSameAsStrict(QString(depth, u'[') + QString(depth - 1, u']'));
        QString objects;
        for (int i = 0; i < depth; ++i)
            objects += QStringLiteral("{\"k\":");
        // The same depths through objects: a depth of 2 gives {"k":{"k":1}}.
        expectSameAsStrict(objects + u'1' + QString(depth, u'}'));
    }
}

// Pieces where the two readers could part.
const QStringList stringPieces = {
    "plain", "", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0041", "\\u00e9", "\\u0000",
    "\\uFFFF", "\\uD83D\\uDE00", "\\ud83d\\ude00", "\\uD800", "\\uDC00", "\\uDC00\\uD800", "\\uD800x", "\\u12",
    "\\q", "\\", QString(QChar(0xE9)), QString(QChar(0x2028)), QString(QChar(0xFFFE)),
    QString(QChar(0xD83D)) + QChar(0xDE00), QString(QChar(0xD83D)), QString(QChar(0xDE00)), QString(QChar(0x01)), QString(QChar(0x1F)),
    QString(QChar(0x7F)), "{[]}:,"};
// Besides malformed forms such as "01" and "1.", these sit on both sides of 18 digits and of the
// signed and unsigned 64-bit limits, and 1e400 exceeds the range of a double.
const QStringList numberPieces = {"0", "-0", "7", "-7", "00", "01", "-", "1.", ".5", "1.5", "-1.5e3", "1e400",
    "1E+2", "999999999999999999", "-999999999999999999", "1000000000000000000", "9223372036854775807",
    "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
    "123456789012345678901234567890"};
// The empty piece is listed twice to make it likelier. U+00A0 and U+FEFF are not JSON whitespace.
const QStringList spacePieces = {"", "", " ", "\n", "\r\n\t", QString(QChar(0xA0)), QString(QChar(0xFEFF))};

QString pick(std::mt19937& rng, const QStringList& list)
{
    // Both bounds are inclusive, so the list must not be empty.
    return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(rng)];
}

QString randomString(std::mt19937& rng)
{
    // The result need not be a valid string. A lone backslash picked last escapes the closing
    // quote, and the escapes for D800 and DC00 picked in turn join into one pair.
    QString text = QStringLiteral("\"");
    const int pieces = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < pieces; ++i)
        text += pick(rng, stringPieces);
    return text + u'"';
}

QString randomValue(std::mt19937& rng, int depth)
{
    // Beyond depth 4 only kinds 0 to 3 remain, none of which recurses, so generation always ends.
    const int kind = std::uniform_int_distribution<int>(0, depth > 4 ? 3 : 5)(rng);
    switch (kind) {
    case 0:
        return randomString(rng);
    case 1:
        return pick(rng, numberPieces);
    case 2:
        return pick(rng, {"true", "false", "null"});
    case 3:
        return pick(rng, {"[]", "{}", "[ ]"});
    case 4: {
        QString text = QStringLiteral("[");
        const int n = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int i = 0; i < n; ++i)
            text += (i ? QStringLiteral(",") : QString()) + pick(rng, spacePieces) + randomValue(rng, depth + 1);
        return text + pick(rng, spacePieces) + u']';
    }
    default: {
        QString text = QStringLiteral("{");
        const int n = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int i = 0; i < n; ++i) {
            // Few distinct keys, so repeats are common.
            const QString key = std::uniform_int_distribution<int>(0, 2)(rng) ? pick(rng, {"\"a\"", "\"b\"", "\"t\""})
                                                                              : randomString(rng);
            text += (i ? QStringLiteral(",") : QString()) + key + pick(rng, spacePieces) + u':'
                    + randomValue(rng, depth + 1);
        }
        return text + u'}';
    }
    }
}

QString mutated(std::mt19937& rng, QString text)
{
    // The lone surrogate is appended as a QChar because a universal character name in a literal
    // may not denote one.
    static const QString swaps = QString::fromUtf16(u"{}[],:\"\\u0 .eE-\t\x01\u00e9") + QChar(0xD800);
    // The upper bound is inclusive. An insertion or cut may fall at the very end and passes
    // size(), while an index passes size() - 1 and therefore needs a text that isn't empty.
    const auto at = [&](qsizetype size) { return std::uniform_int_distribution<qsizetype>(0, size)(rng); };
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0:
        return text.left(at(text.size()));
    case 1:
        if (!text.isEmpty())
            text.remove(at(text.size() - 1), 1);
        return text;
    case 2:
        text.insert(at(text.size()), swaps[at(swaps.size() - 1)]);
        return text;
    case 3:
        if (!text.isEmpty())
            text[at(text.size() - 1)] = swaps[at(swaps.size() - 1)];
        return text;
    // One draw in five leaves the text as generated, so undamaged texts are compared too.
    default:
        return text;
    }
}

TEST(JsJsonTest, FastReaderAgreesWithTheStrictParserOnRandomTexts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.value());
    int readFast = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const QString text = mutated(rng, pick(rng, spacePieces) + randomValue(rng, 0) + pick(rng, spacePieces));
        readFast += JsJson::parseCommonShape(text).has_value();
        refused += JsJson::parseStrict(text).is_discarded();
        expectSameAsStrict(text);
        // Stops after the first text that fails, instead of repeating similar failures for the
        // remaining rounds.
        if (::testing::Test::HasFailure())
            break;
    }
    // Both sides of the fast reader were exercised.
    EXPECT_GT(readFast, 0);
    // If every text were valid, the agreement on refusals would never have been tested.
    EXPECT_GT(refused, 0);
}

} // namespace
