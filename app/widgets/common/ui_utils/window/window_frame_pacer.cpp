/*
 * Holds back a window's update requests so that composed frames normally lie at least one refresh
 * period apart. The event filter either lets a request through and stamps the clock, or swallows
 * it and leaves a single-shot timer running; when the timer fires, release posts a new request
 * that meets the same filter. composeNextAtOnce waives the wait for one request through a flag,
 * which the filter clears as it lets that frame out.
 */
#include "widgets/common/ui_utils/window/window_frame_pacer.h"

#include "infra/window/refresh_rate_animation_driver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

WindowFramePacer::WindowFramePacer(QWidget* window, std::function<qreal()> screenHertz)
    : QObject(window), m_window(window), m_screenHertz(std::move(screenHertz))
{
    if (!m_screenHertz)
        m_screenHertz = [window] {
            const QScreen* screen = window->screen();
            return screen ? screen->refreshRate() : 0.0;
        };
    m_clock.start();
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, &WindowFramePacer::release);
    window->installEventFilter(this);
}

void WindowFramePacer::install(QWidget* window)
{
    if (window && !window->findChild<WindowFramePacer*>(QString(), Qt::FindDirectChildrenOnly))
        new WindowFramePacer(window);
}

void WindowFramePacer::composeNextAtOnce(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (auto* pacer = window ? window->findChild<WindowFramePacer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
        pacer->m_nextAtOnce = true;
        // A frame held back until the slot goes now, with the page in it.
        if (pacer->m_held.isActive()) {
            pacer->m_held.stop();
            pacer->release();
        }
    }
}

bool WindowFramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 period = RefreshRateAnimationDriver::periodNs(m_screenHertz());
    if (m_nextAtOnce || m_lastFrameNs < 0 || now - m_lastFrameNs >= period) {
        m_nextAtOnce = false;
        m_held.stop();
        m_lastFrameNs = now;
        return false; // composed now
    }
    // Too soon: the window still counts its request as sent, so every update
    // until the slot joins the one frame composed then.
    if (!m_held.isActive())
        m_held.start(int((m_lastFrameNs + period - now + 999'999) / 1'000'000));
    // The wait is rounded up to whole milliseconds so that the new request does not come early:
    // with a period of 16,666,667 ns and 5,000,000 ns gone, 11,666,667 ns remain and the timer
    // runs 12 ms.
    return true;
}

void WindowFramePacer::release()
{
    // At low priority the events already queued run first, so their updates still join this frame.
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
