/*
 * Parses a JSON object with signed, unsigned and fractional numbers, text, null and nested values
 * into a QVariant, checks the types that come out, and converts it back to compare it with the
 * source. Values with no JSON form must throw.
 */
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

TEST(JsonVariant, RoundTripsNumberKindsAndRefusesValuesWithoutJsonForm)
{
    using nlohmann::ordered_json;
    // The two integers sit at the ends of the qint64 and quint64 ranges; 18446744073709551615
    // would not survive a detour through double.
    const auto text = R"({"z":1,"a":-9223372036854775808,"u":18446744073709551615,"f":2.5,"s":"é","n":null,"l":[true,{}]})";
    const ordered_json json = ordered_json::parse(text);
    const QVariant variant = JsonVariant::fromJson(json);
    const QVariantMap map = variant.toMap();
    EXPECT_EQ(map.value("a").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("a").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(map.value("u").toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(map.value("s").toString(), QString::fromUtf8("é"));
    // value() is invalid for a missing key too, so the contains() check is what proves the null
    // member was kept.
    EXPECT_FALSE(map.value("n").isValid());
    EXPECT_TRUE(map.contains("n"));
    // Maps come back in key order (QVariantMap); compare without member order.
    EXPECT_EQ(nlohmann::json::parse(JsonVariant::toJson(variant).dump()), nlohmann::json::parse(text));
    EXPECT_EQ(JsonVariant::toJson(QVariant::fromValue(nullptr)), ordered_json(nullptr));

    // The last value hides a date inside a map inside a list, so the refusal has to reach nested
    // values.
    for (const QVariant& refused : {QVariant(QDateTime::currentDateTimeUtc()), QVariant(QByteArray("raw")),
                                    QVariant(std::numeric_limits<double>::infinity()),
                                    QVariant(QVariantList{QVariantMap{{"deep", QVariant(QDate(2026, 1, 1))}}})}) {
        SCOPED_TRACE(refused.typeName());
        EXPECT_THROW(JsonVariant::toJson(refused), JsonConversionError);
    }
}
