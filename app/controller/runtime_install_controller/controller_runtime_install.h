#pragma once
// The setup run that the setup views show, and through which the user pauses,
// resumes or cancels it. The coordinator binds a run here (the application
// installs this controller as its RuntimeInstallBinding) and clears it at the
// run's end; the views only read and send intents.

#include "services/runtime/orvane_runtime_bootstrap_state.h"
#include "services/runtime/runtime_install_binding.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ControllerRuntimeInstall : public QObject, public RuntimeInstallBinding {
    Q_OBJECT
public:
    using Handler = RuntimeInstallBinding::Handler;

    ControllerRuntimeInstall() = default;

    bool isActive() const override { return m_isActive; }
    bool isPaused() const override { return m_isPaused; }
    const std::optional<OrvaneRuntimeBootstrapState>& state() const { return m_state; }

    void bind(const OrvaneRuntimeBootstrapState& state, bool paused, Handler onCancel, Handler onPause = {},
              Handler onResume = {}) override;
    void clear() override;
    // Without a pause handler, pausing cancels the run.
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    QCoro::Task<void> cancel() override;

Q_SIGNALS:
    void changed();

private:
    bool m_isActive = false;
    bool m_isPaused = false;
    std::optional<OrvaneRuntimeBootstrapState> m_state;
    Handler m_onPause;
    Handler m_onResume;
    Handler m_onCancel;
};
