/*
 * Turns mouse events into tap callbacks by pairing each accepted press with its release. The press
 * handlers record what went down in flags; the release handler reads and clears those flags and
 * runs a callback only if the pointer is still inside the region. Setting a secondary callback
 * also creates a bridge, whose tracker can report a secondary tap and claim the primary tap of the
 * same press. Hiding, disabling or losing the active window clears the flags, so a release that
 * comes later runs nothing.
 */
#include "widgets/common/interactive/orvane_tap_region.h"

#include "infra/macos_control_click/macos_control_click_bridge.h"
#include "infra/macos_control_click/macos_control_click_tracker.h"
#include "widgets/common/orvane_tap.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>

OrvaneTapRegion::OrvaneTapRegion(QWidget* child, QWidget* parent) : OrvaneHoverRegion(child, parent) {}

MacosControlClickTracker* OrvaneTapRegion::controlClickTracker() const
{
    return m_bridge ? m_bridge->tracker() : nullptr;
}

void OrvaneTapRegion::setOnTap(TapCallback callback)
{
    m_onTap = std::move(callback);
    // Tests the stored callback, because the parameter has been moved from by now.
    setClickable(bool(m_onTap));
}

void OrvaneTapRegion::setOnDoubleTap(TapCallback callback)
{
    m_onDoubleTap = std::move(callback);
}

void OrvaneTapRegion::setOnSecondaryTapDown(SecondaryTapCallback callback)
{
    m_onSecondaryTapDown = std::move(callback);
    syncTracker();
}

void OrvaneTapRegion::setOnSecondaryTapUp(SecondaryTapCallback callback)
{
    m_onSecondaryTapUp = std::move(callback);
    syncTracker();
}

void OrvaneTapRegion::setControlClickReportsTapDown(bool reports)
{
    m_controlClickReportsTapDown = reports;
    syncTracker();
}

// Safe to repeat: it keeps an existing bridge and just sets the tracker's two callbacks again. The
// setters call it after storing their value, since hasSecondary() reads the fields.
void OrvaneTapRegion::syncTracker()
{
    if (!hasSecondary()) {
        delete m_bridge;
        // Must be null after the delete: controlClickTracker() and wantsPrimaryPress() both test
        // this pointer.
        m_bridge = nullptr;
        return;
    }
    if (!m_bridge)
        m_bridge = new MacosControlClickBridge(this);
    // The tracker calls through the region, so later changes of the callbacks apply.
    QPointer<OrvaneTapRegion> self(this);
    MacosControlClickTracker* tracker = m_bridge->tracker();
    tracker->setSecondaryTapDown([self](const TapDetails& details) {
        if (self && self->m_controlClickReportsTapDown && self->m_onSecondaryTapDown)
            self->m_onSecondaryTapDown(details);
    });
    tracker->setSecondaryTapUp([self](const TapDetails& details) {
        if (self && self->m_onSecondaryTapUp)
            self->m_onSecondaryTapUp(details);
    });
}

// The bridge counts as a reason to take the left button even without a primary tap, since a
// control-click is a left press. If ignored, the press would go on to the parent widget.
bool OrvaneTapRegion::wantsPrimaryPress() const
{
    return hasTap() || hasDoubleTap() || m_bridge;
}

void OrvaneTapRegion::pressedChanged(bool) {}

void OrvaneTapRegion::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    // Stored before the hook runs, so an override of pressedChanged() that asks isPressed() gets
    // the new state.
    m_pressed = pressed;
    pressedChanged(pressed);
}

// Drops a press without running a tap callback. With the flags cleared, a late release matches
// neither branch of mouseReleaseEvent() and is ignored.
void OrvaneTapRegion::cancelPress()
{
    m_doubleTapPress = false;
    m_secondaryPressed = false;
    setPressed(false);
}

void OrvaneTapRegion::mousePressEvent(QMouseEvent* event)
{
    // A press while the previous one never saw its release: that one was taken
    // away (a popup grabbed the pointer). The bridge has told the tracker.
    if (m_pressed || m_secondaryPressed)
        cancelPress();

    if (event->button() == Qt::LeftButton && wantsPrimaryPress()) {
        event->accept();
        setPressed(true);
        return;
    }
    if (event->button() == Qt::RightButton && hasSecondary()) {
        event->accept();
        // Set before the callback runs. If the callback hides the region, cancelPress() clears the
        // flag, and setting it afterwards would bring the cancelled press back.
        m_secondaryPressed = true;
        if (m_onSecondaryTapDown)
            m_onSecondaryTapDown(MacosControlClickHelper::tapDownDetails(*event));
        return;
    }
    event->ignore();
}

// Qt sends this in place of the second press, so the order is press, release, double click,
// release. The first release has already run the single tap; the second runs the double tap.
// Without a double-tap callback, or with a control-click, it counts as an ordinary press.
void OrvaneTapRegion::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasDoubleTap() && !MacosControlClickHelper::isControlClickEvent(*event)) {
        event->accept();
        m_doubleTapPress = true;
        setPressed(true);
        return;
    }
    mousePressEvent(event);
}

void OrvaneTapRegion::mouseReleaseEvent(QMouseEvent* event)
{
    // Guards against pressedChanged(), called through setPressed() below, deleting the region.
    const QPointer<OrvaneTapRegion> self(this);
    const bool inside = rect().contains(event->position().toPoint());

    if (event->button() == Qt::LeftButton && m_pressed) {
        event->accept();
        // Kept in a local because the flag is cleared before the callback runs, which leaves the
        // region ready for a new press.
        const bool doubleTap = m_doubleTapPress;
        m_doubleTapPress = false;
        setPressed(false);
        if (!self || !inside)
            return;
        // Copies run: a callback may replace or clear its own region's callback.
        if (doubleTap) {
            OrvaneTap::run(m_onDoubleTap);
            return;
        }
        // Asked only for a single tap released inside. When the tracker claims it, the press was
        // already handled as a control-click and the primary callback must not run too.
        if (MacosControlClickTracker* tracker = controlClickTracker(); tracker && tracker->consumePrimaryTap())
            return;
        OrvaneTap::run(m_onTap);
        return;
    }
    if (event->button() == Qt::RightButton && m_secondaryPressed) {
        event->accept();
        m_secondaryPressed = false;
        if (inside && m_onSecondaryTapUp)
            m_onSecondaryTapUp(MacosControlClickHelper::tapUpDetails(*event));
        return;
    }
    event->ignore();
}

void OrvaneTapRegion::contextMenuEvent(QContextMenuEvent* event)
{
    // The secondary callbacks are this region's context action; an ancestor's
    // menu must not open as well.
    if (hasSecondary())
        event->accept();
    else
        event->ignore();
}

void OrvaneTapRegion::hideEvent(QHideEvent* event)
{
    OrvaneHoverRegion::hideEvent(event);
    cancelPress();
}

void OrvaneTapRegion::changeEvent(QEvent* event)
{
    OrvaneHoverRegion::changeEvent(event);
    // Both events also arrive when the region is enabled or its window becomes active, so the
    // present state is checked and only a loss cancels the press.
    if ((event->type() == QEvent::EnabledChange && !isEnabled())
        || (event->type() == QEvent::ActivationChange && !isActiveWindow()))
        cancelPress();
}
