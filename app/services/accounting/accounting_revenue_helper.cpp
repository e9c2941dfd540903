// Turns the merged ledger into what the accounting screen shows.
#include "services/accounting/accounting_revenue_helper.h"

#include "infra/clock/app_clock.h"
#include "services/accounting/accounting_subscription_ledger_helper.h"

#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// The branches below compare filter ids with these texts. An id renamed elsewhere would still
// compile, yet would send token purchases, for example, to the test meant for subscription
// payments.
const QString tokenUsageId = QStringLiteral("token_usage");
const QString tokenPurchaseId = QStringLiteral("token_purchase");
const QString storeSubmissionId = QStringLiteral("category_deploy");

// startOfDay gives the first moment that exists on the date, which matters where a clock change
// skips midnight.
QDateTime localMidnight(const QDate& date)
{
    return date.startOfDay(Qt::LocalTime);
}

// Rows are placed by local calendar day. In a zone two hours ahead of UTC, a row stamped 31 March
// 23:30 UTC counts for 1 April, and so for another month.
QDate localDate(const QDateTime& time)
{
    return time.toLocalTime().date();
}

// Numbers months without gaps across years, so they can be subtracted and looped over. March 2024
// is 2024 * 12 + 2 = 24290; dividing by 12 gives back 2024, and the remainder 2 plus 1 gives month
// 3.
int monthIndex(const QDate& date)
{
    return date.year() * 12 + (date.month() - 1);
}

// Store maintenance, hosting, support, store submission, token purchases.
const QList<BillingTransactionFilter>& revenueAttributionOrder()
{
    static const QList<BillingTransactionFilter> order = [] {
        const QList<BillingTransactionFilter> filters = BillingTransactionFilter::typeFilters();
        // The entries are picked by position, so this depends on the order of typeFilters: moving
        // or inserting a type there changes which types are picked here, and a list shorter than
        // six would be read out of range.
        return QList<BillingTransactionFilter>{filters.at(5), filters.at(2), filters.at(3), filters.at(4),
                                               filters.at(1)};
    }();
    return order;
}

bool isUsageFilter(const BillingTransactionFilter& filter)
{
    return filter.id == tokenUsageId;
}

// The unit depends on the filter: tokens for usage, micro-dollars for everything else. Usage
// ignores the sign, so an amount of -500 adds 500.
qint64 measure(const BillingTransactionFilter& filter, const TokenTransactionRecord& row)
{
    if (isUsageFilter(filter))
        return std::llabs(row.amount);
    return AccountingRevenueHelper::revenueAmount(row);
}

// Usage takes each row its filter matches. A payment type takes only rows attributed to it, so a
// payment that matches two filters is not counted twice.
bool countsInSeries(const BillingTransactionFilter& filter, const TokenTransactionRecord& row)
{
    if (isUsageFilter(filter))
        return filter.matches(row);
    const auto type = AccountingRevenueHelper::revenueAttributionFilter(row);
    return type && *type == filter;
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

// The bucket of a row, or -1 when the template has none for it.
int bucketIndex(const AccountingPeriodSelection& selection, const QList<QDateTime>& starts,
                const TokenTransactionRecord& row)
{
    // Must mirror bucketTemplate. The year and month scopes look only at the month or the day, so
    // rows have to be filtered to the period first: a row of March 2022 would otherwise land in
    // bucket 2 of the year 2024.
    const QDate date = localDate(row.createdAt);
    int index = -1;
    switch (selection.scope) {
    case AccountingPeriodScope::allTime:
        // With a first bucket of November 2023 (24286), a row of February 2024 (24289) gets index
        // 3.
        if (!starts.isEmpty())
            index = monthIndex(date) - monthIndex(starts.first().date());
        break;
    case AccountingPeriodScope::year: index = date.month() - 1; break;
    case AccountingPeriodScope::month: index = date.day() - 1; break;
    }
    return index >= 0 && index < starts.size() ? index : -1;
}

} // namespace

