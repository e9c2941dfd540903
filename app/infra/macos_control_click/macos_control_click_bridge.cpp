/*
 * Turns the control's mouse and state events into press, release and cancel calls on a child
 * tracker, and returns false for each so the control still handles them.
 */
#include "infra/macos_control_click/macos_control_click_bridge.h"

#include "infra/macos_control_click/macos_control_click_tracker.h"

#include <QEvent>
#include <QMouseEvent>

MacosControlClickBridge::MacosControlClickBridge(QObject* control)
    : QObject(control), m_control(control), m_tracker(new MacosControlClickTracker(this))
{
    control->installEventFilter(this);
}

MacosControlClickBridge::~MacosControlClickBridge()
{
    m_control->removeEventFilter(this);
}

bool MacosControlClickBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The cancel also drops the old click's pending suppression; onPointerDown() alone would
        // leave it set for an ordinary press, and that press's tap would be swallowed.
        if (m_tracker->isControlClickActive())
            m_tracker->onPointerCancel();
        m_tracker->onPointerDown(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        m_tracker->onPointerUp(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        m_tracker->onPointerCancel();
        break;
    default:
        break;
    }
    return false;
}
