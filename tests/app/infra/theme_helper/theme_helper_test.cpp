/*
 * Pins the theme's colours, sizes and state rules to exact values. Palette colours give variants
 * by swapping their alpha, and the style factories put these into outlines, button styles and
 * field decorations that are resolved against a set of widget states. When several states are set
 * at once the order of the rules decides, which is why many rows combine states. The later tests
 * look at the composed theme, held by the ThemeHelper singleton, and at the scrollbar and
 * selection parts. Colours are often compared as hex text, so that a failure shows readable ARGB
 * values.
 */
#include "infra/theme_helper/orvane_scrollbar_theme.h"
#include "infra/theme_helper/orvane_selection_theme.h"
#include "infra/theme_helper/theme_helper.h"

#include <gtest/gtest.h>

namespace {

using enum WidgetState;
using T = ThemeHelper;

// The palette is compile-time data.
static_assert(T::primary.at(0.35).argb() == 0x59F26623u);

// Pads to eight digits so that a zero alpha stays visible. Upper-casing also changes the prefix,
// which is then put back: 0x00f26623 becomes "0X00F26623" and then "0x00F26623".
std::string hex(quint32 argb)
{
    return QStringLiteral("0x%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")).toStdString();
}

TEST(PaletteColor, AlphaIsReplacedAndRoundedHalfAwayFromZero)
{
    struct Row {
        PaletteColor color;
        double fraction;
        quint32 expected;
    };
    // The new alpha is 255 times the fraction, rounded, and the other three bytes stay as they
    // are: 255 x 0.35 = 89.25 gives 89, or 0x59. Fractions outside 0 to 1 are clamped, so 1.5
    // gives 0xFF and -0.2 gives 0x00.
    const Row rows[] = {
        {T::primary, 0.35, 0x59F26623u},   // disabled filled background
        {T::text, 0.7, 0xB3F2F2F2u},       // 178.5 rounds up
        {T::primary, 0.6, 0x99F26623u},    // focused outline
        {T::primary, 0.55, 0x8CF26623u},   // hovered outline
        {T::hairline, 0.45, 0x73242736u},  // disabled field outline
        {T::outline, 0.45, 0x73D5D2D0u},   // disabled dialog field
        {T::textMuted, 0.85, 0xD9D5D2D0u}, // hovered thumb: replaced, not 0x99 x 0.85
        {T::textMuted, 0.55, 0x8CD5D2D0u}, // resting thumb
        {T::textMuted, 0.35, 0x59D5D2D0u}, // disabled header icon
        {T::textMuted, 0.95, 0xF2D5D2D0u}, // hint chevron
        {T::primary, 0.28, 0x47F26623u},   // selected segment
        {T::primary, 0.1, 0x1AF26623u},    // 25.5 rounds up
        {T::primary, 0.16, 0x29F26623u},
        {T::primary, 0.08, 0x14F26623u},
        {T::text, 0.08, 0x14F2F2F2u},      // checkbox overlay
        {T::panel, 0.9, 0xE6242736u},      // 229.5 rounds up
        {T::panel, 0.5, 0x80242736u},      // outlined button outline at rest
        {T::primary, 1.5, 0xFFF26623u},    // clamped
        {T::primary, -0.2, 0x00F26623u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(hex(row.color.at(row.fraction).argb()), hex(row.expected)) << "fraction " << row.fraction;
}

TEST(ThemeFactories, FieldOutlineTakesTheFirstMatchingState)
{
    // From strongest to weakest: error, focus, hover, disabled, rest. Moving a rule up or down
    // changes the rows that combine states.
    const struct {
        WidgetStates states;
        quint32 color;
    } rows[] = {
        {Error | Focused | Hovered, 0xFFF26623u},
        {Focused | Hovered, 0x99F26623u},
        {Hovered, 0x8CF26623u},
        {Disabled | Hovered, 0x8CF26623u}, // the hover row comes before the disabled one
        {Disabled, 0x73242736u},
        {{}, 0x59242736u},
    };
    for (const auto& row : rows) {
        const BorderSide side = T::orvaneFieldBorderSideForStates(row.states);
        EXPECT_EQ(hex(side.color.argb()), hex(row.color)) << row.states.toInt();
        // The width is the same for every row, so only the colour tells the states apart.
        EXPECT_EQ(side.width, 2.0);
    }
    // The theme's default field decoration uses the same lines, filled with `panel`.
    const FieldDecoration& input = T::instance().darkTheme().inputDecoration;
    // Compares the whole side, so the decoration and the factory must agree on more than the
    // colour.
    EXPECT_EQ(input.resolveOutline(Focused), T::orvaneFieldBorderSideForStates(Focused));
    EXPECT_EQ(input.fillColor, T::panel);
    EXPECT_EQ(input.contentPadding, QMarginsF(14, 12, 14, 12));
}

TEST(ThemeFactories, OutlinedButtonResolvesDisabledBeforePressedBeforeHovered)
{
    const ButtonStyle style = T::orvaneOutlinedButtonStyle();
    // Each of the first three rows drops the strongest state of the one before. Focus has no look
    // of its own here and resolves to the resting colours.
    const struct {
        WidgetStates states;
        PaletteColor background, foreground, outline;
    } rows[] = {
        {Disabled | Pressed | Hovered, T::surface, T::textMuted, T::hairline},
        {Pressed | Hovered, T::pressedFill, T::text, T::outline},
        {Hovered, T::hoverFill, T::text, T::outline},
        {Focused, T::surface, T::text, T::outlinedButtonRestOutline},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.states.toInt());
        EXPECT_EQ(style.background.resolve(row.states), row.background);
        EXPECT_EQ(style.foreground.resolve(row.states), row.foreground);
        EXPECT_EQ(style.side.resolve(row.states), T::orvaneControlBorderSide(row.outline));
    }
    // The colour of `panel` at half alpha: 127.5 rounds up to 128, or 0x80.
    EXPECT_EQ(hex(T::outlinedButtonRestOutline.argb()), "0x80242736");
    EXPECT_EQ(style.padding, QMarginsF(14, 12, 14, 12));
    EXPECT_EQ(style.textStyle.pixelSize, 13.0);
    EXPECT_EQ(style.textStyle.weight, 600);
}

TEST(ThemeFactories, ToolbarChipEnabledFlagOverridesPointerStatesButNotTheCursor)
{
    ThemeHelper::ToolbarChipOptions off;
    // The flag is built into the style, so the disabled colours appear although none of the state
    // sets below contains Disabled.
    off.enabled = false;
    const ButtonStyle disabledChip = T::orvaneToolbarChipButtonStyle(QMarginsF(10, 6, 10, 6), off);
    for (WidgetStates states : {WidgetStates(), WidgetStates(Hovered), WidgetStates(Pressed | Hovered)}) {
        EXPECT_EQ(disabledChip.background.resolve(states), T::panel);
        EXPECT_EQ(disabledChip.foreground.resolve(states), T::textMuted);
        EXPECT_EQ(disabledChip.side.resolve(states).color, T::hairline);
    }
    // The cursor goes by the widget's state and ignores the flag: a chip that is switched off only
    // here still shows the hand, and the arrow needs Disabled in the states.
    EXPECT_EQ(disabledChip.mouseCursor.resolve(Hovered), Qt::PointingHandCursor);
    EXPECT_EQ(disabledChip.mouseCursor.resolve(Disabled | Hovered), Qt::ArrowCursor);

    // These two colours replace the resting look only; once pressed, the chip returns to the usual
    // text and outline colours.
    ThemeHelper::ToolbarChipOptions danger;
    danger.restingForegroundColor = T::danger;
    danger.restingBorderColor = T::danger.at(0.55);
    const ButtonStyle tinted = T::orvaneToolbarChipButtonStyle(QMarginsF(10, 6, 10, 6), danger);
    EXPECT_EQ(tinted.foreground.resolve({}), T::danger);
    EXPECT_EQ(tinted.side.resolve({}).color, T::danger.at(0.55));
    // The hover background is not tinted: it is `panel` at 0.9, where 229.5 rounds up to 230, or
    // 0xE6.
    EXPECT_EQ(hex(tinted.background.resolve(Hovered).argb()), "0xE6242736");
    EXPECT_EQ(tinted.foreground.resolve(Pressed), T::text);
    EXPECT_EQ(tinted.side.resolve(Pressed).color, T::outline);
}

TEST(ThemeFactories, FilledButtonDerivesItsDisabledBackgroundFromItsOwnColour)
{
    ThemeHelper::FilledButtonOptions options;
    options.backgroundColor = T::danger;
    const ButtonStyle custom = T::orvaneFilledButtonStyle(options);
    // The given colour at 0.35 alpha (0x59), not the accent; a disabled look fixed to the accent
    // would turn a red button orange.
    EXPECT_EQ(hex(custom.background.resolve(Disabled).argb()), "0x59EF4444");
    EXPECT_EQ(custom.background.resolve(Hovered), T::danger);
    // The disabled label is `text` at 0.7 alpha, although the enabled label is black.
    EXPECT_EQ(hex(custom.foreground.resolve(Disabled).argb()), "0xB3F2F2F2");
    EXPECT_EQ(custom.foreground.resolve({}), T::black);

    const ButtonStyle elevated = T::orvaneElevatedButtonStyle();
    EXPECT_EQ(elevated.foreground.resolve({}), T::text); // unlike filled, white on orange
    EXPECT_EQ(hex(elevated.background.resolve(Disabled).argb()), "0x59F26623");
}

TEST(ThemeFactories, SegmentedAndHeaderIconStyles)
{
    const ButtonStyle segmented = T::orvaneSegmentedButtonStyle();
    // Selection outranks hover for the background, so a selected segment does not fade to the
    // weaker hover tint under the pointer.
    EXPECT_EQ(segmented.background.resolve(Selected | Hovered), T::primary.at(0.28));
    EXPECT_EQ(segmented.background.resolve(Hovered), T::primary.at(0.1));
    EXPECT_EQ(segmented.foreground.resolve(Selected | Disabled), T::primary); // selected row first
    EXPECT_EQ(segmented.foreground.resolve(Disabled), T::textMuted);
    EXPECT_EQ(segmented.overlay.resolve(Pressed | Hovered), T::primary.at(0.16));
    // The outline keeps the accent tint even when disabled, while the label turns muted.
    EXPECT_EQ(segmented.side.resolve(Disabled).color, T::primary.at(0.55));
    EXPECT_EQ(segmented.shape.kind, ShapeKind::Stadium);

    // Icon size first, then the side of the button. Minimum and maximum are both set to 32, which
    // fixes the button to a square.
    const ButtonStyle header = T::orvaneDialogHeaderIconButtonStyle(18, 32);
    EXPECT_EQ(header.effectiveMinimumSize(), QSizeF(32, 32));
    EXPECT_EQ(header.maximumSize, QSizeF(32, 32));
    EXPECT_EQ(header.iconSize, 18.0);
    EXPECT_TRUE(header.side.resolve({}).isNone());
    EXPECT_EQ(header.side.resolve(Hovered).color, T::hairline);
    // Here disabled outranks hover: the icon is `textMuted` at 0.35 alpha.
    EXPECT_EQ(hex(header.foreground.resolve(Disabled | Hovered).argb()), "0x59D5D2D0");
}

TEST(ThemeFactories, DialogFieldPrefersItsExplicitOutlines)
{
    const FieldDecoration field = T::orvaneDialogFieldDecoration();
    // The resting outline is set explicitly and also answers for hover, so the pointer causes no
    // change. Error outranks focus, and focus outranks rest.
    const struct {
        WidgetStates states;
        quint32 color;
    } rows[] = {
        {{}, 0x2BD5D2D0u},
        {Hovered, 0x2BD5D2D0u}, // the enabled outline, not the fallback's hover line
        {Focused, 0x99F26623u},
        {Error, 0xFFF26623u},
        {Error | Focused, 0xFFF26623u},
        {Disabled, 0x73D5D2D0u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hex(field.resolveOutline(row.states).color.argb()), hex(row.color)) << row.states.toInt();
    EXPECT_EQ(field.fillColor, T::surface);

    ThemeHelper::DialogFieldTexts texts;
    texts.errorText = QStringLiteral("Required");
    // An error text is enough to bring up the error outline; the states passed in are empty.
    EXPECT_EQ(T::orvaneDialogFieldDecoration(texts).resolveOutline({}).color, T::primary);

    // Without explicit outlines the fallback's hover line shows.
    FieldDecoration fallbackOnly = field;
    // This is a copy, so `field` keeps its outline. With the explicit one gone, hover reaches the
    // fallback rules and gives 0x8C, the accent at 0.55.
    fallbackOnly.enabledBorder.reset();
    EXPECT_EQ(hex(fallbackOnly.resolveOutline(Hovered).color.argb()), "0x8CF26623");
}

TEST(ThemeFactories, SearchFieldFillAndOutline)
{
    // Both flags count for the fill: with the first one set, the second still changes it from
    // 0xFF2D3244 to 0xFF1C1C29.
    EXPECT_EQ(T::orvaneSearchFieldFillColor(false, false), T::panel);
    EXPECT_EQ(T::orvaneSearchFieldFillColor(false, true), T::surface);
    EXPECT_EQ(hex(T::orvaneSearchFieldFillColor(true, false).argb()), "0xFF2D3244");
    EXPECT_EQ(hex(T::orvaneSearchFieldFillColor(true, true).argb()), "0xFF1C1C29");

    // Focus comes first and hover second in this call, and focus wins when both are set. Without
    // arguments the resting line is returned.
    EXPECT_EQ(hex(T::orvaneSearchFieldBorderSide(true, true).color.argb()), "0x99F26623");
    EXPECT_EQ(hex(T::orvaneSearchFieldBorderSide(false, true).color.argb()), "0x8CF26623");
    EXPECT_EQ(hex(T::orvaneSearchFieldBorderSide().color.argb()), "0x33242736");

    // Takes hover before focus, the reverse of orvaneSearchFieldBorderSide. Both are plain bools,
    // so swapped arguments would compile without a word.
    const FieldDecoration hovered = T::orvaneSearchFieldDecoration(QStringLiteral("Search"), true, false);
    // Hover is built into the decoration and shows even with no states, so a change of hover needs
    // a new decoration. Focus can still come from the states.
    EXPECT_EQ(hovered.resolveOutline({}), T::orvaneSearchFieldBorderSide(false, true));
    EXPECT_EQ(hovered.resolveOutline(Focused), T::orvaneSearchFieldBorderSide(true, false));
    EXPECT_EQ(hovered.borderRadius, 10.0);
    EXPECT_TRUE(hovered.dense);
}

TEST(ThemeComposition, BuiltOnceWithTheAccentAsErrorColour)
{
    const OrvaneThemeData& theme = T::instance().darkTheme();
    // Compares addresses, not contents: both calls must return the same object.
    EXPECT_EQ(&theme, &T::instance().darkTheme());
    // The reason error outlines elsewhere in these tests show the accent, 0xFFF26623.
    EXPECT_EQ(theme.colorScheme.error, T::primary);
    EXPECT_EQ(theme.colorScheme.onPrimary, T::black);
    EXPECT_EQ(theme.textTheme.family, QStringLiteral("Inter"));
    EXPECT_EQ(theme.textTheme.style(TextRole::BodyMedium).color, T::text);
    EXPECT_EQ(theme.tooltip.waitDurationMs, 400);
    // The two kinds of menu differ in outline width, so they cannot share one shape.
    EXPECT_EQ(theme.menu.shape.side.width, 2.0);
    EXPECT_EQ(theme.popupMenu.shape.side.width, 1.0);

    // A checkbox is themed only when selected, hovered or pressed.
    EXPECT_FALSE(theme.checkbox.fillColor.resolve({}).has_value());
    EXPECT_FALSE(theme.checkbox.overlayColor.resolve(Focused).has_value());
    // An unset optional never equals a colour, so this also checks that a value is present.
    EXPECT_EQ(theme.checkbox.fillColor.resolve(Selected), T::primary);
    EXPECT_EQ(hex(theme.checkbox.overlayColor.resolve(Hovered)->argb()), "0x14F2F2F2");
}

TEST(ThemeComposition, ScrollbarAndSelectionParts)
{
    // Dragging outranks hover, so the thumb keeps its drag colour while the pointer is over it.
    EXPECT_EQ(OrvaneScrollbarTheme::thumbColorFor(Dragged | Hovered), T::textSecondary);
    EXPECT_EQ(hex(OrvaneScrollbarTheme::thumbColorFor(Hovered).argb()), "0xD9D5D2D0");
    EXPECT_EQ(hex(OrvaneScrollbarTheme::thumbColorFor({}).argb()), "0x8CD5D2D0");
    const OrvaneScrollbarThemeData bar = OrvaneScrollbarTheme::data();
    EXPECT_FALSE(bar.thumbAlwaysVisible);
    EXPECT_EQ(bar.thickness, 6.0);
    EXPECT_EQ(bar.minThumbLength, 48.0);

    EXPECT_EQ(OrvaneSelectionTheme::data().cursorColor, T::primary);
    // A colour passed in replaces the accent as the cursor colour.
    EXPECT_EQ(OrvaneSelectionTheme::data(T::danger).cursorColor, T::danger);
    const OrvaneSelectionThemeData overlay = OrvaneSelectionTheme::roundedOverlayTheme(T::secondary);
    // The selection is fully transparent here, so nothing is painted behind selected text with
    // this colour, while the cursor still takes the colour passed in.
    EXPECT_EQ(overlay.selectionColor.alpha(), 0);
    EXPECT_EQ(overlay.cursorColor, T::secondary);
}

} // namespace
