/*
 * Paints a rounded track and, clipped to it, either a fill in proportion to the progress or a
 * sliding segment. A change of progress, mode or visibility starts or stops the timer, whose
 * callback moves m_phase on and asks for a repaint. paintEvent() only reads that state, so extra
 * repaints do not speed the segment up.
 */
#include "widgets/common/orvane_pill_progress_bar.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/theme_helper.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr std::chrono::milliseconds frame{16};
// The phase wraps at 1.3, so one pass takes about 108 frames, roughly 1.7 s.
constexpr double indeterminateStep = 0.012; // of the track per frame
constexpr double indeterminateSegment = 0.3;
} // namespace

OrvanePillProgressBar::OrvanePillProgressBar(int height, QWidget* parent)
    : QWidget(parent), m_fillColor(ThemeHelper::primary)
{
    setFixedHeight(height);
}

OrvanePillProgressBar::~OrvanePillProgressBar() = default;

void OrvanePillProgressBar::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    syncAnimation();
    update();
}

void OrvanePillProgressBar::setFillColor(const QColor& color)
{
    m_fillColor = color;
    update();
}

void OrvanePillProgressBar::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    syncAnimation();
    update();
}

void OrvanePillProgressBar::syncAnimation()
{
    const bool animate = isVisible() && isIndeterminate();
    if (!animate) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    // A running timer is left alone, so repeated calls do not disturb the movement. m_phase
    // outlives a stop, and a restart goes on from there.
    if (m_timer && m_timer->isActive())
        return;
    m_timer = AppClock::instance().createTimer();
    m_timer->start(frame, true, [this] {
        m_phase = std::fmod(m_phase + indeterminateStep, 1.0 + indeterminateSegment);
        update();
    });
}

void OrvanePillProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

void OrvanePillProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        m_timer->stop();
}

void OrvanePillProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(ThemeHelper::panel));
    painter.drawRoundedRect(track, radius, radius);

    QRectF fill = track;
    if (isIndeterminate()) {
        // On a 200 px track phase 0 puts the segment at -60..0 (nothing to draw), phase 0.15 at
        // -30..30, cut to 0..30, and phase 1.2 at 180..240, cut to 180..200.
        const double start = (m_phase - indeterminateSegment) * track.width();
        fill = QRectF(start, 0, indeterminateSegment * track.width(), track.height()).intersected(track);
    } else {
        fill.setWidth(track.width() * m_progress);
    }
    if (fill.width() <= 0)
        return;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.setBrush(m_fillColor);
    painter.drawRoundedRect(fill, radius, radius);
}
