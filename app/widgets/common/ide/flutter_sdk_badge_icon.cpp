/*
 * Paints a vector logo in one colour, with an optional badge on top. One static function derives
 * the whole geometry from the nominal size; the constructor uses it to fix the widget's size and
 * the paint uses it again to place the parts, so the two cannot disagree.
 */
#include "widgets/common/ide/flutter_sdk_badge_icon.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>

FlutterSdkBadgeIcon::Metrics FlutterSdkBadgeIcon::metrics(double size, bool showBadge)
{
    if (!showBadge)
        return {size, size, 0.0, 0.0, QRectF()};
    // For size 24 the badge is 12.48, the box 30.86, the overhang 2.25 and the circle 14.48. The
    // clamp holds the badge at 8 for sizes below about 15.4 and at 20 above about 38.5.
    const double badge = std::clamp(size * 0.52, 8.0, 20.0);
    const double box = size + badge * 0.55;
    const double overhang = badge * 0.18;
    // The circle holds the arrow with 1 px of padding all round.
    const double circle = badge + 2.0;
    return {box, size * 0.78, badge, overhang,
            QRectF(box + overhang - circle, box + overhang - circle, circle, circle)};
}

QPainterPath FlutterSdkBadgeIcon::logoPath(const QPointF& origin, double side)
{
    // Drawn on a 146.4 x 181.2 grid: an upper beam, a lower beam and the foot
    // that turns back under it.
    static const QList<QList<QPointF>> shapes = {
        {{27.9, 118.5}, {0.0, 90.6}, {90.6, 0.0}, {146.4, 0.0}},
        {{146.4, 83.6}, {90.6, 83.6}, {41.8, 132.4}, {69.7, 160.3}},
        {{69.7, 160.3}, {90.6, 181.2}, {146.4, 181.2}, {97.6, 132.4}},
    };
    constexpr double gridWidth = 146.4;
    constexpr double gridHeight = 181.2;
    // The height sets the scale; the mark is narrower than it is high, so the offset centres it
    // across the square.
    const double scale = side / gridHeight;
    const QPointF offset(origin.x() + (side - gridWidth * scale) / 2, origin.y());
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QList<QPointF>& shape : shapes) {
        QPolygonF polygon;
        for (const QPointF& point : shape)
            polygon << offset + point * scale;
        polygon << polygon.first();
        path.addPolygon(polygon);
    }
    return path;
}

FlutterSdkBadgeIcon::FlutterSdkBadgeIcon(double size, bool showBadge, PaletteColor color, QWidget* parent)
    : QWidget(parent), m_size(size), m_showBadge(showBadge), m_color(color)
{
    const Metrics m = metrics(size, showBadge);
    // Rounded up so that a fractional overhang still fits: size 24 with a badge needs 33.11 and
    // gets 34.
    const int side = qCeil(m.box + m.overhang);
    setFixedSize(side, side);
}

void FlutterSdkBadgeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metrics(m_size, m_showBadge);
    const double inset = (m.box - m.logo) / 2;
    painter.fillPath(logoPath(QPointF(inset, inset), m.logo), m_color.toQColor());
    if (!m_showBadge)
        return;
    const QRectF circle = m.badgeCircle;
    // The outline has the fill's colour, so it widens the disc by 0.75 px and covers more of the
    // logo around the arrow.
    painter.setPen(QPen(ThemeHelper::surface.toQColor(), 1.5));
    painter.setBrush(ThemeHelper::surface.toQColor());
    painter.drawEllipse(circle);
    MaterialIcons::paint(&painter, circle, QStringLiteral("download"), m.badge, m_color.toQColor());
}
