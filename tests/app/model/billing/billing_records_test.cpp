/*
 * Checks how token transactions and subscriptions are read from loosely typed maps, how a
 * transaction is classified by the filters, and how dollar amounts are read from notes and
 * printed. The parsing test covers accepted rows, fallbacks and rejected rows with one fixed UTC
 * timestamp, so no result depends on the clock. The filter test changes a single record step by
 * step, so its checks only hold in the order written.
 */
#include "model/billing/billing_records.h"
#include "model/billing/billing_transaction_filter.h"

#include <gtest/gtest.h>

namespace {

const QDateTime stamp(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC);

TEST(BillingRecords, DocumentsReadTheirAliasesAndDefaults)
{
    // The amount arrives as text and the two category values in lower case, yet they read as 250,
    // storeMaintenance and deployMaintenance. The aiSubscriptionId key fills subscriptionId.
    const auto row = TokenTransactionRecord::fromMap({{"uid", "r1"},
                                                      {"type", "adjustment"},
                                                      {"amount", "250"},
                                                      {"createdAt", stamp},
                                                      {"category", "storemaintenance"},
                                                      {"subscriptionType", "deploymaintenance"},
                                                      {"aiSubscriptionId", "s9"}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, QStringLiteral("r1"));
    EXPECT_EQ(row->type, TokenTransactionType::adjustment);
    EXPECT_EQ(row->amount, 250);
    EXPECT_EQ(row->category, TransactionCategory::storeMaintenance);
    EXPECT_EQ(row->subscriptionType, SubscriptionType::deployMaintenance);
    EXPECT_EQ(row->subscriptionId, QStringLiteral("s9"));
    EXPECT_EQ(row->createdAt, stamp);
    EXPECT_FALSE(row->usdAmount);

    // An unknown type does not reject the row but falls back to aiDebit, and a missing category
    // reads as token.
    const auto plain = TokenTransactionRecord::fromMap({{"id", "r2"}, {"type", "whatever"}, {"createdAt", stamp}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, TokenTransactionType::aiDebit);
    EXPECT_EQ(plain->category, TransactionCategory::token);
    EXPECT_FALSE(plain->subscriptionType);
    // A text date makes the whole row unreadable, even in ISO form.
    EXPECT_FALSE(TokenTransactionRecord::fromMap({{"uid", "r3"}, {"createdAt", "2025-03-05"}}));

    const QList<SubscriptionModel> subscriptions = SubscriptionHelper::parseSubscriptions({
        {{"uid", "a"}, {"period", "annual"}, {"type", "hosting"}, {"renewDate", stamp}, {"createdAt", stamp}},
        {{"uid", "bad"}, {"renewDate", "soon"}, {"createdAt", stamp}},
        {{"uid", "b"}, {"usdAmount", 9.5}, {"renewDate", stamp.addDays(30)}, {"createdAt", stamp}},
    });
    ASSERT_EQ(subscriptions.size(), 2);
    // The entry with renewDate "soon" is dropped without failing the list, and b comes first
    // although it was given last and renews 30 days after a.
    EXPECT_EQ(subscriptions.at(0).id, QStringLiteral("b"));
    EXPECT_EQ(subscriptions.at(0).type, SubscriptionType::aiAccess);
    EXPECT_EQ(subscriptions.at(0).period, BillingPeriod::monthly);
    EXPECT_EQ(subscriptions.at(1).period, BillingPeriod::yearly);
    EXPECT_EQ(subscriptions.at(1).usdAmount, 0);
}

TEST(BillingRecords, FiltersAndMoneyText)
{
    TokenTransactionRecord row;
    row.type = TokenTransactionType::adjustment;
    // The sign decides the direction of an adjustment: -5 is not inbound, while 5 even counts as a
    // token purchase until a subscription type is set.
    row.amount = -5;
    row.category = TransactionCategory::subscription;
    EXPECT_FALSE(BillingTransactionFilter::isTokenInbound(row));
    row.amount = 5;
    EXPECT_TRUE(BillingTransactionFilter::isTokenPurchaseRecord(row));
    row.subscriptionType = SubscriptionType::deployMaintenance;
    EXPECT_FALSE(BillingTransactionFilter::isTokenPurchaseRecord(row));
    const QList<BillingTransactionFilter> filters = BillingTransactionFilter::typeFilters();
    // Positions in typeFilters() are part of what is checked, so inserting or reordering filters
    // breaks these lines.
    EXPECT_TRUE(filters.at(5).matches(row));
    EXPECT_EQ(filters.at(4), BillingTransactionFilter::forCategory(TransactionCategory::deploy));
    EXPECT_EQ(filters.at(4).label, QStringLiteral("Store submission"));

    EXPECT_EQ(BillingTransactionHelper::usdValueFromPurchaseNote(QStringLiteral("Top-up $12.50 via card")), 12.5);
    // A zero amount in a note counts as no value, not as 0.
    EXPECT_FALSE(BillingTransactionHelper::usdValueFromPurchaseNote(QStringLiteral("$0 credit")));
    EXPECT_EQ(BillingConstantsHelper::formatUsd(0), QStringLiteral("$0"));
    // Zero prints without decimals, but a fraction is padded to two digits, so 12.5 becomes
    // $12.50.
    EXPECT_EQ(BillingConstantsHelper::formatUsd(12.5), QStringLiteral("$12.50"));
    EXPECT_EQ(BillingConstantsHelper::formatUsd(19.99), QStringLiteral("$19.99"));
}

} // namespace
