#pragma once
// The setup run that the setup views show, and through which the user pauses,
// resumes or cancels it. The coordinator binds a run here and clears it at the
// run's end; the views only read and send intents.

#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ControllerRuntimeInstall : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<void>()>;

    ControllerRuntimeInstall() = default;

    bool isActive() const { return m_isActive; }
    bool isPaused() const { return m_isPaused; }
    const std::optional<OrvaneRuntimeBootstrapState>& state() const { return m_state; }

    void bind(const OrvaneRuntimeBootstrapState& state, bool paused, Handler onCancel, Handler onPause = {},
              Handler onResume = {});
    void clear();
    // Without a pause handler, pausing cancels the run.
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    QCoro::Task<void> cancel();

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
