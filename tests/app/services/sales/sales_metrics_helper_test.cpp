/*
 * Pins down the arithmetic behind sales commissions: rates, rounding to cents, daily and yearly
 * series, period comparison and the months on offer. Each test fills a user model with volumes
 * keyed by month or day and reads the results from static helper functions. Most expectations need
 * no clock; the last test installs a time zone and a fake clock, because the current month depends
 * on both.
 */
#include "services/sales/sales_metrics_helper.h"

#include "support/fake_clock.h"
#include "support/scoped_time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime utc(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

UserModel rep(qint64 percent)
{
    UserModel user;
    user.userRole = UserRole::sales;
    user.salesRepCommissionPercent = percent;
    return user;
}

SalesPeriodSelection monthPeriod(int y, int m)
{
    return {SalesPeriodScope::month, y, m};
}

} // namespace

// A rep's stored percent is bounded to 1 to 5, so 0 pays 1% and 9 pays 5%. The other roles tried
// here get 5% whatever is stored.
TEST(SalesMetrics, RatesAndTheManagersOverrideFollowTheRepsBoundedShare)
{
    struct Case {
        UserRole role;
        qint64 stored;
        double rate;
        const char* label;
    };
    for (const Case& c : {Case{UserRole::sales, 0, 0.01, "1%"}, Case{UserRole::sales, 3, 0.03, "3%"},
                          Case{UserRole::sales, 9, 0.05, "5%"}, Case{UserRole::salesManager, 1, 0.05, "5%"},
                          Case{UserRole::member, 2, 0.05, "5%"}}) {
        UserModel user;
        user.userRole = c.role;
        user.salesRepCommissionPercent = c.stored;
        EXPECT_DOUBLE_EQ(SalesMetricsHelper::personalCommissionRate(user), c.rate) << c.stored;
        EXPECT_EQ(SalesMetricsHelper::personalCommissionRateLabel(user), QString::fromLatin1(c.label));
    }
    // Indexed by the rep's percent from 0 to 6. The manager gets what the bounded share leaves of
    // 5: a stored 0 counts as 1 and leaves 4, while 5 and 6 leave nothing.
    const QList<int> overrides{4, 4, 3, 2, 1, 0, 0};
    for (int percent = 0; percent <= 6; ++percent)
        EXPECT_EQ(SalesMetricsHelper::managerOverridePercentForRep(percent), overrides[percent]) << percent;
    // A 3% rep leaves 2%, so a volume of 100 yields 2. A negative volume yields 0, not a negative
    // commission.
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::managerOverrideCommissionOnRepVolume(3, 100), 2);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::managerOverrideCommissionOnRepVolume(5, 100), 0);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::managerOverrideCommissionOnRepVolume(3, -10), 0);
}

TEST(SalesMetrics, CommissionsAreRoundedToCentsHalfAwayFromZeroAtEveryStep)
{
    UserModel user = rep(3);
    user.salesMonthlyVolumeUsd = {{QStringLiteral("2025-03"), 33.33}};
    // 3% of 33.33 is 0.9999, which rounds to 1.00.
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthCommissionUsd({2025, 3}, user), 1.00);

    UserModel manager;
    manager.userRole = UserRole::salesManager;
    manager.salesMonthlyVolumeUsd = {{QStringLiteral("2025-03"), 10.10}};
    manager.salesTeamOverrideMonthlyVolumeUsd = {{QStringLiteral("2025-03"), 10.10}};
    // 5% of 10.10 is 0.505 and rounds up to 0.51, for the manager's own volume and for the team
    // override alike.
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthCommissionUsd({2025, 3}, manager), 0.51);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthTeamOverrideCommissionUsd({2025, 3}, manager), 0.51);
    // The total adds the two rounded parts, 0.51 + 0.51. Rounding only the unrounded sum would
    // give 1.01.
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthTotalCommissionUsd({2025, 3}, manager), 1.02);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::cents(-0.005), -0.01);

    // A year adds the twelve rounded month totals and rounds the sum again;
    // its volume is the plain sum.
    manager.salesMonthlyVolumeUsd.insert(QStringLiteral("2025-07"), 0.30);
    // With the override volumes gone, the year's total must equal the personal part alone.
    manager.salesTeamOverrideMonthlyVolumeUsd.clear();
    // The month in a year selection does not narrow it: July's volume counts although the
    // selection says 3.
    const SalesPeriodSelection year{SalesPeriodScope::year, 2025, 3};
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::periodPurchaseVolumeUsd(year, manager), 10.40);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::periodTotalCommissionUsd(year, manager), 0.53); // 0.51 + 0.02 (0.015 up)
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::periodTeamOverrideCommissionUsd(year, manager), 0);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::periodPersonalCommissionUsd(year, manager), 0.53);
}

