#pragma once
// The values that can change without a new build: the maintenance switch, the
// lowest version allowed to run per platform, the installer addresses and the
// billing and marketplace percentages. An immutable value; a default-made
// model holds the defaults of the constants table.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class RemoteConfigModel {
public:
    // The configuration keys, in the order of the text form.
    static inline const QString keyBillingMarginPercent = QStringLiteral("billingMarginPercent");
    static inline const QString keyBillingSecurityPercent = QStringLiteral("billingSecurityPercent");
    static inline const QString keyBillingAssumedOutputRatioPercent = QStringLiteral("billingAssumedOutputRatioPercent");
    static inline const QString keyIsMaintenance = QStringLiteral("isMaintenance");
    static inline const QString keyAppVersionAndroid = QStringLiteral("appVersionAndroid");
    static inline const QString keyAppVersionIos = QStringLiteral("appVersionIos");
    static inline const QString keyAppVersionWeb = QStringLiteral("appVersionWeb");
    static inline const QString keyAppVersionWindows = QStringLiteral("appVersionWindows");
    static inline const QString keyAppVersionMacOS = QStringLiteral("appVersionMacOS");
    static inline const QString keyAppDownloadUrlMacOS = QStringLiteral("appDownloadUrlMacOS");
    static inline const QString keyAppDownloadUrlWindows = QStringLiteral("appDownloadUrlWindows");
    // The SHA-256 digest (hex) of the installer at appDownloadUrlMacOS, which
    // the self-update checks before it installs anything.
    static inline const QString keyAppDownloadSha256MacOS = QStringLiteral("appDownloadSha256MacOS");
    // That installer's size in bytes; the self-update stops a download that
    // grows past it. Absent (older releases): no size was published.
    static inline const QString keyAppDownloadSizeMacOS = QStringLiteral("appDownloadSizeMacOS");
    static inline const QString keyMarketplaceCommissionPercent = QStringLiteral("marketplaceCommissionPercent");

    // One value as the configuration holds it: its text, or none when the key
    // has no value at all (neither fetched nor a default).
    using ValueLookup = std::function<std::optional<QString>(const QString& key)>;

    RemoteConfigModel();

    // Reads every field from `lookup`, keeping each within its limits:
    //   billing margin and assumed output ratio: above 0, else the default;
    //   billing security: 0 or more (0 is kept), else the default;
    //   maintenance: on only for the texts "true" and "1" (trimmed, any case);
    //   versions and addresses: trimmed, the default when blank;
    //   marketplace commission: 0 to 100, else the default.
    // A key without any value, or whose number does not read as a whole
    // number, takes its default.
    static RemoteConfigModel parse(const ValueLookup& lookup);

    // Every field under its key, in key order: numbers as int, the switch as
    // bool, versions and addresses as text.
    std::vector<std::pair<QString, QVariant>> fields() const;

    // One line of JSON, the fields in key order, versions and addresses quoted.
    QString toText() const;

    bool operator==(const RemoteConfigModel&) const = default;

    int billingMarginPercent;
    int billingSecurityPercent;
    int billingAssumedOutputRatioPercent;
    bool isMaintenance;
    QString appVersionAndroid;
    QString appVersionIos;
    QString appVersionWeb;
    QString appVersionWindows;
    QString appVersionMacOS;
    QString appDownloadUrlMacOS;
    QString appDownloadUrlWindows;
    QString appDownloadSha256MacOS; // empty by default: nothing is installed unchecked
    qint64 appDownloadSizeMacOS = 0; // 0: not published
    int marketplaceCommissionPercent;
};
