#pragma once
// The maintenance notice. When maintenance is switched off while it is shown,
// it starts the start-up work over once (which routes by the application
// state); later switches do nothing. It blocks the back action.

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class ControllerConfig;

class LoadingMaintenanceView : public QWidget {
    Q_OBJECT
public:
    using Restart = std::function<QCoro::Task<void>()>;

    LoadingMaintenanceView(ControllerConfig& config, Restart restart, QWidget* parent = nullptr);
    static LoadingMaintenanceView* create();

    bool restartRequested() const { return m_restartRequested; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onConfigChanged();

    ControllerConfig& m_config;
    Restart m_restart;
    bool m_lastMaintenance;
    bool m_restartRequested = false;
};
