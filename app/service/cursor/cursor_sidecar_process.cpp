#include "service/cursor/cursor_sidecar_process.h"

#include "remote/cursor/cursor_grpc_client.h"
#include "utils/helper/clock/app_clock.h"

#include <chrono>

namespace {
constexpr int healthProbes = 3;
constexpr std::chrono::milliseconds healthProbeGap{150};
constexpr std::chrono::milliseconds healthProbeLimit{3000};
} // namespace

CursorSidecarProcess& CursorSidecarProcess::instance()
{
    static CursorSidecarProcess* process = new CursorSidecarProcess();
    return *process;
}

QCoro::Task<void> CursorSidecarProcess::forceRestart()
{
    co_return;
}

QCoro::Task<void> CursorSidecarProcess::ensureRunning(bool)
{
    co_return;
}

QCoro::Task<void> CursorSidecarProcess::reloadIfUnhealthy(QString)
{
    co_return;
}

QCoro::Task<bool> CursorSidecarProcess::isHealthy()
{
    for (int probe = 0; probe < healthProbes; ++probe) {
        auto health = CursorGrpcClient::instance().probeHealth(healthProbeLimit);
        const std::optional<CursorHealth> answer = co_await health;
        if (answer && answer->version == expectedVersion)
            co_return true;
        if (probe + 1 < healthProbes) {
            auto pause = AppClock::instance().delay(healthProbeGap);
            co_await pause;
        }
    }
    co_return false;
}
