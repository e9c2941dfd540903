#pragma once
// The owner of the agent sidecar process. Stand-in until the sidecar issue
// lands: no sidecar runs, so a forced restart completes at once.

#include <QCoro/QCoroTask>

class CursorSidecarProcess {
public:
    static CursorSidecarProcess& instance();

    // Stops the running sidecar and starts it again (unless agent work is running).
    QCoro::Task<void> forceRestart();

private:
    CursorSidecarProcess() = default;
};
