/*
 * Measures silence with two timers that every noted event restarts together. Their callbacks ask
 * the owner whether the agent is busy before telling it anything. One flag limits the warning
 * until the next arming, the other ends the watchdog for good.
 */
#include "services/ai/turn/ai_cursor_stream_idle_watchdog.h"

#include "infra/clock/app_clock.h"

#include <algorithm>
#include <cmath>

// A limit of 60000 ms with fraction 0.5 warns after 30000 ms; 0.95 is clamped to 0.9 and warns
// after 54000 ms.
AiCursorStreamIdleWatchdog::AiCursorStreamIdleWatchdog(std::chrono::milliseconds idleLimit, Owner& owner,
                                                       double warningFraction)
    : m_idleLimit(idleLimit)
    , m_warningDelay(qint64(std::llround(double(idleLimit.count()) * std::clamp(warningFraction, 0.3, 0.9))))
    , m_owner(owner)
{
}

AiCursorStreamIdleWatchdog::~AiCursorStreamIdleWatchdog()
{
    // The timer callbacks capture this object.
    cancel();
}

void AiCursorStreamIdleWatchdog::noteEvent()
{
    if (m_fired)
        return;
    arm();
}

void AiCursorStreamIdleWatchdog::arm()
{
    // The timers are made once and restarted, never replaced: arming also
    // happens inside the idle timer's own callback.
    m_warned = false;
    cancel();
    AppClock& clock = AppClock::instance();
    // Rounding can make both delays equal for tiny limits, such as 1 ms; then no warning is
    // scheduled.
    if (m_warningDelay < m_idleLimit) {
        if (!m_warningTimer)
            m_warningTimer = clock.createTimer();
        m_warningTimer->start(m_warningDelay, false, [this] { fireWarn(); });
    }
    if (!m_idleTimer)
        m_idleTimer = clock.createTimer();
    m_idleTimer->start(m_idleLimit, false, [this] { fire(); });
}

void AiCursorStreamIdleWatchdog::cancel()
{
    if (m_warningTimer)
        m_warningTimer->stop();
    if (m_idleTimer)
        m_idleTimer->stop();
}

void AiCursorStreamIdleWatchdog::fire()
{
    if (m_fired)
        return;
    if (m_owner.agentBusy()) {
        arm();
        return;
    }
    // Set before the owner is told, so an event noted inside streamIdle cannot arm the timers
    // again.
    m_fired = true;
    cancel();
    m_owner.streamIdle();
}

void AiCursorStreamIdleWatchdog::fireWarn()
{
    if (m_fired || m_warned)
        return;
    if (m_owner.agentBusy())
        return;
    m_warned = true;
    m_owner.streamQuietWarning();
}
