/*
 * Keeps a hidden-by-default dot in its button's top right corner by filtering the button's resize
 * events.
 */
#include "widgets/support/support_unread_toolbar_badge.h"

#include <QEvent>

SupportUnreadToolbarBadge::SupportUnreadToolbarBadge(QWidget* button) : SupportUnreadBadgeDot(diameter, std::nullopt, button)
{
    button->installEventFilter(this);
    // A 40 px wide button puts the dot at x = 40 - 4 - 7 = 29.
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
    return SupportUnreadBadgeDot::eventFilter(watched, event);
}
