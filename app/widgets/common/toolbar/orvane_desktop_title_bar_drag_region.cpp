/*
 * Turns mouse gestures on a widget into window moves and maximising. A left press only arms
 * m_pressed; the first move with the button still held disarms it and hands the drag to the window
 * manager. A release or a double-click disarms it too, so one press starts at most one drag.
 */
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"

#include "widgets/common/ui_utils/window/window_manager.h"

#include <QMouseEvent>
#include <QVBoxLayout>

OrvaneDesktopTitleBarDragRegion::OrvaneDesktopTitleBarDragRegion(QWidget* child, bool expand, QWidget* parent,
                                                                 WindowManager* manager)
    : QWidget(parent), m_expand(expand), m_manager(manager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Only the horizontal policy changes; the vertical one is kept.
    if (expand)
        setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
}

WindowManager* OrvaneDesktopTitleBarDragRegion::manager() const
{
    // Looked up at each use instead of being stored at construction. The result may be null, so
    // callers test it.
    return m_manager ? m_manager : WindowManager::instance();
}

void OrvaneDesktopTitleBarDragRegion::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    // Dragging does not begin yet, so that a plain click or a double-click can still follow.
    m_pressed = true;
    event->accept();
}

void OrvaneDesktopTitleBarDragRegion::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no single button, so the held ones are read from buttons().
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The window system moves the window from here on.
    m_pressed = false;
    if (WindowManager* wm = manager())
        wm->startDragging();
    event->accept();
}

void OrvaneDesktopTitleBarDragRegion::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void OrvaneDesktopTitleBarDragRegion::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt sends the double-click in place of the second press. With the flag clear, moving while
    // that click is held starts no drag.
    m_pressed = false;
    if (WindowManager* wm = manager()) {
        if (wm->isMaximized())
            wm->unmaximize();
        else
            wm->maximize();
    }
    event->accept();
}

OrvaneMacTrafficLightTitleStrip::OrvaneMacTrafficLightTitleStrip(QWidget* parent, WindowManager* manager)
    : OrvaneDesktopTitleBarDragRegion(nullptr, true, parent, manager)
{
    setFixedHeight(stripHeight);
}
