/*
 * Checks how ledger rows become revenue figures: a row is attributed to at most one type, its
 * amount is added in whole micro-dollars, and the sums are spread over day or month buckets of a
 * chosen period. The series builders take the full history beside the rows of the period, because
 * telling a new payment from a renewal needs what came before. Dates are local, so the tests set a
 * time zone before they build any row. Positions in the list of type series are fixed, with
 * hosting at 2 and store submissions at 4.
 */
#include "accounting_rows.h"
#include "services/accounting/accounting_revenue_helper.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace {

using Revenue = AccountingRevenueHelper;

// Shared starting point of the tests; copyWith derives the other periods from it and keeps the
// fields that are not given.
const AccountingPeriodSelection march2025{AccountingPeriodScope::month, 2025, 3};

TEST(AccountingRevenue, EachRevenueRowCountsUnderTheFirstTypeOfTheAttributionOrder)
{
    // localAt builds times in the process's local zone, so the zone has to be in place before the
    // first row is made.
    ScopedTimeZone zone("Asia/Tokyo");
    const QDateTime at = localAt(2025, 3, 5);
    // The row has no dollar amount of its own, so its $12.50 must be read from the note, giving
    // 12,500,000 micro-dollars. Without a figure in the note the row is neither attributed nor
    // counted.
    TokenTransactionRecord topUp = paymentRow(QStringLiteral("t"), at, TransactionCategory::token, std::nullopt);
    topUp.note = QStringLiteral("Top-up $12.50 via card");
    TokenTransactionRecord noAmount = topUp;
    noAmount.note = QStringLiteral("Top-up via card");
    TokenTransactionRecord usage = usageRow(QStringLiteral("u"), at, 500);
    // A dollar amount is set on purpose: the row must stay out of revenue because it is a usage
    // debit, not because it lacks a price.
    usage.usdAmount = 3;
    TokenTransactionRecord maintenancePlan = paymentRow(QStringLiteral("m"), at, TransactionCategory::subscription, 9);
    // The category alone says just "subscription"; the subscription type decides between store
    // maintenance and token purchase.
    maintenancePlan.subscriptionType = SubscriptionType::deployMaintenance;
    TokenTransactionRecord aiPlan = paymentRow(QStringLiteral("a"), at, TransactionCategory::subscription, 15);
    aiPlan.subscriptionType = SubscriptionType::aiAccess;
    TokenTransactionRecord supportByType = paymentRow(QStringLiteral("s"), at, TransactionCategory::deploy, 7);
    // Two types could claim this row, deploy by its category and support by its subscription type.
    // The deploy category wins.
    supportByType.subscriptionType = SubscriptionType::support;

    struct Case {
        const char* name;
        TokenTransactionRecord row;
        std::optional<QString> type;
        UsdMicros amount;
    };
    const QList<Case> cases{
        {"the note's amount of a top-up", topUp, QStringLiteral("token_purchase"), 12'500'000},
        {"a top-up without an amount", noAmount, std::nullopt, 0},
        {"AI usage is never revenue", usage, std::nullopt, 0},
        {"a deploy maintenance plan", maintenancePlan, QStringLiteral("store_maintenance"), 9'000'000},
        {"an AI plan", aiPlan, QStringLiteral("token_purchase"), 15'000'000},
        {"hosting", paymentRow(QStringLiteral("h"), at, TransactionCategory::hosting, 20), QStringLiteral("category_hosting"),
         20'000'000},
        {"a store submission", supportByType, QStringLiteral("category_deploy"), 7'000'000},
    };
    for (const Case& c : cases) {
        const auto type = Revenue::revenueAttributionFilter(c.row);
        EXPECT_EQ(type ? std::optional<QString>(type->id) : std::nullopt, c.type) << c.name;
        // The total has to agree with the attribution: a row without a type adds 0, even when it
        // has a dollar amount.
        EXPECT_EQ(Revenue::totalAttributedRevenue({c.row}), c.amount) << c.name;
    }
}

TEST(AccountingRevenue, MoneyAddsInWholeMicroDollars)
{
    ScopedTimeZone zone("Asia/Tokyo");
    QList<TokenTransactionRecord> rows;
    // Ten times 0.1 added as doubles gives 0.9999999999999999. Converted row by row, it is ten
    // times 100,000 micro-dollars and comes to exactly 1,000,000, which is why the checks can
    // compare for equality.
    for (int i = 0; i < 10; ++i)
        rows << paymentRow(QString::number(i), localAt(2025, 3, 5), TransactionCategory::hosting, 0.1);
    EXPECT_EQ(Revenue::totalAttributedRevenue(rows), 1'000'000);
    const AccountingTypeSeries hosting = Revenue::buildTypeSeries(rows, rows, march2025, {}).at(2);
    EXPECT_EQ(hosting.totalValue(), 1.0);
    // Day buckets count from zero, so March 5 is index 4.
    EXPECT_EQ(hosting.values.at(4), 1.0);
}

