#pragma once
// The one place through which screens ask for the toolchain of a project type.
// It remembers which components are known to be ready in this run of the
// application, runs one setup run at a time, lets callers that arrive during a
// run wait for it (each then gets the answer for its own project type, and
// starts a run of its own when components of its type are still missing),
// and binds the run to where it is shown and steered (a RuntimeInstallBinding:
// the install controller, which the application installs).

#include "services/runtime/orvane_runtime_bootstrap_helper.h"
#include "services/runtime/runtime_install_binding.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class AppLifecycleHelper;

class RuntimeBootstrapCoordinator {
public:
    // How the modal setup panel is shown: installed by the view layer.
    struct PanelPresenter {
        // Opens the panel; completes when it has closed. False when no window
        // could show it.
        std::function<QCoro::Task<bool>()> show;
        // Closes the panel when it is the top route.
        std::function<void()> dismiss;
    };
    static void setPanelPresenter(PanelPresenter presenter);
    // Where runs are shown and steered (it outlives its installation); without
    // one, runs go unseen.
    static void setInstallBinding(RuntimeInstallBinding* binding);
    // Whose resumes bring a hidden panel back while a run is in progress (it
    // outlives its installation); without one, a resume shows nothing.
    static void setLifecycle(AppLifecycleHelper* lifecycle);

    static constexpr std::chrono::milliseconds doneHold{700};
    static constexpr std::chrono::milliseconds upToDateHold{400};

    // `context` is the caller's view: a view that has gone gets false.
    static QCoro::Task<bool> ensureReadyBlocking(QPointer<QObject> context, QString projectTypeId);
    static QCoro::Task<bool> ensureReadyInline(QPointer<QObject> context, RuntimeStateCallback onState,
                                               QString projectTypeId);
    static QCoro::Task<bool> ensureAndroidSdkInBackground();
    static QCoro::Task<void> cancelActiveInstall();

    static bool completedForProfile(const QString& projectTypeId);
    static void markCompletedForProfile(const QString& projectTypeId);
    static void markComponentReady(OrvaneRuntimeComponent component);
    static void invalidateComponent(OrvaneRuntimeComponent component);

    static bool isInstallRunning();
    static bool isPanelVisible();
    // Runs `work` while no setup run is in progress and none can start
    // (installs from the runtimes table take the same lock).
    static QCoro::Task<void> runExclusive(std::function<QCoro::Task<void>()> work);

    static void resetForTesting();

    RuntimeBootstrapCoordinator() = delete;
};
