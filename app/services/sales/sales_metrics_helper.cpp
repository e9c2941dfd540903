// The figures of the sales screens, computed from the signed-in user's document each time a screen asks.
#include "services/sales/sales_metrics_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"

#include <QLocale>
#include <QMap>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The fixed rate for team volume; unlike the personal rate, it does not depend on the user's role.
constexpr double overrideRate = AppConstant::teamOverrideCommissionRate;

// Keeps a stored percentage within 1 to 5, so 0 becomes 1 and 9 becomes 5.
qint64 boundedRepPercent(qint64 percent)
{
    return std::clamp<qint64>(percent, 1, 5);
}

// An absent value becomes empty text, which equals no month key.
QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// Looks in the monthly map first and falls back to the running month's counter only when the map
// has no entry. A stored 0 is an entry and wins over the counter. A month found in neither place
// has volume 0.
double monthVolume(const SalesMonthSelection& month, const VolumeMap& monthly, const std::optional<QString>& runningKey,
                   double runningVolume)
{
    const QString key = month.monthKey();
    const auto it = monthly.constFind(key);
    if (it != monthly.constEnd())
        return it.value();
    if (trimmed(runningKey) == key)
        return runningVolume;
    return 0;
}

// Gives one point for each day of the month, also for days without sales, so a chart has no gaps.
// The daily volumes belong to the running month alone; for another month all points are 0.
QList<SalesDailyCommissionPoint> dailySeries(const SalesMonthSelection& month, const std::optional<QString>& runningKey,
                                             const VolumeMap& days, double rate)
{
    const QDate first(month.year(), month.month(), 1);
    // Steps to the next month and one day back, which handles leap years: from 1 February 2024 to
    // 1 March, then to the 29th.
    const int lastDay = first.addMonths(1).addDays(-1).day();
    const bool running = trimmed(runningKey) == month.monthKey();
    QList<SalesDailyCommissionPoint> points;
    points.reserve(lastDay);
    for (int day = 1; day <= lastDay; ++day) {
        const QDateTime date(QDate(month.year(), month.month(), day), QTime(0, 0), Qt::UTC);
        const double volume = running ? days.value(SalesMetricsHelper::utcDayKey(date), 0) : 0;
        // Each day is rounded by itself, so the points need not add up to the month's figure.
        // Three days of 0.15 at 5% give 0.01 each, 0.03 together, while the month's 0.45 gives
        // 0.02.
        points.append({date, SalesMetricsHelper::cents(volume * rate)});
    }
    return points;
}

// "YYYY-MM" as a year and month; none for any other text.
std::optional<SalesMonthSelection> parseMonthKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('-'));
    // A key with more or fewer than two parts is refused, and so is "2024-13" by the month check
    // below.
    if (parts.size() != 2)
        return std::nullopt;
    bool yearOk = false;
    bool monthOk = false;
    const int year = parts[0].toInt(&yearOk);
    const int month = parts[1].toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        return std::nullopt;
    return SalesMonthSelection(year, month);
}

// The user's local date decides which month and year are current, while the daily volumes are
// keyed by UTC days.
QDate localToday()
{
    return AppClock::instance().nowUtc().toLocalTime().date();
}

// Adds up a figure for the twelve months of the period's year. The sum is not rounded here;
// callers that want money round it themselves.
double yearSum(const SalesPeriodSelection& period, const auto& monthFigure)
{
    double sum = 0;
    for (int month = 1; month <= 12; ++month)
        sum += monthFigure(SalesMonthSelection(period.year(), month));
    return sum;
}

} // namespace

// Rounds to two decimals, halves away from zero: 2.346 becomes 2.35 and -2.346 becomes -2.35.
double SalesMetricsHelper::cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// A sales user earns their own bounded percentage, so 3 gives 0.03 and an unset 0 gives 0.01.
// Other roles share the constant rate.
double SalesMetricsHelper::personalCommissionRate(const UserModel& user)
{
    if (user.userRole == UserRole::sales)
        return double(boundedRepPercent(user.salesRepCommissionPercent)) / 100.0;
    return AppConstant::personalCommissionRate;
}

