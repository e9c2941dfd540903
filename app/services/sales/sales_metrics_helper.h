#pragma once
// The figures of the sales screens, computed from the signed-in user's
// document each time a screen asks: the user's own commission rate, referred
// volume and commissions per month and per year, daily series, the months and
// years the filters offer, and comparisons with the previous period.
//
// Money is dollars; every commission is rounded to cents (halves away from
// zero) at each step, and sums of rounded parts are rounded again. Daily
// figures are keyed by UTC days; the months and years offered are local.

#include "model/account/user_model.h"
#include "model/sales/sales_period.h"

#include <QDateTime>
#include <QList>
#include <QString>

class SalesMetricsHelper {
public:
    static double cents(double amount);

    static double personalCommissionRate(const UserModel& user);
    static QString personalCommissionRateLabel(const UserModel& user);
    static int managerOverridePercentForRep(qint64 repPercent);
    static double managerOverrideCommissionOnRepVolume(qint64 repPercent, double volumeUsd);

    static double monthPurchaseVolumeUsd(const SalesMonthSelection& month, const UserModel& user);
    static double monthTeamOverrideVolumeUsd(const SalesMonthSelection& month, const UserModel& user);
    static double monthCommissionUsd(const SalesMonthSelection& month, const UserModel& user);
    static double monthTeamOverrideCommissionUsd(const SalesMonthSelection& month, const UserModel& user);
    static double monthTotalCommissionUsd(const SalesMonthSelection& month, const UserModel& user);

    static double periodPurchaseVolumeUsd(const SalesPeriodSelection& period, const UserModel& user);
    static double periodTotalCommissionUsd(const SalesPeriodSelection& period, const UserModel& user);
    static double periodTeamOverrideCommissionUsd(const SalesPeriodSelection& period, const UserModel& user);
    static double periodPersonalCommissionUsd(const SalesPeriodSelection& period, const UserModel& user);

    // One point per day of the month, dated midnight UTC; all zeros unless the
    // month is the document's running month.
    static QList<SalesDailyCommissionPoint> dailyCommissionSeries(const SalesMonthSelection& month, const UserModel& user);
    static QList<SalesDailyCommissionPoint> dailyTeamOverrideCommissionSeries(const SalesMonthSelection& month,
                                                                              const UserModel& user);
    static QList<SalesDailyCommissionPoint> dailyTotalCommissionSeries(const SalesMonthSelection& month,
                                                                       const UserModel& user);
    // A month's daily totals, or a year's twelve month totals.
    static QList<SalesDailyCommissionPoint> periodTotalCommissionSeries(const SalesPeriodSelection& period,
                                                                        const UserModel& user);
    static bool hasDailyBreakdown(const SalesMonthSelection& month, const UserModel& user);
    static bool periodHasDailyBreakdown(const SalesPeriodSelection& period, const UserModel& user);
    static QString utcDayKey(const QDateTime& date);

    // The first of each month with figures plus the current month, local,
    // newest first.
    static QList<QDateTime> availableMonths(const UserModel& user);
    // The years with figures plus the current one, newest first.
    static QList<int> availableYears(const UserModel& user);
    static SalesMonthSelection defaultMonth();
    static SalesMonthSelection defaultMonthSelection(const UserModel& user);
    static SalesPeriodSelection defaultPeriodSelection(const UserModel& user);
    static QDateTime resolveMonthAnchor(const QList<QDateTime>& months, const SalesMonthSelection& month);

    static SalesPeriodSelection previousPeriod(const SalesPeriodSelection& period);
    static SalesPeriodDelta periodVolumeDelta(const SalesPeriodSelection& period, const UserModel& user);
    static SalesPeriodDelta periodCommissionDelta(const SalesPeriodSelection& period, const UserModel& user);
    static QString formatSignedPercent(double value);
    static QString monthLabel(const SalesMonthSelection& month);
    static QString periodLabel(const SalesPeriodSelection& period);
    static int countPositiveValues(const QList<double>& values);

    SalesMetricsHelper() = delete;
};
