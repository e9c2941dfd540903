/*
 * Draws a small window outline with a filled bar at its left or right, and wraps it in a header
 * button. geometry() derives the measures from the size and paintEvent() draws them. The button
 * takes the icon as its content, which keeps the base class from painting a named icon.
 */
#include "widgets/common/ide/ide_sidebar_toggle.h"

#include "infra/theme_helper/theme_helper.h"

#include <QPainter>

IdeSidebarToggleIcon::Geometry IdeSidebarToggleIcon::geometry(IdeSidebarToggleSide side, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    const double a = 0.12 * w;
    const double d = 0.18 * w;
    const double panelTop = a + 0.14 * h;
    const double panelBottom = h - a - 0.14 * h;
    // The right bar mirrors the left: at 14 by 14 the left one spans x 2.52 to 5.04 and the right
    // one 8.96 to 11.48.
    const double panelLeft = side == IdeSidebarToggleSide::Left ? a + 0.06 * w : w - (a + 0.06 * w) - d;
    return {QRectF(QPointF(a, a), QPointF(w - a, h - a)), 0.09 * w, 0.14 * w,
            QRectF(panelLeft, panelTop, d, panelBottom - panelTop), d * 0.25};
}

IdeSidebarToggleIcon::IdeSidebarToggleIcon(IdeSidebarToggleSide side, double size, QWidget* parent)
    : QWidget(parent), m_side(side)
{
    setFixedSize(qRound(size), qRound(size));
    // Lets clicks through to the button the icon lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IdeSidebarToggleIcon::setSide(IdeSidebarToggleSide side)
{
    if (side == m_side)
        return;
    m_side = side;
    update();
}

void IdeSidebarToggleIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(m_side, QSizeF(size()));
    const QColor color = ThemeHelper::textMuted.toQColor();
    painter.setPen(QPen(color, g.strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.window, g.windowRadius, g.windowRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(g.panel, g.panelRadius, g.panelRadius);
}

IdeSidebarToggleButton::IdeSidebarToggleButton(IdeSidebarToggleSide side, const QString& tooltip,
                                               std::function<void()> onPressed, QWidget* parent)
    : IdePanelHeaderIconButton(tooltip, QString(), std::move(onPressed), parent),
      m_icon(new IdeSidebarToggleIcon(side, 14.0))
{
    setIconScale(1.0);
    // The icon is made without a parent; the button takes ownership of it here.
    setContent(m_icon);
}
