/*
 * Draws a horizontal bar that barRect() places from the current width, leaving the margins
 * unpainted.
 */
#include "widgets/common/ide/ide_rounded_divider.h"

#include <QPainter>
#include <QtMath>

IdeRoundedDivider::IdeRoundedDivider(PaletteColor color, double thickness, double inset, QWidget* parent)
    : QWidget(parent), m_color(color), m_thickness(thickness), m_inset(inset)
{
    // Rounded up so that a fractional thickness keeps its full margins: 2.5 plus 8 gives 11 px.
    setFixedHeight(qCeil(thickness + 2 * verticalMargin));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF IdeRoundedDivider::barRect() const
{
    // The width stops at 0 when the widget is narrower than both insets together.
    return QRectF(m_inset, verticalMargin, qMax(0.0, width() - 2 * m_inset), m_thickness);
}

void IdeRoundedDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.toQColor());
    const QRectF bar = barRect();
    // A radius of 999 rounds the ends fully; Qt caps it at half the height.
    const double radius = bar.height() / 2;
    painter.drawRoundedRect(bar, radius, radius);
}
