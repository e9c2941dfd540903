#include "infra/theme_helper/orvane_selection_theme.h"

#include "infra/theme_helper/theme_helper.h"

OrvaneSelectionThemeData OrvaneSelectionTheme::data(std::optional<PaletteColor> cursorColor)
{
    return {cursorColor.value_or(ThemeHelper::primary), ThemeHelper::selection, ThemeHelper::text};
}

OrvaneSelectionThemeData OrvaneSelectionTheme::roundedOverlayTheme(PaletteColor cursorColor)
{
    OrvaneSelectionThemeData theme = data(cursorColor);
    theme.selectionColor = ThemeHelper::transparent;
    return theme;
}