TEST(SalesMetrics, MonthVolumesFallBackToTheRunningMonthAndDailySeriesCoverEveryDay)
{
    UserModel user = rep(5);
    // The padded key must still match February 2024, so surrounding spaces are ignored.
    user.salesMonthKey = QStringLiteral(" 2024-02 ");
    user.salesMonthPurchaseVolumeUsd = 40;
    user.salesMonthDailyVolumeUsd = {{QStringLiteral("2024-02-29"), 20}, {QStringLiteral("2024-02-01"), 20}};
    user.salesTeamOverrideMonthKey = QStringLiteral("2024-02");
    user.salesTeamOverrideMonthDailyVolumeUsd = {{QStringLiteral("2024-02-29"), 10}};

    // No monthly map is filled, so the volume comes from the running month's own total, and only
    // when its key names the month asked for. March therefore reads 0.
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthPurchaseVolumeUsd({2024, 2}, user), 40);
    EXPECT_DOUBLE_EQ(SalesMetricsHelper::monthPurchaseVolumeUsd({2024, 3}, user), 0);

    const auto series = SalesMetricsHelper::dailyTotalCommissionSeries({2024, 2}, user);
    // One point per calendar day, 29 in a leap February, although volumes exist for just two days.
    ASSERT_EQ(series.size(), 29);
    EXPECT_EQ(series.first().date, utc(2024, 2, 1));
    EXPECT_DOUBLE_EQ(series.first().commissionUsd, 1.0);
    EXPECT_EQ(series.last().date, utc(2024, 2, 29));
    // On the 29th, 5% of the personal 20 gives 1.0 and 5% of the override 10 adds 0.5. The 1st has
    // no override and stays at 1.0.
    EXPECT_DOUBLE_EQ(series.last().commissionUsd, 1.5);
    EXPECT_TRUE(SalesMetricsHelper::hasDailyBreakdown({2024, 2}, user));

    // A month other than the running one still yields a full series, but all its values are zero.
    const auto other = SalesMetricsHelper::dailyCommissionSeries({2025, 2}, user);
    EXPECT_EQ(other.size(), 28);
    EXPECT_EQ(SalesMetricsHelper::countPositiveValues([&] {
                  QList<double> values;
                  for (const auto& p : other)
                      values.append(p.commissionUsd);
                  return values;
              }()),
              0);
    EXPECT_FALSE(SalesMetricsHelper::hasDailyBreakdown({2025, 2}, user));

    const SalesPeriodSelection year{SalesPeriodScope::year, 2024, 2};
    const auto yearSeries = SalesMetricsHelper::periodTotalCommissionSeries(year, user);
    ASSERT_EQ(yearSeries.size(), 12);
    EXPECT_EQ(yearSeries[1].date, utc(2024, 2, 1));
    // 5% of the running month's 40. The override has daily figures here but no monthly total, so
    // the yearly point gains nothing from it.
    EXPECT_DOUBLE_EQ(yearSeries[1].commissionUsd, 2.0);
    EXPECT_FALSE(SalesMetricsHelper::periodHasDailyBreakdown(year, user));
}

