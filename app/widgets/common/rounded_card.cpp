/*
 * Draws a filled rounded rectangle with its outline in one paint pass, and repaints when its
 * colours are replaced.
 */
#include "widgets/common/rounded_card.h"

#include <QPainter>
#include <QPen>

RoundedCard::RoundedCard(PaletteColor fill, PaletteColor border, double radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius)
{
}

void RoundedCard::setColors(PaletteColor fill, PaletteColor border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void RoundedCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border.toQColor(), 1));
    painter.setBrush(m_fill.toQColor());
    // The half-pixel inset keeps the whole pen inside the widget: a card 100 px wide is stroked
    // along 0.5 and 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}
