#pragma once
// The self-update's progress: a row with the status text ("Connecting…",
// "Download progress", "Installing…", "Restarting…") and the percent label at
// its right end, an 8-px gap, and an 8-px rounded bar in the primary colour,
// running without a value while the progress is below 0.05. In idle and
// failed it shows nothing and takes no space.

#include "services/app_update/app_update_phase.h"

#include <QWidget>

class OrvanePillProgressBar;
class QLabel;

class AppUpdateProgressBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateProgressBarWidget(QWidget* parent = nullptr);

    void setState(double progress, AppUpdatePhase phase);

    static QString statusTextFor(AppUpdatePhase phase, double progress);

    bool showsContent() const;
    QString statusText() const;
    QString percentText() const;
    OrvanePillProgressBar* bar() const { return m_bar; }

private:
    QWidget* m_content;
    QLabel* m_status;
    QLabel* m_percent;
    OrvanePillProgressBar* m_bar;
};
