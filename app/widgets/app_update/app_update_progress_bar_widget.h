#pragma once
// The update screen's progress bar. Stand-in until the desktop releases issue
// lands: a plain bar filled to the progress.

#include "controller/app_update_controller/controller_app_update.h"

#include <QWidget>

class AppUpdateProgressBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateProgressBarWidget(QWidget* parent = nullptr);

    void setState(double progress, AppUpdatePhase phase);
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0.0;
    AppUpdatePhase m_phase = AppUpdatePhase::updateRequired;
};
