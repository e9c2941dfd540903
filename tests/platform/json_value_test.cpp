#include "orvane/platform/json_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using orvane::platform::JsonConversionError;
using orvane::platform::variantToJson;
using orvane::platform::variantToJsonStrict;
using Json = nlohmann::ordered_json;

// Values with a faithful JSON form are written the same by both conversions;
// the others are written as text (or null) by the lenient one and refused, at
// any depth, by the strict one.
TEST(JsonValue, LenientWritesEveryValueStrictRefusesThoseWithoutAFaithfulForm)
{
    const QDateTime moment(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    struct Row {
        const char* name;
        QVariant value;
        Json lenient;
        bool strictRefuses;
    };
    const std::vector<Row> rows = {
        {"invalid", QVariant(), nullptr, false},
        {"nullptr", QVariant::fromValue(nullptr), nullptr, false},
        {"bool", QVariant(true), true, false},
        {"int", QVariant(-3), -3, false},
        {"unsigned above qint64", QVariant(std::numeric_limits<quint64>::max()),
         std::numeric_limits<std::uint64_t>::max(), false},
        {"double", QVariant(2.5), 2.5, false},
        {"text", QVariant(QStringLiteral("é")), "é", false},
        {"text list", QVariant(QStringList{"a", "b"}), Json::array({"a", "b"}), false},
        {"hash (sorted keys)", QVariant(QVariantHash{{"b", 1}, {"a", 2}}), Json::parse(R"({"a":2,"b":1})"), false},
        {"nested map", QVariant(QVariantMap{{"l", QVariantList{1, QVariantMap{{"x", QVariant()}}}}}),
         Json::parse(R"({"l":[1,{"x":null}]})"), false},
        {"bytes", QVariant(QByteArray("raw")), "raw", true},
        {"date", QVariant(moment), "2026-01-02T03:04:05.006Z", true},
        {"date inside a list", QVariant(QVariantList{QVariantMap{{"d", moment}}}),
         Json::parse(R"([{"d":"2026-01-02T03:04:05.006Z"}])"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(variantToJson(row.value), row.lenient);
        if (row.strictRefuses)
            EXPECT_THROW(variantToJsonStrict(row.value), JsonConversionError);
        else
            EXPECT_EQ(variantToJsonStrict(row.value), row.lenient);
    }

    // A non-finite number: the lenient form keeps it (written as null), the strict one refuses it.
    const QVariant infinite(std::numeric_limits<double>::infinity());
    EXPECT_EQ(orvane::platform::jsonText(variantToJson(infinite)), "null");
    EXPECT_THROW(variantToJsonStrict(infinite), JsonConversionError);
}

TEST(JsonValue, NestingPastTheLimitIsRefusedBeforeParsing)
{
    using orvane::platform::maxJsonDepth;
    const auto nested = [](int depth, char open, char close) {
        return QByteArray(depth, open) + QByteArray(depth, close);
    };
    struct Case {
        const char* name;
        QByteArray text;
        bool parsed;
    };
    const std::vector<Case> cases = {
        {"at the limit", nested(maxJsonDepth, '[', ']'), true},
        {"one past it", nested(maxJsonDepth + 1, '[', ']'), false},
        {"60,000 arrays", nested(60000, '[', ']'), false},
        {"60,000 unclosed objects", QByteArray(60000, '{'), false},
        {"brackets inside strings do not count", "[\"" + QByteArray(100000, '[') + "\\\"[\"]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto value = orvane::platform::parseJsonText(c.text, &error);
        EXPECT_EQ(value.has_value(), c.parsed);
        if (!c.parsed && c.text.size() > 1000) {
            EXPECT_TRUE(error.startsWith(QLatin1String(orvane::platform::jsonTooDeepPrefix))) << error.toStdString();
        }
    }
}

// Parsed straight into values, a text reads as it does through the JSON tree;
// the values' memory is counted as they are made, and a text whose values
// would pass the budget is refused, however small the text.
TEST(JsonValue, ParsingIntoValuesKeepsToItsBudget)
{
    using orvane::platform::parseJsonVariant;
    for (const QByteArray& text :
         {QByteArray(R"({"a":[1,-2,2.5,true,false,null,"t\u00e9xt",{"b":{}},[]],"big":18446744073709551615,"k":""})"),
          QByteArray("[]"), QByteArray("\"alone\"")}) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<QVariant> direct = parseJsonVariant(text, 1 << 20);
        ASSERT_TRUE(direct);
        EXPECT_EQ(*direct, orvane::platform::jsonToVariant(*orvane::platform::parseJsonText(text)));
    }
    for (const QByteArray& text : {QByteArray("[1,"), QByteArray("{\"a\" 1}"), QByteArray("[1] 2"), QByteArray()})
        EXPECT_FALSE(parseJsonVariant(text, 1 << 20)) << text.toStdString();

    // Two bytes a value: 200,000 values in 400 KB of text.
    const QByteArray tiny = "[" + QByteArray("0,").repeated(200000) + "0]";
    QString error;
    EXPECT_FALSE(parseJsonVariant(tiny, 8 * tiny.size(), &error));
    EXPECT_TRUE(error.startsWith(QLatin1String(orvane::platform::jsonTooLargePrefix))) << error.toStdString();
    EXPECT_TRUE(parseJsonVariant(tiny, 64 * tiny.size()));
    const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_FALSE(parseJsonVariant(deep, 1 << 20, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String(orvane::platform::jsonTooDeepPrefix))) << error.toStdString();
}
