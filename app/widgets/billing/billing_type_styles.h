#pragma once
// The accent colour and icon of each billing activity type (a ledger filter).

#include "infra/theme_helper/palette_color.h"
#include "model/billing/billing_transaction_filter.h"

#include <QString>

class BillingTypeColors {
public:
    static PaletteColor accentForFilter(const BillingTransactionFilter& filter);
};

class BillingTypeIcons {
public:
    // A Material icon name.
    static QString iconForFilter(const BillingTransactionFilter& filter);
};
