#pragma once
// The theme's type scale as style sheets write it: a pixel size for each
// purpose text serves on the screens. A style sheet names its size from here
// ("font-size: %1px" with TypeScale::small), never a number of its own. Sizes
// that are also styles of the text theme (OrvaneTextTheme) say which.

struct TypeScale {
    // Text.
    static constexpr int micro = 10;    // a monospace badge
    static constexpr int caption = 11;  // counts, times, tags, the subtitle of a bar (label small)
    static constexpr int small = 12;    // hints, secondary lines, small buttons and chips (body small)
    static constexpr int body = 13;     // labels, rows, buttons (the button label)
    static constexpr int emphasis = 14; // the name of a row, the text of a notice (body medium)
    static constexpr int lead = 15;     // a tagline, the title of an empty list
    static constexpr int title = 16;    // the title of a notice over a screen (body large)
    static constexpr int headline = 22; // the title of a screen-wide notice (title large)
    static constexpr int display = 34;  // the brand's word mark
    static constexpr int ruleRow = 1;   // a row of rich text that draws a rule, as thin as its text allows

    // Glyphs of the icon font.
    static constexpr int iconSmall = 18;  // beside the title of a dialog
    static constexpr int iconMedium = 22; // on a notice over a screen
    static constexpr int iconLarge = 26;  // over an empty list
    static constexpr int iconNotice = 36; // over a screen-wide notice
    static constexpr int iconScreen = 40; // over a screen-wide notice that takes the whole window
    static constexpr int logo = 72;       // the brand's mark
};
