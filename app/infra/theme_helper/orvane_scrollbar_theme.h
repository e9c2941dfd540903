#pragma once
// The scrollbar part of the theme: thin thumbs that show only while the
// scrollbar is active. A hovered thumb is lighter than a dragged one.

#include "infra/theme_helper/orvane_theme_data.h"

class OrvaneScrollbarTheme {
public:
    static constexpr double thickness = 6.0;
    static constexpr double crossAxisMargin = 3.0;
    static constexpr double mainAxisMargin = 8.0;
    static constexpr double minThumbLength = 48.0;

    static OrvaneScrollbarThemeData data();
    // Circular corner radius of the thumb.
    static double thumbRadius();
    // The same radius on all four corners, for thumbs that screens paint themselves.
    static double thumbBorderRadius();
    // Screens drawing their own thumb pass the empty set.
    static PaletteColor thumbColorFor(WidgetStates states);
};
