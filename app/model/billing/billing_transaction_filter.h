#pragma once
// A type of ledger activity, as the billing screens and the accounting screen
// group rows. Two filters are the same filter when their ids are equal.

#include "model/billing/billing_records.h"

#include <QList>
#include <QString>

#include <optional>

struct BillingTransactionFilter {
    QString id;
    QString label;
    std::optional<TransactionCategory> category;
    std::optional<TokenTransactionType> type;

    bool operator==(const BillingTransactionFilter& other) const { return id == other.id; }

    static BillingTransactionFilter all();
    // "category_" and the category's stored name, with the category's label.
    static BillingTransactionFilter forCategory(TransactionCategory category);
    // "token_usage", "token_purchase", the category filters of hosting, support
    // and deploy, and "store_maintenance", in this order.
    static QList<BillingTransactionFilter> typeFilters();

    // A credit, an adjustment with positive tokens, or a subscription row with
    // positive tokens.
    static bool isTokenInbound(const TokenTransactionRecord& row);
    // Inbound, and of category token or of category subscription other than deploy
    // maintenance.
    static bool isTokenPurchaseRecord(const TokenTransactionRecord& row);
    bool matches(const TokenTransactionRecord& row) const;
};

size_t qHash(const BillingTransactionFilter& filter, size_t seed = 0);

class BillingTransactionHelper {
public:
    // The first "$" amount of a note (digits, optionally a point and one or two
    // digits) when it is above 0.
    static std::optional<double> usdValueFromPurchaseNote(const std::optional<QString>& note);
    // "usdAmount" when above 0; else the note's amount of an inbound row.
    static std::optional<double> effectiveUsdAmount(const TokenTransactionRecord& row);
};

class BillingConstantsHelper {
public:
    // "$" and the amount: no decimals when whole, else exactly two ($0, $12.50).
    static QString formatUsd(double amount);
};