TEST(AccountingRevenue, BucketTemplatesFollowTheScope)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // The rows are out of date order, so the buckets cannot depend on the order of the input.
    const QList<TokenTransactionRecord> rows{
        paymentRow(QStringLiteral("late"), localAt(2025, 2, 3), TransactionCategory::hosting, 10),
        paymentRow(QStringLiteral("last"), localAt(2025, 3, 31, 23, 59), TransactionCategory::hosting, 4),
        paymentRow(QStringLiteral("early"), localAt(2024, 11, 20), TransactionCategory::hosting, 5)};

    const AccountingTypeSeries month =
        Revenue::buildSeriesForFilter(rows, BillingTransactionFilter::forCategory(TransactionCategory::hosting),
                                      Revenue::filterTransactionsForPeriod(march2025, rows), march2025, {});
    // Guards the access to last() below. March has 31 days, and the row of March 31 at 23:59 must
    // still fall into the final bucket.
    ASSERT_EQ(month.values.size(), 31);
    EXPECT_EQ(month.values.last(), 4.0);
    EXPECT_EQ(month.count, 1);

    const AccountingPeriodSelection year = march2025.copyWith(AccountingPeriodScope::year);
    EXPECT_EQ(Revenue::bucketTemplate(year, rows).size(), 12);
    // An empty scope keeps the month scope, and February 2024 is a leap month with 29 days.
    EXPECT_EQ(Revenue::bucketTemplate(march2025.copyWith(std::nullopt, 2024, 2), rows).size(), 29);

    const AccountingPeriodSelection all = march2025.copyWith(AccountingPeriodScope::allTime);
    // Over all time the buckets are months, running from the earliest row's month to the latest.
    // December and January have no rows but keep their places with 0, so the series has no gaps.
    const AccountingTypeSeries allTime =
        Revenue::buildSeriesForFilter(rows, BillingTransactionFilter::forCategory(TransactionCategory::hosting), rows,
                                      all, {});
    EXPECT_EQ(allTime.bucketStarts,
              (QList<QDateTime>{localAt(2024, 11, 1, 0), localAt(2024, 12, 1, 0), localAt(2025, 1, 1, 0),
                                localAt(2025, 2, 1, 0), localAt(2025, 3, 1, 0)}));
    EXPECT_EQ(allTime.values, (QList<double>{5, 0, 0, 10, 4}));
    // Without rows there is no first month to start from, so the template is empty, unlike the
    // month template, which needs no rows.
    EXPECT_TRUE(Revenue::bucketTemplate(all, {}).isEmpty());
    // Hosting is the sole type with revenue here, so combining the type series gives back the
    // hosting values.
    EXPECT_EQ(Revenue::combineRevenueSeries(Revenue::buildTypeSeries(rows, rows, all, {})),
              (QList<double>{5, 0, 0, 10, 4}));
}

TEST(AccountingRevenue, PeriodsAndBucketsUseLocalMidnightsAcrossDaylightSavingAndYearEdges)
{
    // This zone has daylight saving, which the Tokyo zone of the other tests lacks.
    ScopedTimeZone zone("America/New_York");
    const QList<QDateTime> days = Revenue::bucketTemplate(march2025, {});
    // Clocks went forward on March 9, 2025: that day is 23 hours long.
    EXPECT_EQ(days.at(8).secsTo(days.at(9)), 23 * 3600);
    // Stepping by a fixed 24 hours from March 9 would land on 01:00; the buckets go by calendar
    // day and start at midnight.
    EXPECT_EQ(days.at(9).time(), QTime(0, 0));
    const AccountingPeriodBounds bounds = march2025.createdAtBounds();
    EXPECT_EQ(bounds.start, localAt(2025, 3, 1, 0));
    // The end is the midnight after the last day, so the bounds cover March 31 completely.
    EXPECT_EQ(bounds.end, localAt(2025, 4, 1, 0));
    const AccountingPeriodSelection december{AccountingPeriodScope::month, 2024, 12};
    // The month after December has to carry into the next year.
    EXPECT_EQ(december.createdAtBounds().end, localAt(2025, 1, 1, 0));
    // All time starts on January 1 two years before the given day's year, so January 15, 2025
    // leads to January 1, 2023, and it has no end.
    EXPECT_EQ(march2025.copyWith(AccountingPeriodScope::allTime).createdAtBounds(QDate(2025, 1, 15)).start,
              localAt(2023, 1, 1, 0));
    EXPECT_FALSE(march2025.copyWith(AccountingPeriodScope::allTime).createdAtBounds(QDate(2025, 1, 15)).end);

    // Half past midnight on New Year's Day here is still the old year in UTC.
    const TokenTransactionRecord newYear =
        paymentRow(QStringLiteral("n"), localAt(2025, 1, 1, 0, 30), TransactionCategory::hosting, 3);
    // 23:30 in New York on March 9 is already 03:30 on March 10 in UTC. The row belongs in bucket
    // 8, the local day; going by the UTC date would move it to bucket 9.
    const TokenTransactionRecord lateNight =
        paymentRow(QStringLiteral("l"), localAt(2025, 3, 9, 23, 30), TransactionCategory::hosting, 2);
    EXPECT_TRUE(Revenue::filterTransactionsForPeriod({AccountingPeriodScope::year, 2024, 1}, {newYear}).isEmpty());
    EXPECT_EQ(Revenue::filterTransactionsForPeriod({AccountingPeriodScope::year, 2025, 1}, {newYear}).size(), 1);
    const AccountingTypeSeries march = Revenue::buildSeriesForFilter(
        {lateNight}, BillingTransactionFilter::forCategory(TransactionCategory::hosting), {lateNight}, march2025, {});
    EXPECT_EQ(march.values.at(8), 2.0);
    EXPECT_EQ(Revenue::buildMonthlySummaries({newYear}).first().monthKey, QStringLiteral("2025-01"));
}

