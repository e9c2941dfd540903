/*
 * Maps a ledger filter to an accent colour and an icon name through two parallel lookups. Each
 * tries the filter's id first, then its category, and ends in a general fallback, so every filter
 * gets a result. A new category needs a case in both switches.
 */
#include "widgets/billing/billing_type_styles.h"

#include "infra/theme_helper/billing_theme_roles.h"

PaletteColor BillingTypeColors::accentForFilter(const BillingTransactionFilter& filter)
{
    // Ids win over categories: a filter with id "token_purchase" gets the purchase accent even if
    // its category is token.
    if (filter.id == QLatin1String("all") || filter.id == QLatin1String("token_usage"))
        return BillingThemeRole::tokenAccent;
    if (filter.id == QLatin1String("token_purchase"))
        return BillingThemeRole::purchaseAccent;
    if (filter.id == QLatin1String("store_maintenance"))
        return BillingThemeRole::storeMaintenanceAccent;
    // Must stay ahead of the switch, which dereferences the category.
    if (!filter.category)
        return BillingThemeRole::tokenAccent;
    switch (*filter.category) {
    case TransactionCategory::token: return BillingThemeRole::tokenAccent;
    case TransactionCategory::hosting: return BillingThemeRole::hostingAccent;
    case TransactionCategory::support: return BillingThemeRole::supportAccent;
    case TransactionCategory::deploy: return BillingThemeRole::deployAccent;
    case TransactionCategory::storeMaintenance: return BillingThemeRole::storeMaintenanceAccent;
    case TransactionCategory::subscription: return BillingThemeRole::purchaseAccent;
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so
    // compilers can warn when a new enumerator lacks a case.
    return BillingThemeRole::tokenAccent;
}

QString BillingTypeIcons::iconForFilter(const BillingTransactionFilter& filter)
{
    // "all" and "token_usage" share an accent but not an icon, so they are tested separately here.
    if (filter.id == QLatin1String("all"))
        return QStringLiteral("grid_view");
    if (filter.id == QLatin1String("token_usage"))
        return QStringLiteral("smart_toy");
    if (filter.id == QLatin1String("token_purchase"))
        return QStringLiteral("add_card");
    if (filter.id == QLatin1String("store_maintenance"))
        return QStringLiteral("storefront");
    if (!filter.category)
        return QStringLiteral("grid_view");
    switch (*filter.category) {
    case TransactionCategory::token: return QStringLiteral("toll");
    case TransactionCategory::hosting: return QStringLiteral("cloud");
    case TransactionCategory::support: return QStringLiteral("support_agent");
    case TransactionCategory::deploy: return QStringLiteral("rocket_launch");
    case TransactionCategory::storeMaintenance: return QStringLiteral("storefront");
    case TransactionCategory::subscription: return QStringLiteral("autorenew");
    }
    return QStringLiteral("grid_view");
}
