/*
 * Paints a popup's rounded, outlined surface itself and lays an optional child inside it, with a
 * drop shadow when the elevation is above zero. The constructor fixes layout and shadow; painting
 * reads the stored radius and colour.
 */
#include "widgets/popup/orvane_popup_panel.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

OrvanePopupPanel::OrvanePopupPanel(QWidget* child, std::optional<double> width, double borderRadius, double elevation,
                                   PaletteColor color, QWidget* parent)
    : QWidget(parent), m_child(child), m_borderRadius(borderRadius), m_elevation(elevation), m_color(color)
{
    setObjectName(QStringLiteral("orvane.popupPanel"));
    auto* layout = new QVBoxLayout(this);
    // The outline is drawn inside the edge; the child stays clear of it.
    const int inset = qCeil(ThemeHelper::controlOutlineWidth);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // The width is that of the whole panel, outline included: with an inset of 2 px, a width of
    // 200 leaves the child 196.
    if (width)
        setFixedWidth(qRound(*width));
    // Elevation 8 gives a blur of 16 and a downward offset of 4; zero installs no effect at all.
    if (elevation > 0) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(shadowColor.toQColor());
        shadow->setBlurRadius(elevation * 2.0);
        shadow->setOffset(0, elevation / 2.0);
        setGraphicsEffect(shadow);
    }
}

void OrvanePopupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ShapeSpec shape = ThemeHelper::orvanePopupShape(m_borderRadius);
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), shape, m_color, shape.side);
}
