/*
 * Paints a coloured shape behind its child according to the hover and press state kept by its base
 * classes. Setters and state changes only request a repaint; paintEvent then works out the colour
 * and outline afresh. Since Qt paints a parent before its children, the child stays on top of the
 * ink.
 */
#include "widgets/common/interactive/orvane_ink_well.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// What a press shows when nothing more specific is given.
constexpr PaletteColor defaultPressTint = ThemeHelper::text.at(0.10);
} // namespace

OrvaneInkWell::OrvaneInkWell(QWidget* child, QWidget* parent) : OrvaneTapRegion(child, parent)
{
    setControlClickReportsTapDown(false);
}

void OrvaneInkWell::setHoverColor(std::optional<PaletteColor> color)
{
    m_hoverColor = color;
    update();
}

void OrvaneInkWell::setHighlightColor(std::optional<PaletteColor> color)
{
    m_highlightColor = color;
    update();
}

void OrvaneInkWell::setSplashColor(std::optional<PaletteColor> color)
{
    m_splashColor = color;
    update();
}

void OrvaneInkWell::setOverlayColor(std::optional<StateValue<std::optional<PaletteColor>>> colors)
{
    m_overlayColor = std::move(colors);
    update();
}

void OrvaneInkWell::setSplash(Splash splash)
{
    m_splash = splash;
    update();
}

void OrvaneInkWell::setBorderRadius(double radius)
{
    m_borderRadius = radius;
    update();
}

void OrvaneInkWell::setCustomBorder(std::optional<ShapeSpec> shape)
{
    m_customBorder = shape;
    update();
}

// Without any of these handlers the surface paints no ink and makes no highlight or hover reports.
bool OrvaneInkWell::isInkEnabled() const
{
    return hasTap() || hasDoubleTap() || hasSecondary();
}

std::optional<PaletteColor> OrvaneInkWell::overlayFor(WidgetState state) const
{
    if (!m_overlayColor)
        return std::nullopt;
    // The first row that matches the state decides, even if its value is empty; later rows are not
    // tried, and the caller goes on to its next fallback.
    for (const auto& row : m_overlayColor->rows()) {
        if (row.when.testFlag(state))
            return row.value;
    }
    return std::nullopt;
}

std::optional<PaletteColor> OrvaneInkWell::currentInkColor() const
{
    if (!isInkEnabled())
        return std::nullopt;
    // With Splash::None a press is skipped here, so a pressed and hovered surface keeps its hover
    // colour.
    if (isPressed() && m_splash == Splash::Default) {
        if (m_highlightColor)
            return m_highlightColor;
        if (std::optional<PaletteColor> overlay = overlayFor(WidgetState::Pressed))
            return overlay;
        // Reached without a highlight colour or a pressed overlay; with no splash colour either,
        // the result is the text colour at 0.10.
        return m_splashColor.value_or(defaultPressTint);
    }
    if (isHovered()) {
        if (m_hoverColor)
            return m_hoverColor;
        if (std::optional<PaletteColor> overlay = overlayFor(WidgetState::Hovered))
            return overlay;
        return ThemeHelper::instance().darkTheme().hoverColor;
    }
    return std::nullopt;
}

QPainterPath OrvaneInkWell::inkPath(const QRectF& rect) const
{
    // A custom border takes precedence, and the radius is then ignored.
    if (m_customBorder)
        return OrvaneProxyStyle::shapePath(rect, *m_customBorder);
    QPainterPath path;
    path.addRoundedRect(rect, m_borderRadius, m_borderRadius);
    return path;
}

void OrvaneInkWell::paintEvent(QPaintEvent*)
{
    const std::optional<PaletteColor> ink = currentInkColor();
    // A fully transparent colour is a way to turn one state's ink off: it stops the fallback
    // chain, yet nothing is drawn.
    if (!ink || ink->alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(inkPath(QRectF(rect())), ink->toQColor());
}

void OrvaneInkWell::pressedChanged(bool pressed)
{
    // The repaint is requested even when the callback is held back.
    update();
    if (m_onHighlightChanged && isInkEnabled())
        m_onHighlightChanged(pressed);
}

void OrvaneInkWell::hoverChanged(bool hovered)
{
    update();
    if (m_onHover && isInkEnabled())
        m_onHover(hovered);
}
