#pragma once
// The ledger row and the subscription document of the billing collections
// ("Billing/commerce/TransactionHistory" and "Billing/commerce/Subscriptions")
// with the enumerations they use. Only the fields the program reads are kept.
// Times are local date-times; a document's timestamp is read as local time.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class TokenTransactionType { aiDebit, credit, adjustment };
enum class TransactionCategory { token, hosting, support, deploy, storeMaintenance, subscription };
enum class SubscriptionType { aiAccess, hosting, support, deployMaintenance };
enum class BillingPeriod { monthly, yearly };

// The stored name of a category ("token", "hosting", "support", "deploy",
// "store_maintenance", "subscription").
QString transactionCategoryStoredName(TransactionCategory category);
// "hosting", "support", "deploy", "store_maintenance" (also "storemaintenance"
// and "deploy_maintenance"), "subscription"; anything else reads as token.
TransactionCategory transactionCategoryFromString(const QString& text);
QString transactionCategoryLabel(TransactionCategory category);

// "hosting", "support", "deploy_maintenance" (also "deploymaintenance");
// anything else reads as aiAccess.
SubscriptionType subscriptionTypeFromString(const QString& text);
QString subscriptionTypeLabel(SubscriptionType type);

struct TokenTransactionRecord {
    QString id;
    QString userUid;
    TokenTransactionType type = TokenTransactionType::aiDebit;
    qint64 amount = 0; // tokens; debits are negative
    QDateTime createdAt;
    TransactionCategory category = TransactionCategory::token;
    std::optional<SubscriptionType> subscriptionType;
    std::optional<double> usdAmount;
    std::optional<QString> subscriptionId;
    std::optional<QString> projectId;
    std::optional<QString> note;

    // None when "createdAt" is not a timestamp; numbers are read leniently.
    static std::optional<TokenTransactionRecord> fromMap(const QVariantMap& map);
};

struct SubscriptionModel {
    QString id;
    QString userUid;
    SubscriptionType type = SubscriptionType::aiAccess;
    BillingPeriod period = BillingPeriod::monthly;
    double usdAmount = 0;
    QDateTime renewDate;
    QDateTime createdAt;
    std::optional<QString> projectId;
    std::optional<QString> note;

    // None when "renewDate", "createdAt" or a present "updatedAt" is not a
    // timestamp.
    static std::optional<SubscriptionModel> fromMap(const QVariantMap& map);
};

class SubscriptionHelper {
public:
    // The subscriptions that parse (a document that fails is skipped), latest
    // renewal first.
    static QList<SubscriptionModel> parseSubscriptions(const QList<QVariantMap>& documents);
};
