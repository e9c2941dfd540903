#pragma once
// Money text of the billing and back-office screens.

#include <QString>

class BillingConstantsHelper {
public:
    // "$" and the amount: no decimals for a whole amount, else exactly two
    // ($0, $12.50); no thousands separators.
    static QString formatUsd(double amountUsd);

    BillingConstantsHelper() = delete;
};
