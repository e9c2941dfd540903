/*
 * Paints a filled circle in a fixed square widget, outlined when a rim colour was given.
 */
#include "widgets/support/support_unread_badge_dot.h"

#include "infra/theme_helper/theme_helper.h"

#include <QPainter>

SupportUnreadBadgeDot::SupportUnreadBadgeDot(int size, std::optional<PaletteColor> rim, QWidget* parent)
    : QWidget(parent), m_rim(rim)
{
    setObjectName(QStringLiteral("SupportUnreadBadgeDot"));
    setFixedSize(size, size);
    // Clicks pass through to whatever lies under the dot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SupportUnreadBadgeDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_rim) {
        painter.setPen(QPen(m_rim->toQColor(), 1));
        painter.setBrush(ThemeHelper::primary.toQColor());
        // The inset of half the pen width keeps the rim from being cut off at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::primary.toQColor());
    painter.drawEllipse(rect());
}
