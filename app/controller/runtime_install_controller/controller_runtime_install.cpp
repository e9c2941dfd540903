/*
 * Holds the state and handlers of one setup run and passes pause, resume and cancel on to
 * whichever handlers bind() stored last. Pause and resume set the flag and announce it before they
 * await the handler, so views change at once.
 */
#include "controller/runtime_install_controller/controller_runtime_install.h"

void ControllerRuntimeInstall::bind(const OrvaneRuntimeBootstrapState& state, bool paused, Handler onCancel,
                                    Handler onPause, Handler onResume)
{
    m_isActive = true;
    m_isPaused = paused;
    m_state = state;
    m_onCancel = std::move(onCancel);
    m_onPause = std::move(onPause);
    m_onResume = std::move(onResume);
    Q_EMIT changed();
}

void ControllerRuntimeInstall::clear()
{
    m_isActive = false;
    m_isPaused = false;
    m_state.reset();
    m_onCancel = {};
    m_onPause = {};
    m_onResume = {};
    Q_EMIT changed();
}

QCoro::Task<void> ControllerRuntimeInstall::pause()
{
    if (m_isPaused)
        co_return;
    m_isPaused = true;
    Q_EMIT changed();
    // A local copy keeps the callable alive while its task is suspended, even if clear() or bind()
    // replaces the member meanwhile.
    const Handler handler = m_onPause ? m_onPause : m_onCancel;
    if (handler) {
        auto running = handler();
        co_await running;
    }
}

QCoro::Task<void> ControllerRuntimeInstall::resume()
{
    if (!m_isPaused)
        co_return;
    m_isPaused = false;
    Q_EMIT changed();
    const Handler handler = m_onResume;
    if (handler) {
        auto running = handler();
        co_await running;
    }
}

QCoro::Task<void> ControllerRuntimeInstall::cancel()
{
    // Changes no flag itself: the run stays active until clear() is called.
    const Handler handler = m_onCancel;
    if (handler) {
        auto running = handler();
        co_await running;
    }
}
