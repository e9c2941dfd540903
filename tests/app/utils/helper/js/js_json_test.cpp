/*
 * Checks that JsJson writes nlohmann values as JavaScript's JSON.stringify would, and that its
 * parser answers refused text with a discarded value. Values are built as ordered JSON, so member
 * order is part of what the tests compare.
 */
#include "utils/helper/js/js_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

TEST(JsJsonTest, NumbersAsAScriptEngineWritesThem)
{
    struct Row {
        double value;
        const char* text;
    };
    // Exponents start where JavaScript starts them: 1e20 is written out in digits and 1e21 is not,
    // 1.5e-6 is plain and 1e-7 is not. Negative zero loses its sign, and NaN and infinity become
    // null because JSON has no form for them.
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
    // Passed through a double, this value would round up to 18446744073709551616, so integers must
    // keep their own type on the way to text.
    EXPECT_EQ(JsJson::stringify(Json(std::uint64_t(18446744073709551615ull))), QStringLiteral("18446744073709551615"));
}

TEST(JsJsonTest, MemberOrderEscapesAndIndent)
{
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = Json::array({true, nullptr, Json::object(), Json::array()});
    // The last three bytes are U+2028, which must come out as it is, like the accented letter
    // before it. Only the quote, the backslash and control characters are escaped; the slash is
    // not.
    value["s"] = "q\"\\/\b\f\n\r\t\x01\x1f \xc3\xa9\xe2\x80\xa8";
    EXPECT_EQ(JsJson::stringify(value).toStdString(),
              "{\"z\":1,\"a\":[true,null,{},[]],\"s\":\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f \xc3\xa9\xe2\x80\xa8\"}");
    EXPECT_EQ(JsJson::stringifyIndented(value).toStdString(),
              "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null,\n    {},\n    []\n  ],\n"
              "  \"s\": \"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f \xc3\xa9\xe2\x80\xa8\"\n}");
    EXPECT_EQ(JsJson::stringifyIndented(Json::object()), QStringLiteral("{}"));
    EXPECT_EQ(JsJson::stringifyIndented(Json::array({1}), 0), QStringLiteral("[1]"));
}

TEST(JsJsonTest, TextsKeepPairsAndEscapeLoneSurrogates)
{
    QString text = QString::fromUtf16(u"\U0001F600");
    // The emoji already is a complete surrogate pair, so this low surrogate has no partner and can
    // only be written as an escape.
    text += QChar(0xDC00);
    EXPECT_EQ(JsJson::quote(text), QString::fromUtf16(u"\"\U0001F600\\udc00\""));
    // Invalid UTF-8 inside a stored value comes out as U+FFFD.
    EXPECT_EQ(JsJson::stringify(Json(std::string("a\xff"))), QString::fromUtf16(u"\"a\ufffd\""));
}

TEST(JsJsonTest, ParseRefusesMalformedAndDeepTexts)
{
    EXPECT_TRUE(JsJson::parse(u"{\"a\":").is_discarded());
    EXPECT_TRUE(JsJson::parse(u"").is_discarded());
    // Together with the 100 levels accepted below, this places the depth limit somewhere between
    // 100 and 300.
    const QString deep = QString(300, u'[') + QString(300, u']');
    EXPECT_TRUE(JsJson::parse(deep).is_discarded());
    const QString shallow = QString(100, u'[') + QString(100, u']');
    EXPECT_FALSE(JsJson::parse(shallow).is_discarded());
    // Brackets inside strings neither hide nor fake depth.
    const QString closersThenDeep = "[\"" + QString(300, u']') + "\\\"\"," + deep + "]";
    // A depth count that included the 300 closers in the string would start far below zero and
    // take the real nesting for shallow. The escaped quote checks that the string is not ended too
    // early.
    EXPECT_TRUE(JsJson::parse(closersThenDeep).is_discarded());
    const QString openersInAString = "[\"" + QString(300, u'[') + "\"]";
    EXPECT_FALSE(JsJson::parse(openersInAString).is_discarded());
    const Json parsed = JsJson::parse(u"{\"b\":1,\"a\":2}");
    EXPECT_EQ(JsJson::stringify(parsed), QStringLiteral("{\"b\":1,\"a\":2}"));
}

} // namespace