QString SalesMetricsHelper::personalCommissionRateLabel(const UserModel& user)
{
    if (user.userRole == UserRole::sales)
        return QStringLiteral("%1%").arg(boundedRepPercent(user.salesRepCommissionPercent));
    // Fixed text, so a change to AppConstant::personalCommissionRate must be made here as well.
    return QStringLiteral("5%");
}

// The manager gets what the representative leaves of 5 percent: 3 leaves 2 and 5 leaves 0. As the
// representative has at least 1, the result is at most 4.
int SalesMetricsHelper::managerOverridePercentForRep(qint64 repPercent)
{
    return int(std::clamp<qint64>(5 - boundedRepPercent(repPercent), 0, 5));
}

double SalesMetricsHelper::managerOverrideCommissionOnRepVolume(qint64 repPercent, double volumeUsd)
{
    const int percent = managerOverridePercentForRep(repPercent);
    // Written as a negated comparison so that NaN gives 0 too, like zero and negative volumes. A
    // volume of 200 from a representative at 3% earns the manager 2%, which is 4.00.
    if (percent == 0 || !(volumeUsd > 0))
        return 0;
    return cents(volumeUsd * percent / 100.0);
}

double SalesMetricsHelper::monthPurchaseVolumeUsd(const SalesMonthSelection& month, const UserModel& user)
{
    return monthVolume(month, user.salesMonthlyVolumeUsd, user.salesMonthKey, user.salesMonthPurchaseVolumeUsd);
}

// Same lookup as for personal volume, but with the team's own map, key and counter; its running
// month is tracked apart from the personal one.
double SalesMetricsHelper::monthTeamOverrideVolumeUsd(const SalesMonthSelection& month, const UserModel& user)
{
    return monthVolume(month, user.salesTeamOverrideMonthlyVolumeUsd, user.salesTeamOverrideMonthKey,
                       user.salesTeamOverrideMonthPurchaseVolumeUsd);
}

double SalesMetricsHelper::monthCommissionUsd(const SalesMonthSelection& month, const UserModel& user)
{
    // The rate is the user's present one, so a change of percentage also changes the figures of
    // past months.
    return cents(monthPurchaseVolumeUsd(month, user) * personalCommissionRate(user));
}

double SalesMetricsHelper::monthTeamOverrideCommissionUsd(const SalesMonthSelection& month, const UserModel& user)
{
    return cents(monthTeamOverrideVolumeUsd(month, user) * overrideRate);
}

double SalesMetricsHelper::monthTotalCommissionUsd(const SalesMonthSelection& month, const UserModel& user)
{
    // Both parts are already rounded, so the total matches the two amounts shown beside it.
    // Rounding again removes the binary remainder of the addition.
    return cents(monthCommissionUsd(month, user) + monthTeamOverrideCommissionUsd(month, user));
}

double SalesMetricsHelper::periodPurchaseVolumeUsd(const SalesPeriodSelection& period, const UserModel& user)
{
    // Volumes stay unrounded; only commissions go through cents().
    if (period.scope() == SalesPeriodScope::month)
        return monthPurchaseVolumeUsd(period.monthSelection(), user);
    return yearSum(period, [&](const SalesMonthSelection& m) { return monthPurchaseVolumeUsd(m, user); });
}

double SalesMetricsHelper::periodTotalCommissionUsd(const SalesPeriodSelection& period, const UserModel& user)
{
    if (period.scope() == SalesPeriodScope::month)
        return monthTotalCommissionUsd(period.monthSelection(), user);
    // The year adds up monthly totals that are already rounded, so it agrees with the twelve
    // amounts of the yearly series.
    return cents(yearSum(period, [&](const SalesMonthSelection& m) { return monthTotalCommissionUsd(m, user); }));
}

double SalesMetricsHelper::periodTeamOverrideCommissionUsd(const SalesPeriodSelection& period, const UserModel& user)
{
    if (period.scope() == SalesPeriodScope::month)
        return monthTeamOverrideCommissionUsd(period.monthSelection(), user);
    return cents(yearSum(period, [&](const SalesMonthSelection& m) { return monthTeamOverrideCommissionUsd(m, user); }));
}

double SalesMetricsHelper::periodPersonalCommissionUsd(const SalesPeriodSelection& period, const UserModel& user)
{
    // Taken as the difference, so that personal and team commission add up to the period's total.
    return cents(periodTotalCommissionUsd(period, user) - periodTeamOverrideCommissionUsd(period, user));
}

