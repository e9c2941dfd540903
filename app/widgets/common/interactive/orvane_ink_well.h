#pragma once
// The tap surface of nearly every custom button, row and chip: a child on an
// ink surface that lights up while hovered and while pressed.
//
// Cursor: `mouseCursor` when set, otherwise the pointing hand when there is a
// tap and the arrow when not. Ink: a press shows the highlight colour (else the
// overlay colour for pressed, else the splash colour, else the theme's press
// tint), hover shows the hover colour (else the overlay colour for hovered,
// else the theme's hover colour), inside `borderRadius` or `customBorder`. The
// ink only shows while the ink well reacts to something. With a secondary
// tap-up callback a control-click reports that callback (not a tap-down) and
// swallows the tap that ends the same press; real secondary clicks report it
// directly.

#include "infra/theme_helper/style_specs.h"
#include "widgets/common/interactive/orvane_tap_region.h"

#include <optional>

class OrvaneInkWell : public OrvaneTapRegion {
    Q_OBJECT
public:
    // Whether a press shows the splash (pressed) ink at all.
    enum class Splash { Default, None };

    explicit OrvaneInkWell(QWidget* child = nullptr, QWidget* parent = nullptr);

    using OrvaneTapRegion::setOnDoubleTap;
    using OrvaneTapRegion::setOnSecondaryTapUp;
    using OrvaneTapRegion::setOnTap;
    void setOnHighlightChanged(std::function<void(bool)> callback) { m_onHighlightChanged = std::move(callback); }
    void setOnHover(std::function<void(bool)> callback) { m_onHover = std::move(callback); }

    void setHoverColor(std::optional<PaletteColor> color);
    void setHighlightColor(std::optional<PaletteColor> color);
    void setSplashColor(std::optional<PaletteColor> color);
    // Rows for Hovered, Pressed (and Focused); a state without a row falls through.
    void setOverlayColor(std::optional<StateValue<std::optional<PaletteColor>>> colors);
    void setSplash(Splash splash);
    void setBorderRadius(double radius);
    void setCustomBorder(std::optional<ShapeSpec> shape);
    void setMouseCursor(std::optional<Qt::CursorShape> shape) { setCursorShape(shape); }

    // Whether the ink reacts (a tap, double tap or secondary tap is set).
    bool isInkEnabled() const;
    // The ink colour for the current state; none while nothing shows.
    std::optional<PaletteColor> currentInkColor() const;
    // The ink's outline inside `rect`.
    QPainterPath inkPath(const QRectF& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void pressedChanged(bool pressed) override;
    void hoverChanged(bool hovered) override;

private:
    std::optional<PaletteColor> overlayFor(WidgetState state) const;

    std::function<void(bool)> m_onHighlightChanged;
    std::function<void(bool)> m_onHover;
    std::optional<PaletteColor> m_hoverColor;
    std::optional<PaletteColor> m_highlightColor;
    std::optional<PaletteColor> m_splashColor;
    std::optional<StateValue<std::optional<PaletteColor>>> m_overlayColor;
    Splash m_splash = Splash::Default;
    double m_borderRadius = 0.0;
    std::optional<ShapeSpec> m_customBorder;
};
