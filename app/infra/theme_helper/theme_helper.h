#pragma once
// The application's one look: a dark theme with an orange accent, the Inter
// typeface and flat controls with 2-px outlines.
//
// ThemeHelper holds the palette (the colour vocabulary of every screen: no
// screen writes a colour literal of its own), builds the theme once per
// process, loads the fonts, and offers the style factories that screens and
// the kit's controls call for button styles, field decorations, shapes and
// outlines whose colours follow the control's interaction states.

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/orvane_theme_data.h"

#include <QFont>
#include <QList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ThemeHelper {
public:
    // Palette (orvane_palette.h).
    static constexpr PaletteColor primary = OrvanePalette::primary;
    static constexpr PaletteColor secondary = OrvanePalette::secondary;
    static constexpr PaletteColor danger = OrvanePalette::danger;
    static constexpr PaletteColor surface = OrvanePalette::surface;
    static constexpr PaletteColor panel = OrvanePalette::panel;
    static constexpr PaletteColor hoverFill = OrvanePalette::hoverFill;
    static constexpr PaletteColor pressedFill = OrvanePalette::pressedFill;
    static constexpr PaletteColor text = OrvanePalette::text;
    static constexpr PaletteColor textSecondary = OrvanePalette::textSecondary;
    static constexpr PaletteColor textMuted = OrvanePalette::textMuted;
    static constexpr PaletteColor hairline = OrvanePalette::hairline;
    static constexpr PaletteColor outline = OrvanePalette::outline;
    static constexpr PaletteColor barrier = OrvanePalette::barrier;
    static constexpr PaletteColor selection = OrvanePalette::selection;

    // Further fixed colours.
    static constexpr PaletteColor outlinedButtonRestOutline{0x80242736u};
    static constexpr PaletteColor searchFieldRestOutline = OrvanePalette::divider;
    static constexpr PaletteColor ghostChipHoverFill{0x1A242736u};
    static constexpr PaletteColor searchFieldHoverFill{0xFF2D3244u};
    static constexpr PaletteColor globalHover = OrvanePalette::hoverOverlay;
    static constexpr PaletteColor schemeBackground = OrvanePalette::schemeBackground;
    static constexpr PaletteColor white = OrvanePalette::white;
    static constexpr PaletteColor black = OrvanePalette::black;
    static constexpr PaletteColor transparent = OrvanePalette::transparent;

    // Geometry of the kit.
    static constexpr double radius = 8.0;        // buttons, fields, list tiles, menus, tooltips, snack bars
    static constexpr double cardRadius = 12.0;   // dialogs and cards
    static constexpr double searchRadius = 10.0;
    static constexpr double checkboxRadius = 4.0;
    static constexpr double controlOutlineWidth = 2.0;
    static constexpr double thinOutlineWidth = 1.0; // cards, tooltips, snack bars, popup menus
    static constexpr double buttonLabelSize = 13.0;
    static constexpr int buttonLabelWeight = 600;
    static constexpr int tooltipWaitMs = 400;

    static inline const QString fontFamily = QStringLiteral("Inter");
    static inline const QString emojiFamily = QStringLiteral("Noto Color Emoji");

    // The process-wide instance, created on first use.
    static ThemeHelper& instance();

    // The theme; the first call builds it, later calls return the same object.
    const OrvaneThemeData& darkTheme();

    // Builds the theme if needed and loads the typeface files every text style
    // uses (Inter in each weight, the colour emoji font). Completes when every
    // pending load has finished; missing files leave the platform fallback in
    // place. Concurrent callers wait on the same load.
    QCoro::Task<void> preloadFonts();

    // Style factories. Every call returns new objects.
    static StateValue<Qt::CursorShape> orvaneClickableMouseCursor();
    static ShapeSpec orvaneListTileShape();
    static BorderSide orvaneControlBorderSide(PaletteColor color);
    // A box border: the same 2-px line on all four sides.
    static BorderSide orvaneControlBorder(PaletteColor color);
    static ShapeSpec orvaneFieldOutlineBorder(BorderSide side);
    static BorderSide orvaneFieldBorderSideForStates(WidgetStates states);
    static ShapeSpec orvaneDialogShape();
    static ShapeSpec orvanePopupShape(double borderRadius = radius);

    struct FilledButtonOptions {
        std::optional<PaletteColor> backgroundColor;
        std::optional<PaletteColor> disabledBackgroundColor; // default: the background at 0.35
        std::optional<PaletteColor> disabledForegroundColor; // default: `text` at 0.7
        std::optional<QMarginsF> padding;                    // default: 16 x 10
    };
    static ButtonStyle orvaneFilledButtonStyle(const FilledButtonOptions& options);
    static ButtonStyle orvaneFilledButtonStyle();
    static ButtonStyle orvaneElevatedButtonStyle();
    static ButtonStyle orvaneOutlinedButtonStyle();
    static ButtonStyle orvaneDialogCancelButtonStyle();
    static ButtonStyle orvaneSegmentedButtonStyle();

    struct ToolbarChipOptions {
        // Not the button's own disabled state: false shows the disabled colours
        // whatever the pointer does, while the cursor still follows the button.
        bool enabled = true;
        PaletteColor restingForegroundColor = textSecondary;
        PaletteColor restingBorderColor = hairline;
    };
    static ButtonStyle orvaneToolbarChipButtonStyle(const QMarginsF& padding, const ToolbarChipOptions& options);
    static ButtonStyle orvaneToolbarChipButtonStyle(const QMarginsF& padding);
    static ButtonStyle orvaneToolbarGhostChipButtonStyle();
    static ButtonStyle orvaneDialogHeaderIconButtonStyle(double iconSize, double size);

    struct DialogFieldTexts {
        QString labelText, hintText, helperText, errorText, prefixText, suffixText;
        bool alignLabelWithHint = false;
    };
    static FieldDecoration orvaneDialogFieldDecoration(const DialogFieldTexts& texts);
    static FieldDecoration orvaneDialogFieldDecoration();
    static FieldDecoration orvaneSearchFieldDecoration(const QString& hintText, bool hovered, bool onPanel,
                                                       const QIcon& suffixIcon = {});
    static PaletteColor orvaneSearchFieldFillColor(bool hovered, bool onPanel);
    static BorderSide orvaneSearchFieldBorderSide(bool focused = false, bool hovered = false);

    // A font of the theme's family for a text style; fractional pixel sizes are
    // kept (as points at the screen's logical resolution).
    static QFont font(const TextStyleSpec& style, const QFont& base = QFont());

    // The font weights the theme's text styles and factories use.
    static QList<int> usedFontWeights();

private:
    ThemeHelper();
    ~ThemeHelper();
    ThemeHelper(const ThemeHelper&) = delete;
    ThemeHelper& operator=(const ThemeHelper&) = delete;

    std::unique_ptr<OrvaneThemeData> m_darkTheme;
    struct FontPreload;
    std::unique_ptr<FontPreload> m_fontPreload;
};
