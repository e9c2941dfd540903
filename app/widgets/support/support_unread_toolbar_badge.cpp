#include "widgets/support/support_unread_toolbar_badge.h"

#include "infra/theme_helper/theme_helper.h"

#include <QEvent>
#include <QPainter>

SupportUnreadToolbarBadge::SupportUnreadToolbarBadge(QWidget* button) : QWidget(button)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    button->installEventFilter(this);
    move(button->width() - inset - diameter, inset);
    hide();
}

void SupportUnreadToolbarBadge::setShown(bool shown)
{
    setVisible(shown);
}

bool SupportUnreadToolbarBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        move(parentWidget()->width() - inset - diameter, inset);
    return QWidget::eventFilter(watched, event);
}

void SupportUnreadToolbarBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::primary.toQColor());
    painter.drawEllipse(rect());
}