QString accountingPeriodScopeName(AccountingPeriodScope scope)
{
    switch (scope) {
    case AccountingPeriodScope::month: return QStringLiteral("month");
    case AccountingPeriodScope::year: return QStringLiteral("year");
    case AccountingPeriodScope::allTime: return QStringLiteral("allTime");
    }
    return QStringLiteral("month");
}

AccountingPeriodSelection AccountingPeriodSelection::copyWith(std::optional<AccountingPeriodScope> newScope,
                                                              std::optional<int> newYear,
                                                              std::optional<int> newMonth) const
{
    return {newScope.value_or(scope), newYear.value_or(year), newMonth.value_or(month)};
}

// The first value is the period's opening midnight, the second the midnight that opens the next
// period. Month arithmetic is left to QDate, so December runs on into January of the next year.
AccountingPeriodBounds AccountingPeriodSelection::createdAtBounds(const QDate& today) const
{
    switch (scope) {
    case AccountingPeriodScope::month: {
        const QDate first(year, month, 1);
        return {localMidnight(first), localMidnight(first.addMonths(1))};
    }
    case AccountingPeriodScope::year:
        return {localMidnight(QDate(year, 1, 1)), localMidnight(QDate(year + 1, 1, 1))};
    case AccountingPeriodScope::allTime:
        // All time starts on the first of the current month two years back and has no end: on 15
        // May 2024 it starts on 1 May 2022. filterTransactionsForPeriod and bucketTemplate do not
        // apply this limit.
        return {localMidnight(QDate(today.year() - 2, today.month(), 1)), std::nullopt};
    }
    return {};
}

AccountingPeriodBounds AccountingPeriodSelection::createdAtBounds() const
{
    return createdAtBounds(AccountingRevenueHelper::localToday());
}

QString AccountingPeriodSelection::key() const
{
    // Year and month are part of the key in every scope, so two all-time selections that differ in
    // either get different keys. March 2024 gives "month:2024:3".
    return QStringLiteral("%1:%2:%3").arg(accountingPeriodScopeName(scope)).arg(year).arg(month);
}

bool AccountingTypeSeries::hasNewRenewBreakdown() const
{
    // A payment whose kind could not be settled is in count but in neither part. Five payments
    // with three new and one renewal therefore show no split, since the parts would not add up.
    return AccountingSubscriptionLedgerHelper::showsNewRenewSplit(filter)
           && (count == 0 || count == newCount + renewalCount);
}

QDate AccountingRevenueHelper::localToday()
{
    return AppClock::instance().nowUtc().toLocalTime().date();
}

QList<BillingTransactionFilter> AccountingRevenueHelper::chartFilters()
{
    return BillingTransactionFilter::typeFilters();
}

QList<BillingTransactionFilter> AccountingRevenueHelper::tableFilters()
{
    QList<BillingTransactionFilter> filters = chartFilters();
    filters.removeIf([](const BillingTransactionFilter& filter) { return isUsageFilter(filter); });
    return filters;
}

// Gives a row at most one revenue type, and this decides what counts as revenue throughout this
// class. The row needs a positive dollar amount and must be inbound; the first match in the
// attribution order then wins, so a row matching both hosting and support counts as hosting.
std::optional<BillingTransactionFilter>
AccountingRevenueHelper::revenueAttributionFilter(const TokenTransactionRecord& row)
{
    const auto amount = BillingTransactionHelper::effectiveUsdAmount(row);
    if (!amount || !(*amount > 0))
        return std::nullopt;
    if (!BillingTransactionFilter::isTokenInbound(row))
        return std::nullopt;
    for (const BillingTransactionFilter& filter : revenueAttributionOrder())
        if (filter.matches(row))
            return filter;
    return std::nullopt;
}

UsdMicros AccountingRevenueHelper::revenueAmount(const TokenTransactionRecord& row)
{
    // A row without a dollar amount counts as 0. An amount of 19.99 becomes 19990000.
    const auto amount = BillingTransactionHelper::effectiveUsdAmount(row);
    return amount ? usdMicros(*amount) : 0;
}

