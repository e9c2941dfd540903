/*
 * Runs the ledger through AccountingRevenueHelper in one pass to fill a single result. The period
 * is settled first, then its rows are picked, and the series, totals and hint are derived from
 * those. The whole ledger still goes along with the period's rows, because the chart's range,
 * first payments and the month and year choices depend on it.
 */
#include "services/accounting/accounting_figures.h"

AccountingFigures AccountingFigures::compute(const QList<TokenTransactionRecord>& ledger,
                                             const QList<SubscriptionModel>& subscriptions,
                                             const QList<TokenTransactionRecord>& creditRevenue,
                                             const std::optional<AccountingPeriodSelection>& selected,
                                             const QDate& today)
{
    using Revenue = AccountingRevenueHelper;
    AccountingFigures figures;
    figures.period = selected ? *selected : Revenue::defaultSelection(ledger, today);
    const QList<TokenTransactionRecord> periodRows = Revenue::filterTransactionsForPeriod(figures.period, ledger);
    figures.series = Revenue::buildTypeSeries(ledger, periodRows, figures.period, subscriptions);
    figures.revenue = Revenue::totalAttributedRevenue(periodRows);
    figures.paymentCount = Revenue::totalPaymentCountFromSeries(figures.series);
    figures.combined = Revenue::combineRevenueSeries(figures.series);
    // Each series is built from the same period and ledger, so the first one's bucket starts hold
    // for all.
    if (!figures.series.isEmpty())
        figures.bucketStarts = figures.series.first().bucketStarts;
    figures.months = Revenue::availableMonths(ledger, today);
    figures.years = Revenue::availableYears(ledger, today);
    figures.hasData = !ledger.isEmpty() || !subscriptions.isEmpty();
    // The hint appears only for a month without revenue while credit revenue was passed in.
    if (!(figures.revenue > 0) && !creditRevenue.isEmpty() && figures.period.scope == AccountingPeriodScope::month)
        figures.hint = QStringLiteral("No recognized payments in ") + Revenue::periodLabel(figures.period)
                       + QStringLiteral(". Try the month of the charge, Year, or All time.");
    return figures;
}