TEST(AccountingRevenue, NewAndRenewalCountsComeFromSubscriptionsOrTheUsersFirstPayment)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // For user u1 the first submission is s1 in December 2024, so s2 and s3 in March are both
    // renewals, while u2's single row is new. That gives 3 payments, 1 new and 2 renewals. Looking
    // at March alone would wrongly make s2 new, which is why the whole list goes in as the first
    // argument.
    const QList<TokenTransactionRecord> submissions{
        paymentRow(QStringLiteral("s3"), localAt(2025, 3, 20), TransactionCategory::deploy, 30),
        paymentRow(QStringLiteral("s2"), localAt(2025, 3, 2), TransactionCategory::deploy, 30),
        paymentRow(QStringLiteral("other"), localAt(2025, 3, 3), TransactionCategory::deploy, 30, QStringLiteral("u2")),
        paymentRow(QStringLiteral("s1"), localAt(2024, 12, 1), TransactionCategory::deploy, 30)};
    const AccountingTypeSeries deploy = Revenue::buildTypeSeries(
        submissions, Revenue::filterTransactionsForPeriod(march2025, submissions), march2025, {}).at(4);
    EXPECT_EQ(deploy.count, 3);
    EXPECT_EQ(deploy.newCount, 1);
    EXPECT_EQ(deploy.renewalCount, 2);
    EXPECT_TRUE(deploy.hasNewRenewBreakdown());

    // The plan belongs to a different user than the rows, so the match does not go by user. The
    // February payment falls on the plan's creation and is new; the one a month later is a
    // renewal.
    const SubscriptionModel hostingPlan = subscription(QStringLiteral("h"), SubscriptionType::hosting, 20,
                                                       localAt(2025, 2, 5), localAt(2025, 4, 5));
    const QList<TokenTransactionRecord> hosting{
        paymentRow(QStringLiteral("renewal"), localAt(2025, 3, 5), TransactionCategory::hosting, 20),
        paymentRow(QStringLiteral("first"), localAt(2025, 2, 5), TransactionCategory::hosting, 20)};
    const AccountingTypeSeries split = Revenue::buildTypeSeries(hosting, hosting, march2025.copyWith(AccountingPeriodScope::allTime), {hostingPlan}).at(2);
    EXPECT_EQ(split.newCount, 1);
    EXPECT_EQ(split.renewalCount, 1);
    EXPECT_TRUE(split.hasNewRenewBreakdown());
    // A $35 payment does not fit the $20 plan. With this row among the hosting payments the split
    // into new and renewed is withheld altogether.
    const QList<TokenTransactionRecord> stray = hosting + QList<TokenTransactionRecord>{
        paymentRow(QStringLiteral("stray"), localAt(2025, 3, 6), TransactionCategory::hosting, 35)};
    EXPECT_FALSE(Revenue::buildTypeSeries(stray, stray, march2025, {hostingPlan}).at(2).hasNewRenewBreakdown());

    const QList<AccountingTypeSeries> series = Revenue::buildTypeSeries(
        stray, Revenue::filterTransactionsForPeriod(march2025, stray), march2025, {hostingPlan});
    // The February payment lies outside the period, leaving the March renewal and the stray row.
    EXPECT_EQ(Revenue::totalPaymentCountFromSeries(series), 2);
    // Every row here is hosting, so the series at 0 is empty and has nothing to split.
    EXPECT_FALSE(series.at(0).hasNewRenewBreakdown());
}