QList<TokenTransactionRecord> AccountingRevenueHelper::creditRevenueRows(const QList<TokenTransactionRecord>& rows)
{
    QList<TokenTransactionRecord> revenue;
    for (const TokenTransactionRecord& row : rows)
        if (revenueAttributionFilter(row))
            revenue.append(row);
    return revenue;
}

// Adds the rows' own amounts rather than chart values, so a row without a bucket is still
// included.
UsdMicros AccountingRevenueHelper::totalAttributedRevenue(const QList<TokenTransactionRecord>& rows)
{
    UsdMicros total = 0;
    for (const TokenTransactionRecord& row : rows)
        if (revenueAttributionFilter(row))
            total += revenueAmount(row);
    return total;
}

QList<TokenTransactionRecord>
AccountingRevenueHelper::filterTransactionsForPeriod(const AccountingPeriodSelection& selection,
                                                     const QList<TokenTransactionRecord>& rows)
{
    // All time keeps every row, whatever its date.
    if (selection.scope == AccountingPeriodScope::allTime)
        return rows;
    QList<TokenTransactionRecord> inside;
    for (const TokenTransactionRecord& row : rows) {
        const QDate date = localDate(row.createdAt);
        if (date.year() != selection.year)
            continue;
        if (selection.scope == AccountingPeriodScope::month && date.month() != selection.month)
            continue;
        inside.append(row);
    }
    return inside;
}

// Makes the bucket starts from the selection, not from where the rows fall, so months and days
// without payments still show as zero. Only all time reads the rows, and it needs the whole ledger
// to find its range.
QList<QDateTime> AccountingRevenueHelper::bucketTemplate(const AccountingPeriodSelection& selection,
                                                         const QList<TokenTransactionRecord>& allRows)
{
    QList<QDateTime> starts;
    switch (selection.scope) {
    case AccountingPeriodScope::allTime: {
        // Without rows there is no range to span, so the series of all time then have no values at
        // all, unlike the zero-filled ones of a month or year.
        if (allRows.isEmpty())
            return starts;
        int earliest = monthIndex(localDate(allRows.first().createdAt));
        int latest = earliest;
        for (const TokenTransactionRecord& row : allRows) {
            const int index = monthIndex(localDate(row.createdAt));
            earliest = std::min(earliest, index);
            latest = std::max(latest, index);
        }
        // Both ends are included: November 2023 to February 2024 runs from 24286 to 24289 and
        // gives four buckets.
        for (int index = earliest; index <= latest; ++index)
            starts.append(localMidnight(QDate(index / 12, index % 12 + 1, 1)));
        break;
    }
    case AccountingPeriodScope::year:
        for (int month = 1; month <= 12; ++month)
            starts.append(localMidnight(QDate(selection.year, month, 1)));
        break;
    case AccountingPeriodScope::month: {
        const int days = daysInMonth(selection.year, selection.month);
        for (int day = 1; day <= days; ++day)
            starts.append(localMidnight(QDate(selection.year, selection.month, day)));
        break;
    }
    }
    return starts;
}

