// A primary-button press made while the control key is held is a secondary (context) click.
#include "infra/macos_control_click/macos_control_click_helper.h"

#include <QInputDevice>
#include <QMouseEvent>

namespace MacosControlClickHelper {

bool isControlPressed(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::MetaModifier);
}

bool isControlClickEvent(const QMouseEvent& event)
{
    // On a release Qt leaves the released button out of buttons(), so button() is added back: a
    // left release gives NoButton | LeftButton and still passes the test below.
    const Qt::MouseButtons buttons = event.buttons() | event.button();
    return isControlPressed(event.modifiers()) && buttons.testFlag(Qt::LeftButton) && !buttons.testFlag(Qt::RightButton);
}

namespace {
PointerKind kindOf(const QMouseEvent& event)
{
    // A touchpad counts as Mouse, and the airbrush and puck are tablet tools, so they count as
    // Stylus; a device type not listed gives Unknown.
    switch (event.deviceType()) {
    case QInputDevice::DeviceType::Mouse:
    case QInputDevice::DeviceType::TouchPad:
        return PointerKind::Mouse;
    case QInputDevice::DeviceType::TouchScreen:
        return PointerKind::Touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return PointerKind::Stylus;
    default:
        return PointerKind::Unknown;
    }
}

TapDetails detailsOf(const QMouseEvent& event)
{
    // The values follow TapDetails' field order, global before local; both are QPointF, so
    // swapping them would still compile.
    return {event.globalPosition(), event.position(), kindOf(event)};
}
} // namespace

TapDetails tapDownDetails(const QMouseEvent& event)
{
    return detailsOf(event);
}

TapDetails tapUpDetails(const QMouseEvent& event)
{
    return detailsOf(event);
}

} // namespace MacosControlClickHelper
