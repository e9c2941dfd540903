#pragma once
// The application's one theme, as data: what the widget layer reads to paint
// every control. Built once by ThemeHelper::darkTheme().

#include "infra/theme_helper/style_specs.h"

#include <QString>

#include <array>

struct OrvaneColorScheme {
    PaletteColor primary, onPrimary;
    PaletteColor secondary, onSecondary;
    PaletteColor error, onError;
    PaletteColor surface, onSurface, onSurfaceVariant;
    PaletteColor background, onBackground;
};

// The toolkit's type scale, in the order of its roles.
enum class TextRole {
    DisplayLarge, DisplayMedium, DisplaySmall,
    HeadlineLarge, HeadlineMedium, HeadlineSmall,
    TitleLarge, TitleMedium, TitleSmall,
    BodyLarge, BodyMedium, BodySmall,
    LabelLarge, LabelMedium, LabelSmall,
};
inline constexpr int textRoleCount = 15;

struct OrvaneTextTheme {
    QString family;
    std::array<TextStyleSpec, textRoleCount> styles;
    const TextStyleSpec& style(TextRole role) const { return styles[size_t(role)]; }
};

struct OrvaneSelectionThemeData {
    PaletteColor cursorColor;
    PaletteColor selectionColor;
    PaletteColor selectionHandleColor;
};

struct OrvaneScrollbarThemeData {
    bool thumbAlwaysVisible = false; // shown only while the scrollbar is active
    bool trackAlwaysVisible = false;
    double thickness = 0.0;
    double radius = 0.0;
    StateValue<PaletteColor> thumbColor;
    double crossAxisMargin = 0.0;
    double mainAxisMargin = 0.0;
    double minThumbLength = 0.0;
};

struct OrvaneTooltipThemeData {
    PaletteColor background;
    BorderSide border;
    double radius = 0.0;
    TextStyleSpec textStyle;
    int waitDurationMs = 0;
};

struct OrvaneCardThemeData {
    PaletteColor color;
    double elevation = 0.0;
    ShapeSpec shape;
};

struct OrvanePopupMenuThemeData {
    PaletteColor color;
    ShapeSpec shape;
    QMarginsF padding;
    StateValue<Qt::CursorShape> mouseCursor;
};

struct OrvaneMenuThemeData {
    PaletteColor background;
    double elevation = 0.0;
    ShapeSpec shape;
    StateValue<Qt::CursorShape> mouseCursor;
};

struct OrvaneDialogThemeData {
    PaletteColor background;
    ShapeSpec shape;
};

struct OrvaneSnackBarThemeData {
    PaletteColor background;
    PaletteColor actionTextColor;
    PaletteColor contentTextColor;
    ShapeSpec shape;
    bool floating = true;
};

struct OrvaneIconThemeData {
    double size = 0.0;
    PaletteColor color;
};

// Unset rows fall back to the toolkit's own look for that state.
struct OrvaneCheckboxThemeData {
    StateValue<std::optional<PaletteColor>> fillColor;
    PaletteColor checkColor;
    StateValue<std::optional<PaletteColor>> overlayColor;
    double radius = 0.0;
    BorderSide side; // drawn only while the box is not checked
    StateValue<Qt::CursorShape> mouseCursor;
};

struct OrvaneThemeData {
    bool dark = true;
    bool material3 = true;
    PaletteColor hoverColor;
    PaletteColor scaffoldBackground;
    PaletteColor dividerColor;
    Density density = Density::Compact;
    OrvaneColorScheme colorScheme;
    OrvaneTextTheme textTheme;
    OrvaneSelectionThemeData selection;
    OrvaneTooltipThemeData tooltip;
    FieldDecoration inputDecoration;
    OrvaneCardThemeData card;
    OrvanePopupMenuThemeData popupMenu;
    OrvaneMenuThemeData menu; // menus and drop-down menus
    OrvaneDialogThemeData dialog;
    OrvaneSnackBarThemeData snackBar;
    OrvaneIconThemeData icon;
    OrvaneScrollbarThemeData scrollbar;
    ButtonStyle outlinedButton;
    ButtonStyle filledButton;
    ButtonStyle elevatedButton;
    ButtonStyle segmentedButton;
    // Text buttons, icon buttons, list tiles, tab bars, radio buttons, switches,
    // sliders, menu buttons and data tables only get this cursor.
    StateValue<Qt::CursorShape> clickableCursor;
    ShapeSpec listTileShape;
    OrvaneCheckboxThemeData checkbox;
};