TEST(SalesMetrics, PreviousPeriodsDeltasAndLabels)
{
    EXPECT_EQ(SalesMetricsHelper::previousPeriod(monthPeriod(2025, 1)), monthPeriod(2024, 12));
    // A year selection steps back one year and keeps its month, here 4, since the month takes part
    // in equality.
    EXPECT_EQ(SalesMetricsHelper::previousPeriod({SalesPeriodScope::year, 2025, 4}),
              (SalesPeriodSelection{SalesPeriodScope::year, 2024, 4}));
    EXPECT_EQ(SalesMetricsHelper::periodLabel(monthPeriod(2025, 3)), QStringLiteral("March 2025"));
    EXPECT_EQ(SalesMetricsHelper::periodLabel({SalesPeriodScope::year, 2025, 3}), QStringLiteral("2025"));

    // Without a previous amount there is no percentage and no direction, yet the badge shows
    // because the current amount is not zero. With both at zero it is hidden.
    const SalesPeriodDelta none{5, 0, {}};
    EXPECT_FALSE(none.percentChange());
    EXPECT_FALSE(none.isUp());
    EXPECT_FALSE(none.isDown());
    EXPECT_TRUE(none.showBadge());
    EXPECT_FALSE((SalesPeriodDelta{0, 0, {}}.showBadge()));
    EXPECT_DOUBLE_EQ(*(SalesPeriodDelta{100, 80, {}}.percentChange()), 25);
    EXPECT_TRUE((SalesPeriodDelta{100, 80, {}}.isUp()));
    // A rise of 0.3 on 80 is 0.375%, small enough to count as neither up nor down although the
    // percentage itself is reported.
    const SalesPeriodDelta flat{80.3, 80, {}};
    EXPECT_NEAR(*flat.percentChange(), 0.375, 1e-9);
    EXPECT_FALSE(flat.isUp());
    EXPECT_FALSE(flat.isDown());

    // Halves round away from zero, so -0.5 becomes -1% and 12.5 becomes +13%. A value that rounds
    // to zero loses its sign.
    for (const auto& [value, text] : {std::pair{0.4, "0%"}, std::pair{-0.5, "-1%"}, std::pair{12.5, "+13%"},
                                      std::pair{-12.0, "-12%"}})
        EXPECT_EQ(SalesMetricsHelper::formatSignedPercent(value), QString::fromLatin1(text)) << value;

    UserModel user = rep(5);
    user.salesMonthlyVolumeUsd = {{QStringLiteral("2025-02"), 1600}, {QStringLiteral("2025-03"), 2000}};
    // At 5%, 2000 gives 100 and 1600 gives 80: the delta compares commissions, not volumes.
    const SalesPeriodDelta commission = SalesMetricsHelper::periodCommissionDelta(monthPeriod(2025, 3), user);
    EXPECT_DOUBLE_EQ(commission.current, 100);
    EXPECT_DOUBLE_EQ(commission.previous, 80);
    EXPECT_EQ(commission.previousLabel, QStringLiteral("February 2025"));
}

// The months and years offered are both local: near a year's end the two
// filters agree on the current year in every zone.
TEST(SalesMetrics, OfferedMonthsAndYearsAreLocalUnderEveryTimeZone)
{
    UserModel user;
    // Only the first key is a valid year and month. Month 13, a bare year, a non-numeric year and
    // a full date must all be skipped without adding an entry.
    user.salesMonthlyVolumeUsd = {{QStringLiteral("2024-05"), 10}, {QStringLiteral("2025-13"), 1},
                                  {QStringLiteral("2025"), 1},    {QStringLiteral("abc-01"), 1},
                                  {QStringLiteral("2025-03-01"), 1}};
    user.salesTeamOverrideMonthlyVolumeUsd = {{QStringLiteral("2023-11"), 5}};

    struct Case {
        const char* tz;
        int year;
        int month;
    };
    // The same instant, 22:00 UTC on 31 December, is already noon on 1 January 2026 in Kiritimati,
    // which is 14 hours ahead.
    for (const Case& c : {Case{"UTC", 2025, 12}, Case{"Pacific/Kiritimati", 2026, 1}}) {
        ScopedTimeZone zone(c.tz);
        FakeClock clock(utc(2025, 12, 31, 22));
        FakeClockScope installed(clock);

        EXPECT_EQ(SalesMetricsHelper::defaultMonth(), (SalesMonthSelection{c.year, c.month})) << c.tz;
        const QList<QDateTime> months = SalesMetricsHelper::availableMonths(user);
        // The current month is offered even without volume, followed by the personal and the
        // override month, newest first.
        ASSERT_EQ(months.size(), 3) << c.tz;
        EXPECT_EQ(months[0].date(), QDate(c.year, c.month, 1));
        EXPECT_EQ(months[0].timeSpec(), Qt::LocalTime);
        EXPECT_EQ(months[1].date(), QDate(2024, 5, 1));
        EXPECT_EQ(months[2].date(), QDate(2023, 11, 1));
        EXPECT_EQ(SalesMetricsHelper::availableYears(user), (QList<int>{c.year, 2024, 2023})) << c.tz;

        // The newest month with volume wins over an empty current month.
        EXPECT_EQ(SalesMetricsHelper::defaultMonthSelection(user), (SalesMonthSelection{2024, 5}));
        // A user without any volume falls back to the current local month.
        EXPECT_EQ(SalesMetricsHelper::defaultPeriodSelection(UserModel{}),
                  (SalesPeriodSelection{SalesPeriodScope::month, c.year, c.month}));
        // A selection that is not on offer resolves to the first month of the list. With an empty
        // list the selection's own month is used.
        EXPECT_EQ(SalesMetricsHelper::resolveMonthAnchor(months, {2020, 1}), months.first());
        EXPECT_EQ(SalesMetricsHelper::resolveMonthAnchor(months, {2024, 5}), months[1]);
        EXPECT_EQ(SalesMetricsHelper::resolveMonthAnchor({}, {2020, 1}).date(), QDate(2020, 1, 1));
    }
}
