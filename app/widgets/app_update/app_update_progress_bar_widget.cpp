#include "widgets/app_update/app_update_progress_bar_widget.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

AppUpdateProgressBarWidget::AppUpdateProgressBarWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(6);
}

void AppUpdateProgressBarWidget::setState(double progress, AppUpdatePhase phase)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    m_phase = phase;
    update();
}

void AppUpdateProgressBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(ThemeHelper::panel));
    painter.drawRoundedRect(track, radius, radius);
    QRectF fill = track;
    fill.setWidth(track.width() * m_progress);
    painter.setBrush(QColor(ThemeHelper::primary));
    painter.drawRoundedRect(fill, radius, radius);
}