// Works in two passes: the first adds the period's rows into buckets and totals, the second sorts
// those same rows into new and renewed payments. allRows supplies the range and the payment
// history; only periodRows are counted.
AccountingTypeSeries AccountingRevenueHelper::buildSeriesForFilter(const QList<TokenTransactionRecord>& allRows,
                                                                   const BillingTransactionFilter& filter,
                                                                   const QList<TokenTransactionRecord>& periodRows,
                                                                   const AccountingPeriodSelection& selection,
                                                                   const QList<SubscriptionModel>& subscriptions)
{
    AccountingTypeSeries series;
    series.filter = filter;
    series.isUsage = isUsageFilter(filter);
    series.bucketStarts = bucketTemplate(selection, allRows);
    // Sums stay whole numbers until the end, so that adding many dollar amounts gathers no
    // rounding error.
    QList<qint64> buckets(series.bucketStarts.size(), 0);

    QList<TokenTransactionRecord> rowsOfType;
    for (const TokenTransactionRecord& row : periodRows) {
        if (!countsInSeries(filter, row))
            continue;
        const qint64 value = measure(filter, row);
        if (value != 0) {
            const int index = bucketIndex(selection, series.bucketStarts, row);
            if (index >= 0)
                buckets[index] += value;
        }
        // Total and count take in each row of the type, even one with no bucket, so they do not
        // depend on the chart's range.
        series.total += value;
        ++series.count;
        rowsOfType.append(row);
    }

    if (!series.isUsage && AccountingSubscriptionLedgerHelper::showsNewRenewSplit(filter)) {
        // These two types are judged by the user's earlier payments, the others by the
        // subscriptions.
        const bool byUser = filter.id == tokenPurchaseId || filter.id == storeSubmissionId;
        QList<TokenTransactionRecord> allOfType;
        QHash<QString, QString> firstPayments;
        if (byUser) {
            // The history comes from the whole ledger, not the period. If a user first paid in
            // January and again in March, looking at March alone would make the second payment
            // seem new.
            for (const TokenTransactionRecord& row : allRows)
                if (countsInSeries(filter, row))
                    allOfType.append(row);
            firstPayments = AccountingSubscriptionLedgerHelper::firstPaymentIdsByUser(allOfType);
        }
        for (const TokenTransactionRecord& row : rowsOfType) {
            std::optional<SubscriptionPaymentKind> kind;
            if (filter.id == tokenPurchaseId) {
                kind = AccountingSubscriptionLedgerHelper::tokenPurchaseKind(allOfType, firstPayments, subscriptions,
                                                                             row);
            } else if (filter.id == storeSubmissionId) {
                const auto first = firstPayments.constFind(row.userUid.trimmed());
                // A payment is new when it is the user's first on record, or when no first payment
                // is known for that user. The uid is trimmed for the lookup.
                kind = first == firstPayments.cend() || first.value() == row.id ? SubscriptionPaymentKind::initial
                                                                                 : SubscriptionPaymentKind::renewal;
            } else {
                kind = AccountingSubscriptionLedgerHelper::paymentKind(subscriptions, row);
            }
            // An empty kind equals neither value and raises neither count; hasNewRenewBreakdown
            // notices the difference.
            if (kind == SubscriptionPaymentKind::initial)
                ++series.newCount;
            else if (kind == SubscriptionPaymentKind::renewal)
                ++series.renewalCount;
        }
    }

    series.values.reserve(buckets.size());
    for (const qint64 value : buckets)
        series.values.append(series.isUsage ? static_cast<double>(value) : usdDollars(value));
    return series;
}

// Keeps one series per chart filter, in their order, including types without rows.
QList<AccountingTypeSeries> AccountingRevenueHelper::buildTypeSeries(const QList<TokenTransactionRecord>& allRows,
                                                                     const QList<TokenTransactionRecord>& periodRows,
                                                                     const AccountingPeriodSelection& selection,
                                                                     const QList<SubscriptionModel>& subscriptions)
{
    QList<AccountingTypeSeries> series;
    for (const BillingTransactionFilter& filter : chartFilters())
        series.append(buildSeriesForFilter(allRows, filter, periodRows, selection, subscriptions));
    return series;
}

QList<double> AccountingRevenueHelper::combineRevenueSeries(const QList<AccountingTypeSeries>& series)
{
    QList<qint64> sums;
    bool first = true;
    for (const AccountingTypeSeries& one : series) {
        // Usage is measured in tokens and cannot be added to dollars.
        if (one.isUsage || one.values.isEmpty())
            continue;
        if (first) {
            // The first dollar series with values sets the length of the result, and the loop
            // below stops at the shorter of the two, so a series of another length cannot cause a
            // read or write out of range.
            sums = QList<qint64>(one.values.size(), 0);
            first = false;
        }
        for (qsizetype i = 0; i < sums.size() && i < one.values.size(); ++i)
            sums[i] += usdMicros(one.values.at(i));
    }
    QList<double> combined;
    combined.reserve(sums.size());
    for (const qint64 sum : sums)
        combined.append(usdDollars(sum));
    return combined;
}

// Usage rows are left out because they are not payments. Each payment sits in one series only, so
// adding the counts repeats none.
int AccountingRevenueHelper::totalPaymentCountFromSeries(const QList<AccountingTypeSeries>& series)
{
    int count = 0;
    for (const AccountingTypeSeries& one : series)
        if (!one.isUsage)
            count += one.count;
    return count;
}

