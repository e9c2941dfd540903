#include "macos_control_click_monitor.h"

#include "infra/macos_control_click/macos_control_click_helper.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

namespace {

Qt::MouseButtons remapped(Qt::MouseButtons buttons)
{
    if (buttons.testFlag(Qt::LeftButton)) {
        buttons.setFlag(Qt::LeftButton, false);
        buttons.setFlag(Qt::RightButton, true);
    }
    return buttons;
}

} // namespace

MacosControlClickMonitor::MacosControlClickMonitor(QObject* parent) : QObject(parent) {}

MacosControlClickMonitor::~MacosControlClickMonitor() = default;

MacosControlClickMonitor* MacosControlClickMonitor::install()
{
    static QPointer<MacosControlClickMonitor> installed;
    if (!installed && qApp) {
        installed = new MacosControlClickMonitor(qApp);
        qApp->installEventFilter(installed);
    }
    return installed;
}

bool MacosControlClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event == m_sent || !watched->isWindowType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (!MacosControlClickHelper::isControlClickEvent(*mouse)) {
            // A plain left press ends a control-click whose release never came
            // here, so this click's release stays a left release.
            m_remapping = false;
            return false;
        }
        m_remapping = true;
    } else if (!m_remapping) {
        return false;
    } else if (!mouse->buttons().testFlag(Qt::LeftButton) && type == QEvent::MouseMove) {
        // The release went elsewhere (a popup took the pointer): the press is over.
        m_remapping = false;
        return false;
    }

    Qt::MouseButton button = mouse->button();
    if (button == Qt::LeftButton)
        button = Qt::RightButton;
    QMouseEvent secondary(type, mouse->position(), mouse->scenePosition(), mouse->globalPosition(), button,
                          remapped(mouse->buttons()), mouse->modifiers() & ~Qt::MetaModifier, mouse->pointingDevice());
    secondary.setTimestamp(mouse->timestamp());
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        m_remapping = false;
    // A handler may run a nested event loop (a context menu); only this event
    // object is skipped by the filter meanwhile.
    QEvent* const previous = m_sent;
    m_sent = &secondary;
    QCoreApplication::sendEvent(watched, &secondary);
    m_sent = previous;
    return true;
}