TEST(AccountingRevenue, MonthlySummariesComeNewestFirstAndLeaveOutMonthsWithoutRevenue)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // The dates sit on month edges: one minute before January 2025 and exactly at the start of
    // March. The usage row is the sole entry for January, so a fourth month in the result would
    // mean that usage was counted.
    const QList<TokenTransactionRecord> rows{
        paymentRow(QStringLiteral("feb"), localAt(2025, 2, 10), TransactionCategory::token, 5),
        paymentRow(QStringLiteral("dec"), localAt(2024, 12, 31, 23, 59), TransactionCategory::support, 7.25),
        usageRow(QStringLiteral("jan-usage"), localAt(2025, 1, 10), 900),
        paymentRow(QStringLiteral("mar-a"), localAt(2025, 3, 1, 0, 0), TransactionCategory::hosting, 20),
        paymentRow(QStringLiteral("mar-b"), localAt(2025, 3, 2), TransactionCategory::hosting, 0.3)};
    const QList<MonthlyAccountingSummary> months =
        Revenue::buildMonthlySummaries(Revenue::creditRevenueRows(rows));
    ASSERT_EQ(months.size(), 3);
    EXPECT_EQ(months.at(0).monthKey, QStringLiteral("2025-03"));
    EXPECT_EQ(months.at(1).monthKey, QStringLiteral("2025-02"));
    EXPECT_EQ(months.at(2).monthKey, QStringLiteral("2024-12"));
    // 20 and 0.3 add up to exactly 20,300,000 micro-dollars.
    EXPECT_EQ(months.at(0).total, 20'300'000);
    EXPECT_EQ(months.at(0).paymentCount, 2);
    EXPECT_EQ(months.at(0).amountByFilter.value(BillingTransactionFilter::forCategory(TransactionCategory::hosting)),
              20'300'000);
}

TEST(AccountingRevenue, PeriodChoicesLabelsAndTheDefaultPeriod)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // The day is passed in, so the fallbacks for an empty ledger do not depend on the clock.
    const QDate today(2026, 7, 4);
    EXPECT_EQ(Revenue::availableYears({}, today), QList<int>{2026});
    EXPECT_EQ(Revenue::availableMonths({}, today), QList<QDate>{QDate(2026, 7, 1)});
    EXPECT_EQ(Revenue::defaultSelection({}, today), (AccountingPeriodSelection{AccountingPeriodScope::month, 2026, 7}));

    const QList<TokenTransactionRecord> rows{
        usageRow(QStringLiteral("u"), localAt(2025, 4, 2), 10),
        paymentRow(QStringLiteral("p"), localAt(2025, 3, 2), TransactionCategory::hosting, 20),
        paymentRow(QStringLiteral("q"), localAt(2024, 3, 9), TransactionCategory::hosting, 20)};
    // Once there are rows, the current year is no longer offered by itself: 2026 is missing here.
    EXPECT_EQ(Revenue::availableYears(rows, today), (QList<int>{2025, 2024}));
    // April appears although it holds just a usage row, so this list goes by any ledger row and
    // not by revenue.
    EXPECT_EQ(Revenue::availableMonths(rows, today),
              (QList<QDate>{QDate(2025, 4, 1), QDate(2025, 3, 1), QDate(2024, 3, 1)}));
    // The default is the newest month with revenue, March, not the newest month with any row.
    EXPECT_EQ(Revenue::defaultSelection(rows, today), march2025);
    // With usage alone there is no revenue month to prefer, so the newest row's month is taken.
    EXPECT_EQ(Revenue::defaultSelection({rows.first()}, today),
              (AccountingPeriodSelection{AccountingPeriodScope::month, 2025, 4}));

    EXPECT_EQ(Revenue::periodLabel(march2025), QStringLiteral("March 2025"));
    EXPECT_EQ(Revenue::periodLabel(march2025.copyWith(AccountingPeriodScope::year)), QStringLiteral("2025"));
    EXPECT_EQ(Revenue::periodLabel(march2025.copyWith(AccountingPeriodScope::allTime)), QStringLiteral("All time"));
    EXPECT_EQ(march2025.key(), QStringLiteral("month:2025:3"));
    // The key keeps the year and month even where the scope does not use them, so two all-time
    // selections made from different months have different keys.
    EXPECT_EQ(march2025.copyWith(AccountingPeriodScope::allTime).key(), QStringLiteral("allTime:2025:3"));
}

} // namespace
