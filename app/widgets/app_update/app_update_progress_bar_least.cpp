/*
 * Adds setState() to the pill bar: the phase is only stored, and the progress alone decides the
 * fill.
 */
#include "widgets/app_update/app_update_progress_bar_least.h"

AppUpdateProgressBarWidget::AppUpdateProgressBarWidget(QWidget* parent) : OrvanePillProgressBar(6, parent) {}

void AppUpdateProgressBarWidget::setState(double progress, AppUpdatePhase phase)
{
    m_phase = phase;
    setProgress(progress);
}
