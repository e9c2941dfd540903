#pragma once
// Stops everything that belongs to previews: when the editor is left, a
// project is deleted or the application quits. Every step runs whatever the
// step before it did, and none fails towards the caller.
//
// The running preview and its performance session are kept by controllers;
// the program's start installs them as the `PreviewRunOwners` (none
// installed: there is nothing of theirs to stop).

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class PreviewRunOwners {
public:
    virtual ~PreviewRunOwners() = default;
    // Stops the preview run; completes when everything of it has stopped.
    virtual QCoro::Task<void> stopDebug() = 0;
    // Ends the performance session when it is preparing, building or running.
    virtual void endActivePerformanceSession() = 0;
};

class PreviewLifecycleHelper {
public:
    // The longest wait for the run's stop; the other steps run after it.
    static constexpr std::chrono::seconds stopDebugLimit{12};

    static void setRunOwners(std::shared_ptr<PreviewRunOwners> owners);
    // The run's stop (at most stopDebugLimit), the performance session, the
    // web runners' ports, then an active toolchain installation.
    static QCoro::Task<void> stopAllPreviewBuilds();
    // The web runners' stop-all.
    static QCoro::Task<void> stopAllPreviews();

    PreviewLifecycleHelper() = delete;
};
