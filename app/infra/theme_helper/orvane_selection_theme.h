#pragma once
// The text-selection part of the theme: caret, selection fill and handles.

#include "infra/theme_helper/orvane_theme_data.h"

#include <optional>

class OrvaneSelectionTheme {
public:
    // Caret `cursorColor` (the accent when absent), fill `selection`, handles `text`.
    static OrvaneSelectionThemeData data(std::optional<PaletteColor> cursorColor = std::nullopt);
    // For fields whose selection the rounded selection highlight paints: the
    // same theme with a transparent fill.
    static OrvaneSelectionThemeData roundedOverlayTheme(PaletteColor cursorColor);
};
