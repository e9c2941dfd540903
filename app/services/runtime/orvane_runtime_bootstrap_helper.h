#pragma once
// The bootstrap engine: audits components, brings the missing ones to a usable
// state one after the other (reporting every change of state, honouring pause
// and cancel), and removes managed copies. It installs nothing itself: each
// component's driver does.

#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

using RuntimeStateCallback = std::function<void(const OrvaneRuntimeBootstrapState&)>;

class OrvaneRuntimeBootstrapHelper {
public:
    static constexpr std::chrono::milliseconds auditLimit{12000};
    static constexpr std::chrono::milliseconds sizeLimit{20000};

    static QCoro::Task<OrvaneRuntimeBootstrapState> audit(QList<OrvaneRuntimeComponent> components);
    // Fails with the first component's failure, or with the cancelled exception.
    static QCoro::Task<void> ensureReady(QList<OrvaneRuntimeComponent> components, RuntimeStateCallback onState,
                                         std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr);
    static QCoro::Task<void> uninstallComponent(OrvaneRuntimeComponent component);
    // Every item's size on disk, each within sizeLimit; never fails.
    static QCoro::Task<OrvaneRuntimeBootstrapState> withDiskUsage(OrvaneRuntimeBootstrapState state);

    // The hint of a pending item of this component, if it has one.
    static std::optional<QString> pendingHint(OrvaneRuntimeComponent component);

    OrvaneRuntimeBootstrapHelper() = delete;
};
