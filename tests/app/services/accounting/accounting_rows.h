/*
 * Builds ledger rows and subscriptions with fixed defaults, so a test states just the fields it is
 * about.
 */
#pragma once
// Small builders of ledger rows and subscriptions for the accounting tests.

#include "model/billing/billing_records.h"

#include <QDateTime>
#include <QString>

// The time is read in the process's local zone at the moment of the call, so set the zone first.
// The default of noon keeps rows clear of day edges.
inline QDateTime localAt(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// Pass no dollar amount to make the code under test look for one in the note.
inline TokenTransactionRecord paymentRow(QString id, const QDateTime& at, TransactionCategory category,
                                         std::optional<double> usd, QString user = QStringLiteral("u1"))
{
    TokenTransactionRecord row;
    row.id = std::move(id);
    row.userUid = std::move(user);
    row.type = TokenTransactionType::credit;
    row.amount = 0;
    row.createdAt = at;
    row.category = category;
    row.usdAmount = usd;
    return row;
}

inline TokenTransactionRecord usageRow(QString id, const QDateTime& at, qint64 tokens)
{
    TokenTransactionRecord row;
    row.id = std::move(id);
    row.userUid = QStringLiteral("u1");
    // Usage is a debit, so 500 tokens are stored as -500.
    row.type = TokenTransactionType::aiDebit;
    row.amount = -tokens;
    row.createdAt = at;
    row.category = TransactionCategory::token;
    return row;
}

inline SubscriptionModel subscription(QString id, SubscriptionType type, double usd, const QDateTime& createdAt,
                                      const QDateTime& renewDate, BillingPeriod period = BillingPeriod::monthly)
{
    SubscriptionModel model;
    model.id = std::move(id);
    // Deliberately not the rows' default user "u1".
    model.userUid = QStringLiteral("owner");
    model.type = type;
    model.period = period;
    model.usdAmount = usd;
    model.createdAt = createdAt;
    model.renewDate = renewDate;
    return model;
}
