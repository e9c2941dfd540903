#pragma once
// The month and the period a sales screen shows, and the figures a period
// compares with the one before it.

#include <QDateTime>
#include <QString>

#include <optional>

// One calendar month.
class SalesMonthSelection {
public:
    SalesMonthSelection(int year, int month) : m_year(year), m_month(month) {}

    int year() const { return m_year; }
    int month() const { return m_month; }
    // "YYYY-MM" with leading zeros.
    QString monthKey() const;
    // Midnight UTC of the month's first day.
    QDateTime anchorUtc() const;

    friend bool operator==(const SalesMonthSelection&, const SalesMonthSelection&) = default;

private:
    int m_year;
    int m_month;
};

enum class SalesPeriodScope { month, year };

// A month or a year; a year period keeps its month so that going back to the
// month scope returns to it.
class SalesPeriodSelection {
public:
    SalesPeriodSelection(SalesPeriodScope scope, int year, int month) : m_scope(scope), m_year(year), m_month(month) {}

    SalesPeriodScope scope() const { return m_scope; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    SalesMonthSelection monthSelection() const { return {m_year, m_month}; }

    SalesPeriodSelection withScope(SalesPeriodScope scope) const { return {scope, m_year, m_month}; }
    SalesPeriodSelection withYear(int year) const { return {m_scope, year, m_month}; }
    SalesPeriodSelection withMonth(int month) const { return {m_scope, m_year, month}; }

    friend bool operator==(const SalesPeriodSelection&, const SalesPeriodSelection&) = default;

private:
    SalesPeriodScope m_scope;
    int m_year;
    int m_month;
};

struct SalesDailyCommissionPoint {
    QDateTime date;
    double commissionUsd = 0;
    friend bool operator==(const SalesDailyCommissionPoint&, const SalesDailyCommissionPoint&) = default;
};

// A figure of a period against the one before.
struct SalesPeriodDelta {
    double current = 0;
    double previous = 0;
    QString previousLabel;

    // Per cent change; none unless the previous figure is above zero.
    std::optional<double> percentChange() const;
    // Changes within half a per cent either way count as flat.
    bool isUp() const { return percentChange().value_or(0) > 0.5; }
    bool isDown() const { return percentChange().value_or(0) < -0.5; }
    bool showBadge() const { return previous > 0 || current > 0; }
};
