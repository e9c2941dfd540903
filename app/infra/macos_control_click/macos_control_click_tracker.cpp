/*
 * Keeps two flags per press, because the click ends at the release while its suppression must
 * outlive the release to catch the primary tap that follows. A press sets both and the release
 * clears the first. The second goes with the tap, a cancel or a zero timer, whichever comes first.
 */
#include "infra/macos_control_click/macos_control_click_tracker.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

MacosControlClickTracker::MacosControlClickTracker(QObject* parent) : QObject(parent) {}

bool MacosControlClickTracker::onPointerDown(const QMouseEvent& event)
{
    if (!MacosControlClickHelper::isControlClickEvent(event)) {
        m_controlClickActive = false;
        return false;
    }
    m_controlClickActive = true;
    m_suppressNextPrimaryTap = true;
    if (m_secondaryTapDown)
        m_secondaryTapDown(MacosControlClickHelper::tapDownDetails(event));
    return true;
}

bool MacosControlClickTracker::onPointerUp(const QMouseEvent& event)
{
    if (!m_controlClickActive)
        return false;
    // Cleared before the callback runs: if the callback opens a menu and the window is
    // deactivated, onPointerCancel() then returns early and the suppression stays set for the
    // coming tap.
    m_controlClickActive = false;
    if (m_secondaryTapUp)
        m_secondaryTapUp(MacosControlClickHelper::tapUpDetails(event));
    // After the release has been dispatched, including the tap it may fire.
    QTimer::singleShot(0, this, &MacosControlClickTracker::clearPrimarySuppressIfUnused);
    return true;
}

void MacosControlClickTracker::onPointerCancel()
{
    if (!m_controlClickActive)
        return;
    m_controlClickActive = false;
    m_suppressNextPrimaryTap = false;
}

bool MacosControlClickTracker::consumePrimaryTap()
{
    if (!m_suppressNextPrimaryTap)
        return false;
    m_suppressNextPrimaryTap = false;
    return true;
}

std::function<void()> MacosControlClickTracker::wrapTap(std::function<void()> tap)
{
    if (!tap)
        return {};
    // The QPointer lets the returned function outlive the tracker; once the tracker is gone, the
    // tap runs unsuppressed.
    return [self = QPointer<MacosControlClickTracker>(this), tap = std::move(tap)] {
        if (self && self->consumePrimaryTap())
            return;
        tap();
    };
}

void MacosControlClickTracker::clearPrimarySuppressIfUnused()
{
    m_suppressNextPrimaryTap = false;
}
