#pragma once
// The colours of the billing activity types, shared by the billing screens
// and the accounting screen, and the accounting screen's own marks.

#include "infra/theme_helper/orvane_palette.h"

struct BillingThemeRole {
    static constexpr PaletteColor tokenAccent = OrvanePalette::amber;           // AI token usage, tokens
    static constexpr PaletteColor purchaseAccent{0xFF5B9BFFu};                  // token purchases, subscriptions
    static constexpr PaletteColor hostingAccent{0xFF2DD4BFu};                   // hosting
    static constexpr PaletteColor supportAccent{0xFFA78BFAu};                   // support
    static constexpr PaletteColor deployAccent{0xFFFB923Cu};                    // store submissions
    static constexpr PaletteColor storeMaintenanceAccent = deployAccent.at(0.85); // store maintenance
    static constexpr PaletteColor warningText = OrvanePalette::amber;           // access and parse warnings
    static constexpr PaletteColor revenueText = OrvanePalette::amber;           // sums of revenue
    static constexpr PaletteColor cardFill = OrvanePalette::panel;
    static constexpr PaletteColor cardBorder = OrvanePalette::outline;
};
