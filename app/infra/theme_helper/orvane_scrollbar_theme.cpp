#include "infra/theme_helper/orvane_scrollbar_theme.h"

#include "infra/theme_helper/theme_helper.h"

namespace {
constexpr double radius = 3.0;

StateValue<PaletteColor> thumbColors()
{
    return {{{WidgetState::Dragged, ThemeHelper::textSecondary},
             {WidgetState::Hovered, ThemeHelper::textMuted.at(0.85)}},
            ThemeHelper::textMuted.at(0.55)};
}
} // namespace

OrvaneScrollbarThemeData OrvaneScrollbarTheme::data()
{
    OrvaneScrollbarThemeData data;
    data.thumbAlwaysVisible = false;
    data.trackAlwaysVisible = false;
    data.thickness = thickness;
    data.radius = thumbRadius();
    data.thumbColor = thumbColors();
    data.crossAxisMargin = crossAxisMargin;
    data.mainAxisMargin = mainAxisMargin;
    data.minThumbLength = minThumbLength;
    return data;
}

double OrvaneScrollbarTheme::thumbRadius()
{
    return radius;
}

double OrvaneScrollbarTheme::thumbBorderRadius()
{
    return radius;
}

PaletteColor OrvaneScrollbarTheme::thumbColorFor(WidgetStates states)
{
    return thumbColors().resolve(states);
}
