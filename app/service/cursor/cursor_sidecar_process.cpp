#include "service/cursor/cursor_sidecar_process.h"

CursorSidecarProcess& CursorSidecarProcess::instance()
{
    static CursorSidecarProcess* process = new CursorSidecarProcess();
    return *process;
}

QCoro::Task<void> CursorSidecarProcess::forceRestart()
{
    co_return;
}
