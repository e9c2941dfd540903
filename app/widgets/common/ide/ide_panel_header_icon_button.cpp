/*
 * Paints a header button in three layers: the outlined tile, the ink well's own painting, then the
 * icon. The setters store a value and request a repaint, and paintEvent() reads the stored values
 * back. Content given through setContent() takes the icon's place, and whether the button counts
 * as enabled follows from whether it has a press action.
 */
#include "widgets/common/ide/ide_panel_header_icon_button.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QLayout>
#include <QPainter>

IdePanelHeaderIconButton::IdePanelHeaderIconButton(const QString& tooltip, const QString& iconName,
                                                   std::function<void()> onPressed, QWidget* parent)
    : OrvaneInkWell(nullptr, parent), m_iconName(iconName)
{
    setFixedSize(side, side);
    setBorderRadius(ThemeHelper::radius);
    setToolTip(tooltip);
    layout()->setAlignment(Qt::AlignCenter);
    setOnPressed(std::move(onPressed));
}

void IdePanelHeaderIconButton::setOnPressed(std::function<void()> onPressed)
{
    setOnTap(std::move(onPressed));
    // The action doubles as the enabled state, so changing it needs a repaint too: the icon's
    // alpha depends on it.
    update();
}

void IdePanelHeaderIconButton::setIconName(const QString& name)
{
    m_iconName = name;
    update();
}

void IdePanelHeaderIconButton::setIconColor(std::optional<PaletteColor> color)
{
    m_iconColor = color;
    update();
}

void IdePanelHeaderIconButton::setIconScale(double scale)
{
    m_iconScale = scale;
    update();
}

void IdePanelHeaderIconButton::setContent(QWidget* content)
{
    setChild(content);
    if (content)
        layout()->setAlignment(content, Qt::AlignCenter);
}

PaletteColor IdePanelHeaderIconButton::effectiveIconColor() const
{
    const PaletteColor color = m_iconColor.value_or(ThemeHelper::textSecondary);
    return isButtonEnabled() ? color : color.at(0.38);
}

void IdePanelHeaderIconButton::paintEvent(QPaintEvent* event)
{
    {
        // The scope ends this painter before the base class paints, since Qt allows one active
        // painter per widget at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ShapeSpec tile{ShapeKind::RoundedRectangle, ThemeHelper::radius,
                             ThemeHelper::orvaneControlBorderSide(tileOutline)};
        OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), tile, ThemeHelper::panel, tile.side);
    }
    OrvaneInkWell::paintEvent(event);
    if (child())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Scales about the centre, (14, 14) in a 28-px button: at a scale of 1.5 the 16-px box from 6
    // to 22 covers 2 to 26.
    painter.translate(centre);
    painter.scale(m_iconScale, m_iconScale);
    painter.translate(-centre);
    const QRectF box(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize);
    MaterialIcons::paint(&painter, box, m_iconName, iconSize, effectiveIconColor());
}
