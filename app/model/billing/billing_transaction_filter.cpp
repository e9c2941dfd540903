/*
 * Sorts ledger rows into billing groups and works out and formats their dollar amounts. A filter's
 * id drives matches: three ids have rules of their own, and the rest compare the optional category
 * and type. isTokenInbound is the shared base, used both to recognise purchases and to decide
 * whether a note may supply a missing dollar amount.
 */
#include "model/billing/billing_transaction_filter.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

BillingTransactionFilter BillingTransactionFilter::all()
{
    return {QStringLiteral("all"), QStringLiteral("All"), std::nullopt, std::nullopt};
}

BillingTransactionFilter BillingTransactionFilter::forCategory(TransactionCategory category)
{
    // The prefix keeps these ids apart from the special ones. "category_store_maintenance"
    // compares the category alone, while "store_maintenance" also takes deploy maintenance rows.
    return {QStringLiteral("category_") + transactionCategoryStoredName(category),
            transactionCategoryLabel(category), category, std::nullopt};
}

QList<BillingTransactionFilter> BillingTransactionFilter::typeFilters()
{
    return {
        {QStringLiteral("token_usage"), QStringLiteral("AI token usage"), TransactionCategory::token,
         TokenTransactionType::aiDebit},
        {QStringLiteral("token_purchase"), QStringLiteral("Token purchases"), std::nullopt, std::nullopt},
        forCategory(TransactionCategory::hosting),
        forCategory(TransactionCategory::support),
        forCategory(TransactionCategory::deploy),
        {QStringLiteral("store_maintenance"), QStringLiteral("Store maintenance"),
         TransactionCategory::storeMaintenance, std::nullopt},
    };
}

bool BillingTransactionFilter::isTokenInbound(const TokenTransactionRecord& row)
{
    if (row.type == TokenTransactionType::credit)
        return true;
    if (row.type == TokenTransactionType::adjustment && row.amount > 0)
        return true;
    return row.category == TransactionCategory::subscription && row.amount > 0;
}

bool BillingTransactionFilter::isTokenPurchaseRecord(const TokenTransactionRecord& row)
{
    if (!isTokenInbound(row))
        return false;
    // An unset subscriptionType also differs from deployMaintenance, so such an inbound
    // subscription row counts as a purchase.
    return row.category == TransactionCategory::token
           || (row.category == TransactionCategory::subscription
               && row.subscriptionType != SubscriptionType::deployMaintenance);
}

bool BillingTransactionFilter::matches(const TokenTransactionRecord& row) const
{
    if (id == QLatin1String("all"))
        return true;
    if (id == QLatin1String("token_purchase"))
        return isTokenPurchaseRecord(row);
    if (id == QLatin1String("store_maintenance"))
        return row.category == TransactionCategory::storeMaintenance
               || row.subscriptionType == SubscriptionType::deployMaintenance;
    // An unset category or type places no condition on the row; when both are set, both must
    // agree.
    if (category && row.category != *category)
        return false;
    return !type || row.type == *type;
}

size_t qHash(const BillingTransactionFilter& filter, size_t seed)
{
    // Hashes only the id, as operator== compares only the id; equal filters must hash equally.
    return qHash(filter.id, seed);
}

std::optional<double> BillingTransactionHelper::usdValueFromPurchaseNote(const std::optional<QString>& note)
{
    if (!note)
        return std::nullopt;
    // Compiled once and reused. "Paid $12.50 by card" captures 12.50, and "$0" is dropped by the
    // check below.
    static const QRegularExpression amount(QStringLiteral("\\$(\\d+(?:\\.\\d{1,2})?)"));
    const QRegularExpressionMatch match = amount.match(*note);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok || !(value > 0))
        return std::nullopt;
    return value;
}

std::optional<double> BillingTransactionHelper::effectiveUsdAmount(const TokenTransactionRecord& row)
{
    if (row.usdAmount && *row.usdAmount > 0)
        return *row.usdAmount;
    // A row that is not inbound gets no amount from its note, even if the note has one.
    if (BillingTransactionFilter::isTokenInbound(row))
        return usdValueFromPurchaseNote(row.note);
    return std::nullopt;
}

QString BillingConstantsHelper::formatUsd(double amount)
{
    // Infinity and NaN would otherwise be printed as words after the dollar sign.
    if (!std::isfinite(amount))
        return QStringLiteral("$0");
    // Tested before rounding: 12 gives "$12", but 12.999 is not whole and gives "$13.00".
    if (amount == std::floor(amount))
        return QStringLiteral("$") + QString::number(amount, 'f', 0);
    return QStringLiteral("$") + QString::number(amount, 'f', 2);
}
