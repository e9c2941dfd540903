/*
 * Turns looked-up configuration texts into typed fields and writes those fields out again. The
 * constructor fills in the defaults, and parse starts from such a model, handing a field's present
 * value on as the fallback for text it can't use. Bad input therefore never throws here; it leaves
 * a usable value behind. In the other direction, fields() is the single ordered list of keys and
 * values, and toText only walks it, choosing the JSON form from the type each value carries.
 */
#include "model/config/remote_config_model.h"

#include "infra/app_constant/app_constant.h"

#include <nlohmann/json.hpp>

namespace {

// The whole trimmed text has to be a base 10 int: " 15 " gives 15, while "", "12.5", "15%" and a
// number beyond the int range give none. None is kept apart from 0, since 0 is a valid setting for
// some keys.
std::optional<int> integerOf(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// The numbers and the switch set here have no initialiser in the class, so leaving one out would
// make its value indeterminate. The digest and the installer size are not listed because they
// start empty and 0 by themselves.
RemoteConfigModel::RemoteConfigModel()
    : billingMarginPercent(AppConstant::defaultBillingMarginPercent),
      billingSecurityPercent(AppConstant::defaultBillingSecurityPercent),
      billingAssumedOutputRatioPercent(AppConstant::defaultAssumedOutputRatioPercent),
      isMaintenance(false),
      appVersionAndroid(AppConstant::defaultPlatformVersion),
      appVersionIos(AppConstant::defaultPlatformVersion),
      appVersionWeb(AppConstant::defaultPlatformVersion),
      appVersionWindows(AppConstant::defaultPlatformVersion),
      appVersionMacOS(AppConstant::defaultPlatformVersion),
      appDownloadUrlMacOS(AppConstant::appDownloadMacUrl()),
      appDownloadUrlWindows(AppConstant::appDownloadWindowsUrl()),
      marketplaceCommissionPercent(AppConstant::defaultMarketplaceCommissionPercent)
{
}

RemoteConfigModel RemoteConfigModel::parse(const ValueLookup& lookup)
{
    RemoteConfigModel model;
    // Two gates: the text must read as an int, then `accept` must allow it. A commission of "150"
    // passes the first and fails the second, so the fallback is returned; values are never clamped
    // to the nearest limit.
    const auto integer = [&](const QString& key, int fallback, auto accept) {
        const std::optional<QString> text = lookup(key);
        const std::optional<int> value = text ? integerOf(*text) : std::nullopt;
        return value && accept(*value) ? *value : fallback;
    };
    // A missing key is treated as an empty text, so absent, empty and blank values all end in the
    // fallback.
    const auto text = [&](const QString& key, const QString& fallback) {
        const QString value = lookup(key).value_or(QString()).trimmed();
        return value.isEmpty() ? fallback : value;
    };

    model.billingMarginPercent = integer(keyBillingMarginPercent, model.billingMarginPercent, [](int v) { return v > 0; });
    // Unlike the margin above, 0 is accepted here, so "0" switches this percentage off instead of
    // bringing the default back.
    model.billingSecurityPercent =
        integer(keyBillingSecurityPercent, model.billingSecurityPercent, [](int v) { return v >= 0; });
    model.billingAssumedOutputRatioPercent = integer(keyBillingAssumedOutputRatioPercent,
                                                     model.billingAssumedOutputRatioPercent, [](int v) { return v > 0; });
    // Once the key has a value, that value decides: " TRUE " turns maintenance on, and "yes" or a
    // blank text turns it off.
    if (const std::optional<QString> maintenance = lookup(keyIsMaintenance)) {
        const QString normalised = maintenance->trimmed().toLower();
        model.isMaintenance = normalised == QLatin1String("true") || normalised == QLatin1String("1");
    }
    model.appVersionAndroid = text(keyAppVersionAndroid, model.appVersionAndroid);
    model.appVersionIos = text(keyAppVersionIos, model.appVersionIos);
    model.appVersionWeb = text(keyAppVersionWeb, model.appVersionWeb);
    model.appVersionWindows = text(keyAppVersionWindows, model.appVersionWindows);
    model.appVersionMacOS = text(keyAppVersionMacOS, model.appVersionMacOS);
    model.appDownloadUrlMacOS = text(keyAppDownloadUrlMacOS, model.appDownloadUrlMacOS);
    model.appDownloadUrlWindows = text(keyAppDownloadUrlWindows, model.appDownloadUrlWindows);
    model.appDownloadSha256MacOS = text(keyAppDownloadSha256MacOS, model.appDownloadSha256MacOS);
    // Read as 64 bits because a byte count such as 3000000000 doesn't fit an int. Unreadable, zero
    // and negative sizes all become 0, the mark for a size that was not published.
    if (const std::optional<QString> size = lookup(keyAppDownloadSizeMacOS)) {
        bool ok = false;
        const qint64 bytes = size->trimmed().toLongLong(&ok, 10);
        model.appDownloadSizeMacOS = ok && bytes > 0 ? bytes : 0;
    }
    // Both ends are included: "0" and "100" are kept, "101" gives the default.
    model.marketplaceCommissionPercent = integer(keyMarketplaceCommissionPercent, model.marketplaceCommissionPercent,
                                                 [](int v) { return v >= 0 && v <= 100; });
    return model;
}

// Each variant takes its type from the member, and toText depends on that type. A new setting
// needs a row here as well as a read in parse, or it will be missing from the text form.
std::vector<std::pair<QString, QVariant>> RemoteConfigModel::fields() const
{
    return {
        {keyBillingMarginPercent, billingMarginPercent},
        {keyBillingSecurityPercent, billingSecurityPercent},
        {keyBillingAssumedOutputRatioPercent, billingAssumedOutputRatioPercent},
        {keyIsMaintenance, isMaintenance},
        {keyAppVersionAndroid, appVersionAndroid},
        {keyAppVersionIos, appVersionIos},
        {keyAppVersionWeb, appVersionWeb},
        {keyAppVersionWindows, appVersionWindows},
        {keyAppVersionMacOS, appVersionMacOS},
        {keyAppDownloadUrlMacOS, appDownloadUrlMacOS},
        {keyAppDownloadUrlWindows, appDownloadUrlWindows},
        {keyAppDownloadSha256MacOS, appDownloadSha256MacOS},
        {keyAppDownloadSizeMacOS, appDownloadSizeMacOS},
        {keyMarketplaceCommissionPercent, marketplaceCommissionPercent},
    };
}

QString RemoteConfigModel::toText() const
{
    // The ordered variant keeps keys as inserted; plain nlohmann::json would sort them by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields()) {
        nlohmann::ordered_json& entry = json[key.toStdString()];
        switch (value.typeId()) {
        case QMetaType::Bool:
            entry = value.toBool();
            break;
        case QMetaType::Int:
            entry = value.toInt();
            break;
        case QMetaType::LongLong:
            entry = value.toLongLong();
            break;
        // Texts end up here, and so would a field of any type without its own case, for example a
        // double, which would then be written in quotes.
        default:
            entry = value.toString().toStdString();
            break;
        }
    }
    return QString::fromStdString(json.dump());
}
