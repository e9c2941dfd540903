/*
 * Derives two popup styles from the theme's "root" colours, with palette colours where those are
 * missing. A shared fill sets the background, the text colour and the border, and makes the hover,
 * focus and splash colours from the text colour at rising opacity. The suggestion style then adds
 * the selected row and the label and detail texts.
 */
#include "services/scrivel/popup_styles_least.h"

#include "infra/theme_helper/orvane_palette.h"

#include <QColor>

#include <algorithm>

namespace {

// Covers a missing entry and an entry without a background, so the callers need no check.
quint32 rootBackground(const EditorTheme& theme)
{
    const EditorTextStyle* root = theme.find(QStringLiteral("root"));
    return root && root->backgroundColor ? *root->backgroundColor : OrvanePalette::editorPopupFallback.argb();
}

quint32 rootForeground(const EditorTheme& theme)
{
    const EditorTextStyle* root = theme.find(QStringLiteral("root"));
    return root && root->color ? *root->color : OrvanePalette::text.argb();
}

// The colour lightened by `amount` in HSL lightness.
quint32 lightened(quint32 argb, double amount)
{
    // Only the lightness changes, capped at 1: 0.99 stays within range instead of reaching 1.02.
    QColor color = QColor::fromRgba(argb).toHsl();
    color.setHslF(color.hslHueF(), color.hslSaturationF(), std::min(1.0, color.lightnessF() + amount), color.alphaF());
    return color.rgba();
}

quint32 withAlpha(quint32 argb, int alpha)
{
    return (argb & 0x00FFFFFFu) | (quint32(alpha) << 24);
}

void fillOverlay(OverlayStyle& style, const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    const quint32 foreground = rootForeground(theme);
    style.backgroundColor = lightened(rootBackground(theme), 0.03);
    style.hoverColor = withAlpha(foreground, 20);
    style.focusColor = withAlpha(foreground, 28);
    style.splashColor = withAlpha(foreground, 36);
    style.shapeBorderColor = withAlpha(foreground, 40);
    style.shapeBorderRadius = 6;
    // The root colour is applied without looking at a colour the text style already has.
    style.textStyle = textStyle.withColor(foreground);
}

} // namespace

SuggestionStyle leastSuggestionStyle(const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    SuggestionStyle style;
    // Has to run first: the label and detail styles below are built from the text style it fills
    // in.
    fillOverlay(style, theme, textStyle);
    style.selectedBackgroundColor = OrvanePalette::primary.at(0.55).argb();
    style.labelTextStyle = style.textStyle;
    style.detailTextStyle = style.textStyle.withColor(withAlpha(rootForeground(theme), 150));
    // Set after the assignment above, which would overwrite it. Size 14 or an unset size gives 12.
    style.detailTextStyle.fontSize = textStyle.fontSize.value_or(14) - 2;
    return style;
}

HoverDetailsStyle leastHoverDetailsStyle(const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    HoverDetailsStyle style;
    fillOverlay(style, theme, textStyle);
    return style;
}
