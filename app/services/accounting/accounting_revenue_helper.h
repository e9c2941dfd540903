#pragma once
// Turns the merged ledger into what the accounting screen shows: the revenue
// type of each row, the rows of a period, one series per activity type over
// time buckets, totals and payment counts, the combined revenue series, the
// summary of each calendar month, and the period filter's labels and choices.
//
// All calendar work is in the machine's local time zone: months and days are
// local, bucket and period bounds are local midnights. Dollar amounts are
// added as whole micro-dollars (accounting_money.h).

#include "model/billing/billing_records.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/accounting/accounting_money.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

enum class AccountingPeriodScope { month, year, allTime };

QString accountingPeriodScopeName(AccountingPeriodScope scope);

struct AccountingPeriodBounds {
    QDateTime start;
    std::optional<QDateTime> end; // excluded
};

struct AccountingPeriodSelection {
    AccountingPeriodScope scope = AccountingPeriodScope::month;
    int year = 1970;
    int month = 1;

    AccountingPeriodSelection copyWith(std::optional<AccountingPeriodScope> newScope = std::nullopt,
                                       std::optional<int> newYear = std::nullopt,
                                       std::optional<int> newMonth = std::nullopt) const;
    // Local midnights; all time starts on the 1st of today's month two years
    // back and has no end.
    AccountingPeriodBounds createdAtBounds(const QDate& today) const;
    AccountingPeriodBounds createdAtBounds() const;
    // "month:2025:3": the scope's name, the year and the month whatever the scope.
    QString key() const;

    bool operator==(const AccountingPeriodSelection& other) const = default;
};

struct AccountingTypeSeries {
    BillingTransactionFilter filter;
    QList<double> values; // per bucket: dollars, or tokens for usage
    QList<QDateTime> bucketStarts;
    qint64 total = 0; // micro-dollars, or tokens for usage
    int count = 0;
    bool isUsage = false;
    int newCount = 0;
    int renewalCount = 0;

    // Dollars, or tokens for usage.
    double totalValue() const { return isUsage ? static_cast<double>(total) : usdDollars(total); }
    // The filter splits new from renewals and every row of the period got a kind.
    bool hasNewRenewBreakdown() const;
};

struct MonthlyAccountingSummary {
    QString monthKey; // yyyy-MM
    QHash<BillingTransactionFilter, UsdMicros> amountByFilter;
    UsdMicros total = 0;
    int paymentCount = 0;
};

class AccountingRevenueHelper {
public:
    // AI token usage, token purchases, hosting, support, store submission,
    // store maintenance.
    static QList<BillingTransactionFilter> chartFilters();
    static QList<BillingTransactionFilter> tableFilters();

    // The row's revenue type (store maintenance, hosting, support, store
    // submission, token purchases: the first that matches), or none for a row
    // without a dollar amount above 0 or that is not inbound.
    static std::optional<BillingTransactionFilter> revenueAttributionFilter(const TokenTransactionRecord& row);
    static UsdMicros revenueAmount(const TokenTransactionRecord& row);
    static QList<TokenTransactionRecord> creditRevenueRows(const QList<TokenTransactionRecord>& rows);
    static UsdMicros totalAttributedRevenue(const QList<TokenTransactionRecord>& rows);
    static QList<TokenTransactionRecord> filterTransactionsForPeriod(const AccountingPeriodSelection& selection,
                                                                     const QList<TokenTransactionRecord>& rows);
    static QList<AccountingTypeSeries> buildTypeSeries(const QList<TokenTransactionRecord>& allRows,
                                                       const QList<TokenTransactionRecord>& periodRows,
                                                       const AccountingPeriodSelection& selection,
                                                       const QList<SubscriptionModel>& subscriptions);
    static AccountingTypeSeries buildSeriesForFilter(const QList<TokenTransactionRecord>& allRows,
                                                     const BillingTransactionFilter& filter,
                                                     const QList<TokenTransactionRecord>& periodRows,
                                                     const AccountingPeriodSelection& selection,
                                                     const QList<SubscriptionModel>& subscriptions);
    // Dollars per bucket over every revenue series.
    static QList<double> combineRevenueSeries(const QList<AccountingTypeSeries>& series);
    static int totalPaymentCountFromSeries(const QList<AccountingTypeSeries>& series);
    // Newest month first.
    static QList<MonthlyAccountingSummary> buildMonthlySummaries(const QList<TokenTransactionRecord>& revenueRows);
    static QString periodLabel(const AccountingPeriodSelection& selection);
    static QList<int> availableYears(const QList<TokenTransactionRecord>& rows, const QDate& today);
    static QList<QDate> availableMonths(const QList<TokenTransactionRecord>& rows, const QDate& today);
    static AccountingPeriodSelection defaultSelection(const QList<TokenTransactionRecord>& rows, const QDate& today);

    // Local midnights of each bucket of the selection's template.
    static QList<QDateTime> bucketTemplate(const AccountingPeriodSelection& selection,
                                           const QList<TokenTransactionRecord>& allRows);
    static QDate localToday();
};
