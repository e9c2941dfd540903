/*
 * Checks that remote configuration texts become typed fields, with a fallback for each value that
 * is missing, malformed or out of range. The helper parseOf turns a plain hash into the lookup
 * function the parser asks for, and a table of cases then compares one field per parse. The other
 * tests fix the default values and the exact JSON text of a model.
 */
#include "model/config/remote_config_model.h"

#include "infra/app_constant/app_constant.h"

#include <QHash>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Answers nullopt for an absent key, so the parser can tell it from a key whose text is empty. The
// lambda holds the hash by reference, which works because the hash outlives the parse call.
RemoteConfigModel parseOf(const QHash<QString, QString>& values)
{
    return RemoteConfigModel::parse([&values](const QString& key) -> std::optional<QString> {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    });
}

// Reading the field through a function that returns QVariant lets numbers, flags and texts share
// one table and one comparison.
struct ClampCase {
    const char* key;
    const char* text;
    std::function<QVariant(const RemoteConfigModel&)> field;
    QVariant expected;
};

QVariant margin(const RemoteConfigModel& m) { return m.billingMarginPercent; }
QVariant security(const RemoteConfigModel& m) { return m.billingSecurityPercent; }
QVariant ratio(const RemoteConfigModel& m) { return m.billingAssumedOutputRatioPercent; }
QVariant commission(const RemoteConfigModel& m) { return m.marketplaceCommissionPercent; }
QVariant maintenance(const RemoteConfigModel& m) { return m.isMaintenance; }
QVariant macVersion(const RemoteConfigModel& m) { return m.appVersionMacOS; }
QVariant macUrl(const RemoteConfigModel& m) { return m.appDownloadUrlMacOS; }
QVariant macSize(const RemoteConfigModel& m) { return m.appDownloadSizeMacOS; }

} // namespace

TEST(RemoteConfigModel, ParseKeepsEachFieldWithinItsLimits)
{
    // Taken from the constant instead of being typed out, so the blank-address case keeps matching
    // when the built-in address changes.
    const QString builtInMacUrl = AppConstant::appDownloadMacUrl();
    // Out-of-range values fall back to the default and are not moved to the nearest limit: a
    // commission of 101 gives 5, not 100, while 0 and 100 themselves are accepted. Zero is valid
    // for the security percent but not for the margin, where it gives 35. Surrounding blanks are
    // ignored, so " 80 " reads as 80. The size 3000000000 is above the 32-bit signed maximum of
    // 2147483647, so that field needs a 64-bit type.
    const ClampCase cases[] = {
        {"billingSecurityPercent", "0", security, 0},
        {"billingSecurityPercent", "-1", security, 6},
        {"billingSecurityPercent", "12", security, 12},
        {"billingSecurityPercent", "lots", security, 6},
        {"billingMarginPercent", "0", margin, 35},
        {"billingMarginPercent", "40", margin, 40},
        {"billingAssumedOutputRatioPercent", "-3", ratio, 100},
        {"billingAssumedOutputRatioPercent", " 80 ", ratio, 80},
        {"marketplaceCommissionPercent", "101", commission, 5},
        {"marketplaceCommissionPercent", "-1", commission, 5},
        {"marketplaceCommissionPercent", "100", commission, 100},
        {"marketplaceCommissionPercent", "0", commission, 0},
        {"isMaintenance", "1", maintenance, true},
        {"isMaintenance", " TRUE ", maintenance, true},
        {"isMaintenance", "yes", maintenance, false},
        {"isMaintenance", "0", maintenance, false},
        {"appVersionMacOS", "  ", macVersion, QStringLiteral("1.0.0")},
        {"appVersionMacOS", " 2.3.4 ", macVersion, QStringLiteral("2.3.4")},
        {"appDownloadUrlMacOS", "", macUrl, builtInMacUrl},
        {"appDownloadUrlMacOS", " https://example.test/app.dmg ", macUrl, QStringLiteral("https://example.test/app.dmg")},
        {"appDownloadSizeMacOS", " 3000000000 ", macSize, qint64(3000000000)},
        {"appDownloadSizeMacOS", "-5", macSize, qint64(0)},
        {"appDownloadSizeMacOS", "big", macSize, qint64(0)},
    };
    for (const ClampCase& c : cases) {
        // Each parse sees a single key, so no case can be affected by another field's input.
        const RemoteConfigModel model = parseOf({{QString::fromLatin1(c.key), QString::fromLatin1(c.text)}});
        EXPECT_EQ(c.field(model), c.expected) << c.key << " = \"" << c.text << '"';
    }
}

TEST(RemoteConfigModel, KeysWithoutAnyValueTakeTheDefaults)
{
    EXPECT_EQ(parseOf({}), RemoteConfigModel());
    const RemoteConfigModel defaults;
    // The equality above would still hold if a default changed, because both sides would change
    // together; these literal numbers catch that.
    EXPECT_EQ(defaults.billingMarginPercent, 35);
    EXPECT_EQ(defaults.billingSecurityPercent, 6);
    EXPECT_EQ(defaults.billingAssumedOutputRatioPercent, 100);
    EXPECT_FALSE(defaults.isMaintenance);
    EXPECT_EQ(defaults.appVersionWindows, "1.0.0");
    EXPECT_EQ(defaults.marketplaceCommissionPercent, 5);
}

TEST(RemoteConfigModel, TextFormIsOneJsonLineInKeyOrder)
{
    RemoteConfigModel model = parseOf({{"isMaintenance", "true"},
                                       {"appVersionMacOS", "1.4.2"},
                                       {"appDownloadUrlMacOS", "https://d.test/a\"b"},
                                       {"appDownloadUrlWindows", "https://d.test/w.exe"}});
    // The input hash has no defined order, so the order here comes from toText() alone. Fields
    // without a value are still written, as an empty text or 0, and the quote inside the address
    // is escaped to keep the line valid JSON.
    EXPECT_EQ(model.toText(),
              "{\"billingMarginPercent\":35,\"billingSecurityPercent\":6,\"billingAssumedOutputRatioPercent\":100,"
              "\"isMaintenance\":true,\"appVersionAndroid\":\"1.0.0\",\"appVersionIos\":\"1.0.0\","
              "\"appVersionWeb\":\"1.0.0\",\"appVersionWindows\":\"1.0.0\",\"appVersionMacOS\":\"1.4.2\","
              "\"appDownloadUrlMacOS\":\"https://d.test/a\\\"b\",\"appDownloadUrlWindows\":\"https://d.test/w.exe\","
              "\"appDownloadSha256MacOS\":\"\",\"appDownloadSizeMacOS\":0,\"marketplaceCommissionPercent\":5}");
}
