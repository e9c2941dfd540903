#pragma once
// Keeps the agent runtime (the sidecar process) alive across app start,
// project open and wake from sleep, and reports the durable checkpoints that
// wait for a resume. Every operation completes without failing: a failure is
// a printed line, and the editor goes on without the runtime.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class GetStorageHelper;

// What these checks need of the sidecar process (the program's is its
// CursorSidecarProcess).
class AiRuntimeSidecar {
public:
    virtual ~AiRuntimeSidecar() = default;
    // Brings the installed runtime to the expected version; the live version after.
    virtual QCoro::Task<std::optional<QString>> reconcileOnLaunch() = 0;
    virtual QCoro::Task<void> resetForProjectOpen() = 0;
    virtual QCoro::Task<std::optional<QString>> probeLiveVersion() = 0;
    virtual QCoro::Task<bool> isHealthy() = 0;
    virtual QCoro::Task<void> reloadIfUnhealthy(QString cause) = 0;
    // Agent turns that forbid recycling the runtime.
    virtual int protectedSessions() const = 0;
};

class AiRuntimeLaunchHelper {
public:
    // A healthy runtime after this long away is worth a line.
    static constexpr std::chrono::seconds wakeReportAway{20};

    // Once during app start; counts the durable checkpoints `storage` holds.
    static QCoro::Task<void> reconcileAfterAppStart(AiRuntimeSidecar& sidecar, GetStorageHelper& storage);
    // When a project's workspace opens.
    static QCoro::Task<void> resetForProjectOpen(QString projectId, AiRuntimeSidecar& sidecar);
    // When the app returns from the background after `away`.
    static QCoro::Task<void> ensureHealthyAfterForeground(std::chrono::milliseconds away,
                                                          AiRuntimeSidecar& sidecar);

    AiRuntimeLaunchHelper() = delete;
};
