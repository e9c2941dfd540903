#pragma once
// Plain descriptions of how a control looks: lines, shapes, text styles, button
// styles and field decorations. The style factories of ThemeHelper return them;
// the widget layer paints from them. Nothing here knows about widgets.

#include "infra/theme_helper/palette_color.h"
#include "infra/theme_helper/widget_state.h"

#include <QIcon>
#include <QMarginsF>
#include <QMetaType>
#include <QSizeF>
#include <QString>

#include <optional>

// A solid outline; width 0 means no outline at all.
struct BorderSide {
    PaletteColor color;
    double width = 0.0;

    static BorderSide none() { return {}; }
    bool isNone() const { return width <= 0.0; }
    bool operator==(const BorderSide&) const = default;
};

enum class ShapeKind {
    RoundedRectangle, // corners of `radius`
    Stadium,          // pill: the short side is fully rounded
};

struct ShapeSpec {
    ShapeKind kind = ShapeKind::RoundedRectangle;
    double radius = 0.0;
    BorderSide side;
    bool operator==(const ShapeSpec&) const = default;
};

// Only the set fields override the text style the control inherits.
struct TextStyleSpec {
    double pixelSize = 0.0; // 0: inherited
    int weight = 0;         // CSS-like 100..900; 0: inherited
    std::optional<PaletteColor> color;
    double lineHeight = 0.0; // multiple of the size; 0: the font's own
    bool operator==(const TextStyleSpec&) const = default;
};

// An icon named by its Material Icons name, drawn at `size` in `color`.
struct IconSpec {
    QString name;
    bool rounded = false;
    double size = 0.0;
    PaletteColor color;
    bool operator==(const IconSpec&) const = default;
};

// How much a control's default size shrinks: compact takes 8 px off each
// dimension of the minimum size, as the toolkit's desktop default does.
enum class Density { Standard, Compact };

// Padded keeps a 48 x 48 hit area around small controls; shrink-wrapped does not.
enum class TapTargetSize { Padded, ShrinkWrap };

struct ButtonStyle {
    StateValue<PaletteColor> background;
    StateValue<PaletteColor> foreground;
    StateValue<PaletteColor> overlay;
    StateValue<BorderSide> side;
    StateValue<Qt::CursorShape> mouseCursor;
    QMarginsF padding;
    ShapeSpec shape; // its `side` is unused: the outline comes from `side`
    TextStyleSpec textStyle;
    double elevation = 0.0;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> maximumSize;
    std::optional<double> iconSize;
    Density density = Density::Compact;
    TapTargetSize tapTargetSize = TapTargetSize::ShrinkWrap;
    // Content alignment inside the button; the centre unless set.
    std::optional<Qt::Alignment> alignment;

    // The minimum size after the density adjustment.
    QSizeF effectiveMinimumSize() const;
};

enum class FloatingLabelBehavior { Auto, Always, Never };

// How a text field is decorated. The outline is chosen as the toolkit's field
// decorator does: the explicit outline for the field's situation (disabled,
// focused, or enabled; each in an error variant) when the decoration has one,
// otherwise the state-resolved `border`.
struct FieldDecoration {
    QString labelText;
    QString hintText;
    QString helperText;
    QString errorText; // non-empty puts the field in the error state
    QString prefixText;
    QString suffixText;
    bool alignLabelWithHint = false;

    TextStyleSpec labelStyle;
    TextStyleSpec floatingLabelStyle;
    TextStyleSpec hintStyle;
    FloatingLabelBehavior floatingLabelBehavior = FloatingLabelBehavior::Auto;
    bool dense = false;
    QMarginsF contentPadding;
    bool filled = false;
    PaletteColor fillColor;
    double borderRadius = 0.0;

    std::optional<IconSpec> prefixIcon;
    QMarginsF prefixIconPadding;
    QSizeF prefixIconMinimumSize;
    QIcon suffixIcon; // null: none
    QSizeF suffixIconMinimumSize;

    std::optional<BorderSide> enabledBorder;
    std::optional<BorderSide> focusedBorder;
    std::optional<BorderSide> errorBorder;
    std::optional<BorderSide> focusedErrorBorder;
    std::optional<BorderSide> disabledBorder;
    StateValue<BorderSide> border;

    // The states as the decorator sees them: a set error text adds Error.
    WidgetStates effectiveStates(WidgetStates states) const;
    BorderSide resolveOutline(WidgetStates states) const;
};

Q_DECLARE_METATYPE(ButtonStyle)
Q_DECLARE_METATYPE(FieldDecoration)