QList<SalesDailyCommissionPoint> SalesMetricsHelper::dailyCommissionSeries(const SalesMonthSelection& month,
                                                                           const UserModel& user)
{
    return dailySeries(month, user.salesMonthKey, user.salesMonthDailyVolumeUsd, personalCommissionRate(user));
}

QList<SalesDailyCommissionPoint> SalesMetricsHelper::dailyTeamOverrideCommissionSeries(const SalesMonthSelection& month,
                                                                                       const UserModel& user)
{
    return dailySeries(month, user.salesTeamOverrideMonthKey, user.salesTeamOverrideMonthDailyVolumeUsd, overrideRate);
}

QList<SalesDailyCommissionPoint> SalesMetricsHelper::dailyTotalCommissionSeries(const SalesMonthSelection& month,
                                                                                const UserModel& user)
{
    // Both series are built for the same month and so have the same length, which makes the shared
    // index valid. If only one of the two running keys names this month, the other series adds
    // zeros.
    QList<SalesDailyCommissionPoint> own = dailyCommissionSeries(month, user);
    const QList<SalesDailyCommissionPoint> team = dailyTeamOverrideCommissionSeries(month, user);
    for (qsizetype i = 0; i < own.size(); ++i)
        own[i].commissionUsd = cents(own[i].commissionUsd + team[i].commissionUsd);
    return own;
}

QList<SalesDailyCommissionPoint> SalesMetricsHelper::periodTotalCommissionSeries(const SalesPeriodSelection& period,
                                                                                 const UserModel& user)
{
    if (period.scope() == SalesPeriodScope::month)
        return dailyTotalCommissionSeries(period.monthSelection(), user);
    // A year has one point a month, twelve in all, with 0 for months that have no volume. Each
    // point sits at the month's anchor date.
    QList<SalesDailyCommissionPoint> points;
    for (int month = 1; month <= 12; ++month) {
        const SalesMonthSelection m(period.year(), month);
        points.append({m.anchorUtc(), monthTotalCommissionUsd(m, user)});
    }
    return points;
}

// One of the two running keys is enough, because dailySeries fills the missing side with zeros.
bool SalesMetricsHelper::hasDailyBreakdown(const SalesMonthSelection& month, const UserModel& user)
{
    const QString key = month.monthKey();
    return trimmed(user.salesMonthKey) == key || trimmed(user.salesTeamOverrideMonthKey) == key;
}

bool SalesMetricsHelper::periodHasDailyBreakdown(const SalesPeriodSelection& period, const UserModel& user)
{
    // A yearly period has no daily breakdown; its series is made of months.
    return period.scope() == SalesPeriodScope::month && hasDailyBreakdown(period.monthSelection(), user);
}

