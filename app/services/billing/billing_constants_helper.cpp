#include "services/billing/billing_constants_helper.h"

#include <cmath>

QString BillingConstantsHelper::formatUsd(double amountUsd)
{
    if (!std::isfinite(amountUsd))
        return QStringLiteral("$0");
    if (amountUsd == std::trunc(amountUsd))
        return QStringLiteral("$") + QString::number(amountUsd, 'f', 0);
    return QStringLiteral("$") + QString::number(amountUsd, 'f', 2);
}
