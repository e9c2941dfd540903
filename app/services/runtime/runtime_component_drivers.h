#pragma once
// What the bootstrap engine does for each component: check it, install it,
// read its version, remove it, and reinstall it from the runtimes table. The
// engine only sequences these; tests replace them.

#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "services/runtime/orvane_runtime_profile.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

struct RuntimeComponentAudit {
    std::optional<QString> installedVersion;
    bool needsWork = false;
    // Shown on the item instead of the component's hint (a ready item shows
    // it too: "Skipped — …").
    std::optional<QString> detail;
};

// A progress report of a step: its share (0..1) and its line of text.
using RuntimeStepReport = std::function<void(double fraction, const QString& text)>;

struct RuntimeComponentDriver {
    std::function<QCoro::Task<RuntimeComponentAudit>()> audit;
    // Asked when the component's turn comes, before `install`: a text means
    // the step cannot apply on this computer now (what it needs is missing),
    // and the component is marked ready with `skippedVersion` and that text
    // instead of being installed. Absent: never skipped.
    std::function<QCoro::Task<std::optional<QString>>()> skipReason;
    // Brings the component to a usable state.
    std::function<QCoro::Task<void>(std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport)> install;
    std::function<QCoro::Task<std::optional<QString>>()> installedVersion;
    std::function<QCoro::Task<void>()> uninstall;
    // A fresh copy in place of the working one, which stays until the new one
    // has been fetched and verified. Absent: uninstall, then install.
    std::function<QCoro::Task<void>(RuntimeStepReport)> reinstall;
    QString readyText;
};

class RuntimeComponentDrivers {
public:
    static const RuntimeComponentDriver& driverFor(OrvaneRuntimeComponent component);
    static void setDriverForTesting(OrvaneRuntimeComponent component, RuntimeComponentDriver driver);
    static void resetForTesting();

    // The version of a component that is ready without being installed.
    static const QString skippedVersion;
    // The Android SDK's item on a computer without a Java runtime, where no
    // repository address for its tools is configured, and while the program
    // is offline.
    static const QString androidWithoutJavaDetail;
    static const QString androidNotConfiguredDetail;
    static const QString androidOfflineDetail;
    // The doctor's item when its turn comes and no Flutter SDK is there.
    static const QString doctorWithoutFlutterDetail;
    // The Three.js item while the program is offline (the offline setting).
    static const QString threeOfflineDetail;

    RuntimeComponentDrivers() = delete;
};
