/*
 * Formats a month as a key whose text order is its date order, gives its first instant, and
 * computes a period's change.
 */
#include "model/sales/sales_period.h"

#include <QTimeZone>

QString SalesMonthSelection::monthKey() const
{
    return QStringLiteral("%1-%2").arg(m_year, 4, 10, QLatin1Char('0')).arg(m_month, 2, 10, QLatin1Char('0'));
}

QDateTime SalesMonthSelection::anchorUtc() const
{
    return QDateTime(QDate(m_year, m_month, 1), QTime(0, 0), Qt::UTC);
}

std::optional<double> SalesPeriodDelta::percentChange() const
{
    // Written as a negation so that NaN is refused too. From 80 to 100 gives 25.
    if (!(previous > 0))
        return std::nullopt;
    return (current - previous) / previous * 100.0;
}
