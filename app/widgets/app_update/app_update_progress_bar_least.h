#pragma once
// The update screen's progress bar. Stand-in until the self-update is
// built: the kit's pill bar, 6 px high, filled to the progress.

#include "controller/app_update_controller/controller_app_update_least.h"
#include "widgets/common/orvane_pill_progress_bar.h"

class AppUpdateProgressBarWidget : public OrvanePillProgressBar {
    Q_OBJECT
public:
    explicit AppUpdateProgressBarWidget(QWidget* parent = nullptr);

    void setState(double progress, AppUpdatePhase phase);

private:
    AppUpdatePhase m_phase = AppUpdatePhase::updateRequired;
};
