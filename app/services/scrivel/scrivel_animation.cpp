/*
 * Derives a value between 0 and 1 from a start value, a start time and the duration, so a late or
 * skipped tick delays a repaint but does not distort the motion. Starting or moving a run sets the
 * start value and time anew; the timer announces ticks and notices the end of a forward run.
 */
#include "services/scrivel/scrivel_animation.h"

#include "infra/clock/app_clock.h"

#include <QPointF>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

// The duration is at least 1 ms because value() divides by it.
ScrivelAnimation::ScrivelAnimation(int durationMs, QObject* parent)
    : QObject(parent)
    , m_durationMs(std::max(1, durationMs))
    , m_timer(AppClock::instance().createTimer())
{
}

ScrivelAnimation::~ScrivelAnimation() = default;

QEasingCurve ScrivelAnimation::ease() { return cubic(0.25, 0.1, 0.25, 1.0); }
QEasingCurve ScrivelAnimation::easeIn() { return cubic(0.42, 0.0, 1.0, 1.0); }
QEasingCurve ScrivelAnimation::easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
QEasingCurve ScrivelAnimation::easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }

double ScrivelAnimation::value() const
{
    if (!m_running)
        return m_stoppedValue;
    // With a duration of 200 ms, 50 ms after a start at 0.5 the elapsed share is 0.25 and a
    // forward run stands at 0.75.
    const double elapsed = double(AppClock::instance().monotonicMs() - m_startMs) / m_durationMs;
    if (!m_repeat)
        return std::min(1.0, m_startValue + elapsed);
    // Forth and back: a triangle wave with a period of two durations.
    const double phase = std::fmod(m_startValue + elapsed, 2.0);
    // A phase of 1.5 is halfway back and gives 0.5.
    return phase <= 1.0 ? phase : 2.0 - phase;
}

void ScrivelAnimation::forward(double from)
{
    m_repeat = false;
    m_startValue = std::clamp(from, 0.0, 1.0);
    m_startMs = AppClock::instance().monotonicMs();
    m_running = true;
    startTicking();
}

void ScrivelAnimation::repeatReverse()
{
    // The value is read before the mode and start time change, since value() computes from both.
    const double from = value();
    m_repeat = true;
    m_startValue = from;
    m_startMs = AppClock::instance().monotonicMs();
    m_running = true;
    startTicking();
}

void ScrivelAnimation::stop()
{
    // This must precede clearing m_running; afterwards value() would return the old stopped value.
    m_stoppedValue = value();
    m_running = false;
    m_timer->stop();
}

void ScrivelAnimation::setValue(double value)
{
    const bool repeat = m_running && m_repeat;
    m_stoppedValue = std::clamp(value, 0.0, 1.0);
    if (m_running) {
        m_startValue = m_stoppedValue;
        m_startMs = AppClock::instance().monotonicMs();
        // A forward run moved to its end stops here, without calling onCompleted.
        if (!repeat && m_stoppedValue >= 1.0)
            stop();
    }
    Q_EMIT ticked();
}

void ScrivelAnimation::startTicking()
{
    m_timer->start(std::chrono::milliseconds(tickMs), true, [this] { tick(); });
}

void ScrivelAnimation::tick()
{
    if (!m_running)
        return;
    if (!m_repeat && value() >= 1.0) {
        // The final state is in place before the signal and the callback, so either may start a
        // new run.
        m_stoppedValue = 1.0;
        m_running = false;
        m_timer->stop();
        Q_EMIT ticked();
        if (onCompleted) {
            // Calling a copy lets the callback assign a new onCompleted while it is still running.
            auto done = onCompleted;
            done();
        }
        return;
    }
    Q_EMIT ticked();
}
