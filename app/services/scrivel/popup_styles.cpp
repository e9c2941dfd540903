/*
 * Builds two popup styles from the theme's "root" entry, fixed palette colours and the caller's
 * text style. Both begin with the same shared fill, then set their own elevation, focus colour and
 * border. Where the root entry lacks a colour, backgrounds and borders take a palette colour while
 * text colours may stay unset.
 */
#include "services/scrivel/popup_styles.h"

#include "infra/theme_helper/orvane_palette.h"

#include <QColor>

#include <algorithm>
#include <optional>

namespace {

constexpr double defaultFontSize = 14;

// Empty both when the theme has no root entry and when that entry has no colour, so callers choose
// the fallback themselves.
std::optional<quint32> rootForeground(const EditorTheme& theme)
{
    const EditorTextStyle* root = theme.find(QStringLiteral("root"));
    return root ? root->color : std::nullopt;
}

// B with its HSL lightness raised by 0.03 (clamped to 1); the editor popups'
// dark grey when the theme has no background.
quint32 popupBackground(const EditorTheme& theme)
{
    const EditorTextStyle* root = theme.find(QStringLiteral("root"));
    if (!root || !root->backgroundColor)
        return OrvanePalette::editorPopupFallback.argb();
    // Working in HSL changes the lightness alone: 0.12 becomes 0.15, while hue, saturation and
    // alpha are carried over.
    QColor color = QColor::fromRgba(*root->backgroundColor).toHsl();
    color.setHslF(color.hslHueF(), color.hslSaturationF(), std::min(1.0, color.lightnessF() + 0.03), color.alphaF());
    return color.rgba();
}

// Replaces the alpha instead of scaling it: 0x80112233 with 50 becomes 0x32112233. `alpha` must
// lie in 0 to 255, as higher bits are shifted out.
quint32 withAlpha(quint32 argb, int alpha)
{
    return (argb & 0x00FFFFFFu) | (quint32(alpha) << 24);
}

// What both styles share: the background, hover and splash colours and the
// text style coloured C when it has no colour of its own.
void fillShared(OverlayStyle& style, const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    style.backgroundColor = popupBackground(theme);
    style.hoverColor = withAlpha(OrvanePalette::neutralGrey.argb(), 15);
    style.splashColor = withAlpha(OrvanePalette::editorPopupAccent.argb(), 50);
    style.textStyle = textStyle;
    // A colour in the text style wins; if the root has none either, the field stays unset.
    if (!style.textStyle.color)
        style.textStyle.color = rootForeground(theme);
}

} // namespace

SuggestionStyle ScrivelPopupStyles::suggestion(const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    const std::optional<quint32> foreground = rootForeground(theme);
    // The default size goes only to the label and detail styles; the shared text style keeps an
    // unset size.
    const double size = textStyle.fontSize.value_or(defaultFontSize);
    SuggestionStyle style;
    fillShared(style, theme, textStyle);
    style.elevation = 8;
    style.focusColor = OrvanePalette::editorPopupFocus.argb();
    style.shapeBorderRadius = 6;
    style.shapeBorderWidth = 1;
    style.shapeBorderColor
        = foreground ? withAlpha(*foreground, 50) : OrvanePalette::editorPopupBorderFallback.argb();
    style.selectedBackgroundColor = OrvanePalette::editorPopupSelectedRow.argb();
    style.labelTextStyle.color = foreground;
    style.labelTextStyle.fontSize = size;
    style.labelTextStyle.weight = 500;
    // Without a root colour there is nothing to fade, so the detail colour stays unset.
    if (foreground)
        style.detailTextStyle.color = withAlpha(*foreground, 150);
    // Size 14 gives 11.9.
    style.detailTextStyle.fontSize = size * 0.85;
    return style;
}

HoverDetailsStyle ScrivelPopupStyles::hoverDetails(const EditorTheme& theme, const EditorTextStyle& textStyle)
{
    const std::optional<quint32> foreground = rootForeground(theme);
    HoverDetailsStyle style;
    fillShared(style, theme, textStyle);
    style.elevation = 6;
    style.focusColor = withAlpha(OrvanePalette::editorPopupAccent.argb(), 50);
    // A bevelled rectangle without a cut: square corners.
    style.shapeBorderRadius = 0;
    style.shapeBorderWidth = 0.2;
    // The full text colour, not the faded one of the suggestion style.
    style.shapeBorderColor = foreground.value_or(OrvanePalette::editorPopupBorderFallback.argb());
    return style;
}
