#pragma once
// Counts every paid period of a subscription once: a subscription document
// tells how far it has been paid (its renewal date), while the ledger need not
// hold a row for each period. The merge adds a synthetic payment row for each
// paid period start that no ledger row covers. Also tells whether a payment is
// a first payment or a renewal. Pure functions of their arguments.
//
// "Near" means at most 72 hours apart, both ends included; the same window is
// used everywhere here.

#include "model/billing/billing_records.h"
#include "model/billing/billing_transaction_filter.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

enum class SubscriptionPaymentKind { initial, renewal };

class AccountingSubscriptionLedgerHelper {
public:
    static constexpr qint64 nearWindowMs = 72LL * 60 * 60 * 1000;
    // A subscription yields at most this many period starts.
    static constexpr int maxPeriodStarts = 241;

    // The ledger (newest first) plus a synthetic payment for every paid period
    // start that no row covers, newest first. Unchanged in content and order
    // when nothing is added.
    // `rowsExamined`, when given, counts the ledger rows the coverage test
    // looked at (a work counter instead of a clock).
    static QList<TokenTransactionRecord> mergeLedgerWithSubscriptions(const QList<TokenTransactionRecord>& ledger,
                                                                      const QList<SubscriptionModel>& subscriptions,
                                                                      qint64* rowsExamined = nullptr);
    // Starts of the paid periods, oldest first: from the creation time (cut to
    // seconds), one period at a time on the local calendar, while before the
    // renewal date; a day missing in the target month rolls into the next.
    static QList<QDateTime> paidPeriodStarts(const QDateTime& createdAt, BillingPeriod period,
                                             const QDateTime& renewDate);
    static std::optional<SubscriptionPaymentKind> paymentKind(const QList<SubscriptionModel>& subscriptions,
                                                              const TokenTransactionRecord& row);
    static SubscriptionPaymentKind tokenPurchaseKind(const QList<TokenTransactionRecord>& rowsOfType,
                                                     const std::optional<QHash<QString, QString>>& firstPaymentIds,
                                                     const QList<SubscriptionModel>& subscriptions,
                                                     const TokenTransactionRecord& row);
    // Trimmed user id → id of that user's earliest row (ties: smallest id).
    static QHash<QString, QString> firstPaymentIdsByUser(const QList<TokenTransactionRecord>& rows);
    static bool showsNewRenewSplit(const BillingTransactionFilter& filter);

    static TransactionCategory categoryForSubscriptionType(SubscriptionType type);
    static TokenTransactionRecord syntheticPayment(const SubscriptionModel& subscription, const QDateTime& start);
    static bool near(const QDateTime& a, const QDateTime& b);
    // The subscription a payment row belongs to, or none.
    static std::optional<SubscriptionModel> subscriptionFor(const QList<SubscriptionModel>& subscriptions,
                                                            const TokenTransactionRecord& row);
};
