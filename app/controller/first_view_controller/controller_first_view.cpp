/*
 * Holds the progress, the slow-connection notice and the end of the intro for the start view, and
 * signals after each change. Starting the view resets all of it and then counts timer ticks until
 * the notice is due.
 */
#include "controller/first_view_controller/controller_first_view.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/palette_color.h"

#include <algorithm>
#include <cmath>

ControllerFirstView::ControllerFirstView() = default;

ControllerFirstView::~ControllerFirstView() = default;

bool ControllerFirstView::isSlowTimerActive() const
{
    return m_timer && m_timer->isActive();
}

void ControllerFirstView::setLoadingValue(double value)
{
    // NaN is caught first, since its comparisons are all false and clamp would hand it back. 1.4
    // becomes 1.0, NaN becomes 0.0.
    m_loadingValue = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    Q_EMIT changed();
}

void ControllerFirstView::initFirstView()
{
    // Stops a timer left from an earlier start before it is replaced, and clears the old notice.
    clean();
    m_ticks = 0;
    m_timer = AppClock::instance().createTimer();
    m_timer->start(slowTick, true, [this] {
        // Ticks 1 to 59 return here; the 60th stops the timer and raises the notice, so it is
        // raised once per start.
        if (++m_ticks < slowConnectionTicks)
            return;
        m_timer->stop();
        m_isSlowConnection = true;
        Q_EMIT changed();
    });
}

void ControllerFirstView::clean()
{
    if (m_timer)
        m_timer->stop();
    m_loadingValue = 0.0;
    m_isSlowConnection = false;
    m_isVideoFinished = false;
    Q_EMIT changed();
}

void ControllerFirstView::onVideoFinished()
{
    m_isVideoFinished = true;
    Q_EMIT changed();
}

QColor ControllerFirstView::calculateProgressBarColor() const
{
    return PaletteColor(progressStartColor).lerpTo(PaletteColor(progressEndColor), m_loadingValue);
}
