#include "widgets/first_view/first_view_progress_panel.h"

#include "controller/first_view_controller/controller_first_view.h"
#include "utils/helper/clock/app_clock.h"
#include "utils/helper/theme_helper/theme_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr std::chrono::milliseconds frame{16};
constexpr double indeterminateStep = 0.012; // of the track per frame
constexpr double indeterminateSegment = 0.3;

} // namespace

FirstViewProgressBar::FirstViewProgressBar(QWidget* parent) : QWidget(parent), m_color(ThemeHelper::primary)
{
    setFixedHeight(barHeight);
}

FirstViewProgressBar::~FirstViewProgressBar() = default;

void FirstViewProgressBar::setState(double value, const QColor& color)
{
    m_value = std::clamp(value, 0.0, 1.0);
    m_color = color;
    syncAnimation();
    update();
}

void FirstViewProgressBar::syncAnimation()
{
    const bool animate = isVisible() && isIndeterminate();
    if (!animate) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    if (m_timer && m_timer->isActive())
        return;
    m_timer = AppClock::instance().createTimer();
    m_timer->start(frame, true, [this] {
        m_phase = std::fmod(m_phase + indeterminateStep, 1.0 + indeterminateSegment);
        update();
    });
}

void FirstViewProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

void FirstViewProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        m_timer->stop();
}

void FirstViewProgressBar::paintEvent(QPaintEvent*)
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
        const double start = (m_phase - indeterminateSegment) * track.width();
        fill = QRectF(start, 0, indeterminateSegment * track.width(), track.height()).intersected(track);
    } else {
        fill.setWidth(track.width() * m_value);
    }
    if (fill.width() <= 0)
        return;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.setBrush(m_color);
    painter.drawRoundedRect(fill, radius, radius);
}

FirstViewProgressPanel::FirstViewProgressPanel(ControllerFirstView& controller, QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_status(new QLabel(this)),
      m_percent(new QLabel(this)),
      m_bar(new FirstViewProgressBar(this))
{
    m_status->setObjectName(QStringLiteral("progressStatus"));
    m_percent->setObjectName(QStringLiteral("progressPercent"));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", so the figure does not jump while it counts.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 12);
    m_percent->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 13px; font-weight: 600;")
                                 .arg(ThemeHelper::text.css()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(m_status, 1);
    row->addWidget(m_percent);
    column->addLayout(row);
    column->addWidget(m_bar);

    connect(&m_controller, &ControllerFirstView::changed, this, &FirstViewProgressPanel::refresh);
    refresh();
}

QString FirstViewProgressPanel::statusText(double loadingValue, bool isSlowConnection)
{
    if (isSlowConnection)
        return QStringLiteral("Slow connection…");
    if (loadingValue <= 0.0)
        return QStringLiteral("Starting up");
    if (loadingValue < 0.55)
        return QStringLiteral("Checking connectivity…");
    if (loadingValue < 0.85)
        return QStringLiteral("Loading configuration…");
    if (loadingValue < 1.0)
        return QStringLiteral("Restoring session…");
    return QStringLiteral("Ready");
}

QString FirstViewProgressPanel::percentText(double loadingValue)
{
    const double percent = std::clamp(loadingValue * 100.0, 0.0, 100.0);
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

QString FirstViewProgressPanel::shownStatus() const
{
    return m_status->text();
}

QString FirstViewProgressPanel::shownPercent() const
{
    return m_percent->text();
}

void FirstViewProgressPanel::refresh()
{
    const double value = m_controller.loadingValue();
    const bool slow = m_controller.isSlowConnection();
    m_status->setText(statusText(value, slow));
    m_status->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 13px; font-weight: 500;")
                                .arg((slow ? ThemeHelper::primary : ThemeHelper::textSecondary).css()));
    m_percent->setText(percentText(value));
    m_bar->setState(value, m_controller.calculateProgressBarColor());
}
