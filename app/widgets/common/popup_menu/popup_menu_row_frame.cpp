#include "widgets/common/popup_menu/popup_menu_row_frame.h"

#include <QEnterEvent>
#include <QMouseEvent>

OrvanePopupMenuRowFrame::OrvanePopupMenuRowFrame(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QRect OrvanePopupMenuRowFrame::inkRect() const
{
    const QRect inner = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    return inner.adjusted(0, 0, -trailingWidth(), 0);
}

void OrvanePopupMenuRowFrame::refreshCursor()
{
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void OrvanePopupMenuRowFrame::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void OrvanePopupMenuRowFrame::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void OrvanePopupMenuRowFrame::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && isInteractive() && inkRect().contains(event->position().toPoint()))
        setPressed(true);
}

void OrvanePopupMenuRowFrame::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tapped = m_pressed && event->button() == Qt::LeftButton
                        && inkRect().contains(event->position().toPoint());
    setPressed(false);
    if (tapped && isInteractive())
        tap();
}

void OrvanePopupMenuRowFrame::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}