QList<MonthlyAccountingSummary>
AccountingRevenueHelper::buildMonthlySummaries(const QList<TokenTransactionRecord>& revenueRows)
{
    // Sorted by descending key, so the newest month comes first.
    std::map<QString, MonthlyAccountingSummary, std::greater<>> months;
    for (const TokenTransactionRecord& row : revenueRows) {
        const auto type = revenueAttributionFilter(row);
        if (!type)
            continue;
        const QDate date = localDate(row.createdAt);
        // Padding with zeros makes text order agree with date order: "2024-10" sorts after
        // "2024-09", whereas "2024-9" would sort after "2024-10".
        const QString key = QStringLiteral("%1-%2").arg(date.year(), 4, 10, QLatin1Char('0'))
                                .arg(date.month(), 2, 10, QLatin1Char('0'));
        // The first row of a month creates its summary here; later rows add to the same one.
        MonthlyAccountingSummary& summary = months[key];
        summary.monthKey = key;
        const UsdMicros amount = revenueAmount(row);
        summary.amountByFilter[*type] += amount;
        summary.total += amount;
        ++summary.paymentCount;
    }
    QList<MonthlyAccountingSummary> summaries;
    // The summaries can be moved out because the map is not used again.
    for (auto& [key, summary] : months)
        summaries.append(std::move(summary));
    return summaries;
}

QString AccountingRevenueHelper::periodLabel(const AccountingPeriodSelection& selection)
{
    switch (selection.scope) {
    case AccountingPeriodScope::allTime: return QStringLiteral("All time");
    case AccountingPeriodScope::year: return QString::number(selection.year);
    case AccountingPeriodScope::month:
        // The locale is fixed, so the label reads "March 2024" whatever the system language.
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(QDate(selection.year, selection.month, 1), QStringLiteral("MMMM yyyy"));
    }
    return {};
}

// Lists only years that have rows, newest first and without duplicates. An empty ledger gives the
// current year, so the list always has an entry.
QList<int> AccountingRevenueHelper::availableYears(const QList<TokenTransactionRecord>& rows, const QDate& today)
{
    std::set<int, std::greater<>> years;
    for (const TokenTransactionRecord& row : rows)
        years.insert(localDate(row.createdAt).year());
    if (years.empty())
        return {today.year()};
    return QList<int>(years.begin(), years.end());
}

QList<QDate> AccountingRevenueHelper::availableMonths(const QList<TokenTransactionRecord>& rows, const QDate& today)
{
    // Month indexes sort by date as plain numbers and drop duplicates, and are turned back into
    // the first day of each month below.
    std::set<int, std::greater<>> months;
    for (const TokenTransactionRecord& row : rows)
        months.insert(monthIndex(localDate(row.createdAt)));
    if (months.empty())
        return {QDate(today.year(), today.month(), 1)};
    QList<QDate> firsts;
    for (const int index : months)
        firsts.append(QDate(index / 12, index % 12 + 1, 1));
    return firsts;
}

// Chooses the month of the newest revenue row, then that of the newest row of any kind, then
// today's. With a payment in March and only usage in April, it opens on March, where there is
// revenue to show.
AccountingPeriodSelection AccountingRevenueHelper::defaultSelection(const QList<TokenTransactionRecord>& rows,
                                                                    const QDate& today)
{
    std::optional<QDateTime> latestRevenue;
    std::optional<QDateTime> latest;
    for (const TokenTransactionRecord& row : rows) {
        // Both maxima are found by comparison, so the rows may come in any order.
        if (!latest || row.createdAt > *latest)
            latest = row.createdAt;
        if (revenueAttributionFilter(row) && (!latestRevenue || row.createdAt > *latestRevenue))
            latestRevenue = row.createdAt;
    }
    const QDate date = latestRevenue ? localDate(*latestRevenue) : latest ? localDate(*latest) : today;
    return {AccountingPeriodScope::month, date.year(), date.month()};
}
