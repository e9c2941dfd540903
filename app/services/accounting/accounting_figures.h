#pragma once
// Every figure of the accounting screen for one period, computed in one go
// from the merged ledger and the subscriptions.

#include "services/accounting/accounting_revenue_helper.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

struct AccountingFigures {
    AccountingPeriodSelection period;
    QList<AccountingTypeSeries> series;
    UsdMicros revenue = 0;
    int paymentCount = 0;
    QList<double> combined;
    QList<QDateTime> bucketStarts;
    QList<QDate> months;
    QList<int> years;
    bool hasData = false;
    std::optional<QString> hint;

    // `selected` none: the default period of the ledger.
    static AccountingFigures compute(const QList<TokenTransactionRecord>& ledger,
                                     const QList<SubscriptionModel>& subscriptions,
                                     const QList<TokenTransactionRecord>& creditRevenue,
                                     const std::optional<AccountingPeriodSelection>& selected, const QDate& today);
};
