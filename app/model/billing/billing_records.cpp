/*
 * Turns loosely typed billing documents into records and maps the category and subscription
 * enumerations to and from text. The readers in the unnamed namespace decide what counts as
 * absent, and both fromMap methods build on them. A bad required timestamp rejects the whole
 * document, while a bad number or an unknown enumeration text falls back to a default or to none.
 * parseSubscriptions runs SubscriptionModel::fromMap over a list, keeps what parsed and sorts it.
 */
#include "model/billing/billing_records.h"

#include <algorithm>

namespace {

// A missing key and a stored null both give none, but an empty text is a value. Fallbacks to a
// second key therefore do not start on empty text.
std::optional<QString> optionalRecordText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// An empty "uid" still wins over "id", since only a missing or null one moves on. With neither key
// the id is an empty string.
QString documentId(const QVariantMap& map)
{
    if (const auto uid = optionalRecordText(map, QStringLiteral("uid")))
        return *uid;
    return optionalRecordText(map, QStringLiteral("id")).value_or(QString());
}

std::optional<QDateTime> recordTimestamp(const QVariant& value)
{
    // The type must match exactly: a date stored as text is rejected, although toDateTime could
    // convert it.
    if (value.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime time = value.toDateTime();
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime();
}

std::optional<double> lenientNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // Numeric text converts too, so "12.5" reads as 12.5, while "abc" clears ok and gives none
    // instead of 0.
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

QString transactionCategoryStoredName(TransactionCategory category)
{
    switch (category) {
    case TransactionCategory::token: return QStringLiteral("token");
    case TransactionCategory::hosting: return QStringLiteral("hosting");
    case TransactionCategory::support: return QStringLiteral("support");
    case TransactionCategory::deploy: return QStringLiteral("deploy");
    case TransactionCategory::storeMaintenance: return QStringLiteral("store_maintenance");
    case TransactionCategory::subscription: return QStringLiteral("subscription");
    }
    // Serves only values outside the enumeration. The switch has no default label, so a compiler
    // that checks enum switches can report a category without a case.
    return QStringLiteral("token");
}

TransactionCategory transactionCategoryFromString(const QString& text)
{
    if (text == QLatin1String("hosting"))
        return TransactionCategory::hosting;
    if (text == QLatin1String("support"))
        return TransactionCategory::support;
    if (text == QLatin1String("deploy"))
        return TransactionCategory::deploy;
    // Three spellings lead to one category, and transactionCategoryStoredName writes only the
    // first, so reading and writing back normalises the other two.
    if (text == QLatin1String("store_maintenance") || text == QLatin1String("storemaintenance")
        || text == QLatin1String("deploy_maintenance"))
        return TransactionCategory::storeMaintenance;
    if (text == QLatin1String("subscription"))
        return TransactionCategory::subscription;
    return TransactionCategory::token;
}

QString transactionCategoryLabel(TransactionCategory category)
{
    switch (category) {
    case TransactionCategory::token: return QStringLiteral("Tokens");
    case TransactionCategory::hosting: return QStringLiteral("Hosting");
    case TransactionCategory::support: return QStringLiteral("Support");
    case TransactionCategory::deploy: return QStringLiteral("Store submission");
    case TransactionCategory::storeMaintenance: return QStringLiteral("Store maintenance");
    case TransactionCategory::subscription: return QStringLiteral("Subscription");
    }
    return QStringLiteral("Tokens");
}

SubscriptionType subscriptionTypeFromString(const QString& text)
{
    // The comparison is exact and case-sensitive: "Hosting" would read as aiAccess.
    if (text == QLatin1String("hosting"))
        return SubscriptionType::hosting;
    if (text == QLatin1String("support"))
        return SubscriptionType::support;
    if (text == QLatin1String("deploy_maintenance") || text == QLatin1String("deploymaintenance"))
        return SubscriptionType::deployMaintenance;
    return SubscriptionType::aiAccess;
}

QString subscriptionTypeLabel(SubscriptionType type)
{
    switch (type) {
    case SubscriptionType::aiAccess: return QStringLiteral("AI Access");
    case SubscriptionType::hosting: return QStringLiteral("Hosting");
    case SubscriptionType::support: return QStringLiteral("Premium Support");
    case SubscriptionType::deployMaintenance: return QStringLiteral("Store maintenance");
    }
    return QStringLiteral("AI Access");
}

std::optional<TokenTransactionRecord> TokenTransactionRecord::fromMap(const QVariantMap& map)
{
    // Checked before anything else is read, because a row without a usable creation time is not
    // kept.
    const auto createdAt = recordTimestamp(map.value(QStringLiteral("createdAt")));
    if (!createdAt)
        return std::nullopt;
    TokenTransactionRecord row;
    row.id = documentId(map);
    row.userUid = optionalRecordText(map, QStringLiteral("userUid")).value_or(QString());
    const QString type = map.value(QStringLiteral("type")).toString();
    // A missing or unknown type ends up as aiDebit.
    row.type = type == QLatin1String("credit")       ? TokenTransactionType::credit
               : type == QLatin1String("adjustment") ? TokenTransactionType::adjustment
                                                     : TokenTransactionType::aiDebit;
    // The cast drops the fraction towards zero: 12.9 becomes 12 and -12.9 becomes -12. A missing
    // or unreadable amount is 0.
    row.amount = static_cast<qint64>(lenientNumber(map.value(QStringLiteral("amount"))).value_or(0));
    row.createdAt = *createdAt;
    row.category = transactionCategoryFromString(map.value(QStringLiteral("category")).toString());
    const QString subscriptionType = map.value(QStringLiteral("subscriptionType")).toString();
    // Left unset for empty or missing text, which subscriptionTypeFromString would otherwise turn
    // into aiAccess.
    if (!subscriptionType.isEmpty())
        row.subscriptionType = subscriptionTypeFromString(subscriptionType);
    row.usdAmount = lenientNumber(map.value(QStringLiteral("usdAmount")));
    row.subscriptionId = optionalRecordText(map, QStringLiteral("subscriptionId"));
    // The second key counts only when the first is missing or null.
    if (!row.subscriptionId)
        row.subscriptionId = optionalRecordText(map, QStringLiteral("aiSubscriptionId"));
    row.projectId = optionalRecordText(map, QStringLiteral("projectId"));
    row.note = optionalRecordText(map, QStringLiteral("note"));
    return row;
}

std::optional<SubscriptionModel> SubscriptionModel::fromMap(const QVariantMap& map)
{
    const auto renewDate = recordTimestamp(map.value(QStringLiteral("renewDate")));
    const auto createdAt = recordTimestamp(map.value(QStringLiteral("createdAt")));
    if (!renewDate || !createdAt)
        return std::nullopt;
    // The value is checked but not stored. A key that holds null is still contained in the map, so
    // it rejects the document, while a missing key does not.
    if (map.contains(QStringLiteral("updatedAt")) && !recordTimestamp(map.value(QStringLiteral("updatedAt"))))
        return std::nullopt;
    SubscriptionModel subscription;
    subscription.id = documentId(map);
    subscription.userUid = optionalRecordText(map, QStringLiteral("userUid")).value_or(QString());
    subscription.type = subscriptionTypeFromString(map.value(QStringLiteral("type")).toString());
    const QString period = map.value(QStringLiteral("period")).toString();
    // Two texts mean yearly; everything else, a missing period included, is monthly.
    subscription.period = period == QLatin1String("yearly") || period == QLatin1String("annual")
                              ? BillingPeriod::yearly
                              : BillingPeriod::monthly;
    // Falls back to 0 here, whereas the ledger row keeps an unreadable amount as none.
    subscription.usdAmount = lenientNumber(map.value(QStringLiteral("usdAmount"))).value_or(0);
    subscription.renewDate = *renewDate;
    subscription.createdAt = *createdAt;
    subscription.projectId = optionalRecordText(map, QStringLiteral("projectId"));
    subscription.note = optionalRecordText(map, QStringLiteral("note"));
    return subscription;
}

QList<SubscriptionModel> SubscriptionHelper::parseSubscriptions(const QList<QVariantMap>& documents)
{
    QList<SubscriptionModel> parsed;
    for (const QVariantMap& document : documents)
        if (auto subscription = SubscriptionModel::fromMap(document))
            parsed.append(std::move(*subscription));
    // The stable sort keeps subscriptions with equal renewal times in document order. The
    // comparison must stay strict, since >= would break the ordering the sort requires.
    std::stable_sort(parsed.begin(), parsed.end(), [](const SubscriptionModel& a, const SubscriptionModel& b) {
        return a.renewDate > b.renewDate;
    });
    return parsed;
}
