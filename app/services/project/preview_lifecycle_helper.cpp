// Stops everything that belongs to previews: when the editor is left, a project is deleted or the application quits.
#include "services/project/preview_lifecycle_helper.h"

#include "infra/async/shared_future.h"
#include "infra/logging/log_categories.h"
#include "services/preview/preview_port_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"

#include <exception>

namespace {

std::shared_ptr<PreviewRunOwners>& runOwners()
{
    static std::shared_ptr<PreviewRunOwners> owners;
    return owners;
}

void logIgnored(const char* step)
{
    qCWarning(lcPreview).noquote() << QStringLiteral("PreviewLifecycleHelper.stopAllPreviewBuilds: %1 failed")
                                          .arg(QString::fromLatin1(step));
}

// The run's stop keeps going when the wait for it is given up.
QCoro::Task<bool> stopRun(std::shared_ptr<PreviewRunOwners> owners)
{
    auto stopping = owners->stopDebug();
    co_await stopping;
    co_return true;
}

} // namespace

void PreviewLifecycleHelper::setRunOwners(std::shared_ptr<PreviewRunOwners> owners)
{
    runOwners() = std::move(owners);
}

QCoro::Task<void> PreviewLifecycleHelper::stopAllPreviewBuilds()
{
    const std::shared_ptr<PreviewRunOwners> owners = runOwners();
    if (owners) {
        try {
            const SharedFuture<bool> stopped = startShared(stopRun(owners));
            auto waiting = stopped.wait(stopDebugLimit);
            if (!co_await waiting)
                logIgnored("the run's stop (timed out)");
        } catch (...) {
            logIgnored("the run's stop");
        }
        try {
            owners->endActivePerformanceSession();
        } catch (...) {
            logIgnored("ending the performance session");
        }
    }
    try {
        auto stopping = WebPreviewRunner::stopAll();
        co_await stopping;
    } catch (...) {
        logIgnored("the web runners' stop");
    }
    try {
        auto cancelling = RuntimeBootstrapCoordinator::cancelActiveInstall();
        co_await cancelling;
    } catch (...) {
        logIgnored("cancelling the toolchain installation");
    }
}

QCoro::Task<void> PreviewLifecycleHelper::stopAllPreviews()
{
    auto stopping = WebPreviewRunner::stopAll();
    co_await stopping;
}
