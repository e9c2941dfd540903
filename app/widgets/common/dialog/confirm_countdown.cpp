/*
 * Counts whole seconds down on a timer and reports each new value to a callback.
 */
#include "widgets/common/dialog/confirm_countdown.h"

#include "infra/clock/app_clock.h"

#include <chrono>

ConfirmCountdown::ConfirmCountdown(std::function<void(int secondsLeft)> onTick, int seconds)
    : m_secondsLeft(seconds), m_onTick(std::move(onTick))
{
    // A start value of 0 or less is done at once: no timer is created and onTick is never called.
    if (m_secondsLeft <= 0)
        return;
    m_timer = AppClock::instance().createTimer();
    m_timer->start(std::chrono::seconds(1), true, [this] { tick(); });
}

ConfirmCountdown::~ConfirmCountdown()
{
    if (m_timer)
        m_timer->stop();
}

bool ConfirmCountdown::isTicking() const
{
    return m_timer && m_timer->isActive();
}

void ConfirmCountdown::tick()
{
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    // Stopped before the callback, so isTicking() is already false when onTick hears 0.
    if (m_secondsLeft <= 0)
        m_timer->stop();
    if (m_onTick)
        m_onTick(m_secondsLeft);
}