// Uses the date as it stands and does not convert it, so callers must pass a UTC time. The zeros
// matter, since the text is looked up in the daily volume map: 5 March 2024 is "2024-03-05".
QString SalesMetricsHelper::utcDayKey(const QDateTime& date)
{
    const QDate d = date.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Collects the months of both maps, newest first. A month found in both appears once because the
// key text is shared, and keys that do not parse are left out.
QList<QDateTime> SalesMetricsHelper::availableMonths(const UserModel& user)
{
    QMap<QString, QDateTime> byKey;
    for (const VolumeMap* map : {&user.salesMonthlyVolumeUsd, &user.salesTeamOverrideMonthlyVolumeUsd})
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            if (const auto month = parseMonthKey(it.key()))
                byKey.insert(it.key(), QDateTime(QDate(month->year(), month->month(), 1), QTime(0, 0)));
    const QDate today = localToday();
    const SalesMonthSelection current(today.year(), today.month());
    // The current month is always offered, even before its first sale, so the list is never empty.
    byKey.insert(current.monthKey(), QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    QList<QDateTime> months = byKey.values();
    std::sort(months.begin(), months.end(), [](const QDateTime& a, const QDateTime& b) { return a > b; });
    return months;
}

QList<int> SalesMetricsHelper::availableYears(const UserModel& user)
{
    QList<int> years;
    for (const VolumeMap* map : {&user.salesMonthlyVolumeUsd, &user.salesTeamOverrideMonthlyVolumeUsd})
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            if (const auto month = parseMonthKey(it.key()))
                years.append(month->year());
    // The current year is taken in local time, as the months are.
    years.append(localToday().year());
    std::sort(years.begin(), years.end(), std::greater<int>());
    // std::unique removes only equal neighbours, so the sort above has to come first.
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

SalesMonthSelection SalesMetricsHelper::defaultMonth()
{
    const QDate today = localToday();
    return {today.year(), today.month()};
}

// Picks the newest month with personal or team volume, relying on the order of availableMonths. A
// user without sales gets the current month.
SalesMonthSelection SalesMetricsHelper::defaultMonthSelection(const UserModel& user)
{
    for (const QDateTime& date : availableMonths(user)) {
        const SalesMonthSelection month(date.date().year(), date.date().month());
        if (monthPurchaseVolumeUsd(month, user) > 0 || monthTeamOverrideVolumeUsd(month, user) > 0)
            return month;
    }
    return defaultMonth();
}

SalesPeriodSelection SalesMetricsHelper::defaultPeriodSelection(const UserModel& user)
{
    const SalesMonthSelection month = defaultMonthSelection(user);
    return {SalesPeriodScope::month, month.year(), month.month()};
}

// Finds the list's own entry for a month, so that the value returned is one the list contains. A
// month that is not listed gives the first entry, the newest when the list comes from
// availableMonths; an empty list gives the month's first day in local time.
QDateTime SalesMetricsHelper::resolveMonthAnchor(const QList<QDateTime>& months, const SalesMonthSelection& month)
{
    for (const QDateTime& date : months)
        if (date.date().year() == month.year() && date.date().month() == month.month())
            return date;
    if (!months.isEmpty())
        return months.first();
    return QDateTime(QDate(month.year(), month.month(), 1), QTime(0, 0));
}

// Steps back by one unit of the period's own scope, a year or a month. January 2024 leads to
// December 2023.
SalesPeriodSelection SalesMetricsHelper::previousPeriod(const SalesPeriodSelection& period)
{
    if (period.scope() == SalesPeriodScope::year)
        return period.withYear(period.year() - 1);
    if (period.month() == 1)
        return {SalesPeriodScope::month, period.year() - 1, 12};
    return {SalesPeriodScope::month, period.year(), period.month() - 1};
}

SalesPeriodDelta SalesMetricsHelper::periodVolumeDelta(const SalesPeriodSelection& period, const UserModel& user)
{
    const SalesPeriodSelection previous = previousPeriod(period);
    // The label names the earlier period, the one the figure is compared with.
    return {periodPurchaseVolumeUsd(period, user), periodPurchaseVolumeUsd(previous, user), periodLabel(previous)};
}

SalesPeriodDelta SalesMetricsHelper::periodCommissionDelta(const SalesPeriodSelection& period, const UserModel& user)
{
    const SalesPeriodSelection previous = previousPeriod(period);
    // Compares total commission, team override included, both sides at the user's present rate.
    return {periodTotalCommissionUsd(period, user), periodTotalCommissionUsd(previous, user), periodLabel(previous)};
}

// The sign is chosen after rounding, so 0.4 and -0.4 both give "0%" without a sign. 12.6 gives
// "+13%"; for -3.2 the number brings its own minus, "-3%".
QString SalesMetricsHelper::formatSignedPercent(double value)
{
    const auto rounded = qint64(std::round(value));
    if (rounded == 0)
        return QStringLiteral("0%");
    if (rounded < 0)
        return QStringLiteral("%1%").arg(rounded);
    return QStringLiteral("+%1%").arg(rounded);
}

QString SalesMetricsHelper::monthLabel(const SalesMonthSelection& month)
{
    // The locale is fixed, so the label reads "March 2024" whatever the system's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(month.year(), month.month(), 1),
                                                                     QStringLiteral("MMMM yyyy"));
}

QString SalesMetricsHelper::periodLabel(const SalesPeriodSelection& period)
{
    if (period.scope() == SalesPeriodScope::year)
        return QString::number(period.year());
    return monthLabel(period.monthSelection());
}

int SalesMetricsHelper::countPositiveValues(const QList<double>& values)
{
    // Zero, negative and NaN values are not counted.
    return int(std::count_if(values.begin(), values.end(), [](double v) { return v > 0; }));
}
