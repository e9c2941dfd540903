#pragma once
// The colours of the sales screens and the user administration.

#include "infra/theme_helper/orvane_palette.h"

struct SalesThemeRole {
    static constexpr PaletteColor accent = OrvanePalette::amber;       // the sales screens' mark, highlighted sums
    static constexpr PaletteColor up = OrvanePalette::done;            // a rise, a code in use, an assigned key
    static constexpr PaletteColor down = OrvanePalette::danger;        // a fall, an error line, a ban
    static constexpr PaletteColor warning = OrvanePalette::secondary;  // an expired code, a warning insight
    static constexpr PaletteColor opportunity = OrvanePalette::primary; // the referral panel's default tone
    static constexpr PaletteColor flat = OrvanePalette::textSecondary;  // no change
    static constexpr PaletteColor cardFill = OrvanePalette::panel;
    static constexpr PaletteColor cardBorder = OrvanePalette::outline;
};
