/*
 * Draws a three-quarter arc and turns it with a repeating timer that is created on show and
 * stopped on hide; each tick advances the shared angle and requests a repaint.
 */
#include "widgets/loading/orvane_spinner.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/theme_helper.h"

#include <QPainter>

namespace {
constexpr std::chrono::milliseconds spinnerFrame{16};
// A full turn takes 60 ticks, which is 960 ms at 16 ms each.
constexpr int degreesPerFrame = 6;
} // namespace

OrvaneSpinner::OrvaneSpinner(int size, QWidget* parent) : QWidget(parent), m_color(ThemeHelper::primary)
{
    setDiameter(size);
}

// Defined here because the header only forward-declares AppTimer, and unique_ptr needs the
// complete type to delete it.
OrvaneSpinner::~OrvaneSpinner() = default;

void OrvaneSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void OrvaneSpinner::setDiameter(int size)
{
    setFixedSize(size, size);
}

void OrvaneSpinner::setStroke(double stroke, double inset)
{
    m_stroke = stroke;
    m_inset = inset;
    update();
}

void OrvaneSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // By default a 48 px spinner gets a 4 px stroke, and anything under 24 px gets 2.
    const double stroke = m_stroke.value_or(std::max(2.0, width() / 12.0));
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const double edge = m_stroke ? m_inset + stroke / 2 : stroke;
    const QRectF box = QRectF(rect()).adjusted(edge, edge, -edge, -edge);
    // Qt counts in sixteenths of a degree, counter-clockwise, so the negated angle turns the arc
    // clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void OrvaneSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A fresh timer each time: the clock may have been replaced meanwhile.
    m_timer = AppClock::instance().createTimer();
    m_timer->start(spinnerFrame, true, [this] {
        m_angle = (m_angle + degreesPerFrame) % 360;
        update();
    });
}

void OrvaneSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        m_timer->stop();
}
