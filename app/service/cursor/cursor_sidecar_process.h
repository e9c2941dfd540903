#pragma once
// The owner of the agent sidecar process. Until the lifecycle issue lands no
// sidecar is started here: ensureRunning and reloadIfUnhealthy complete at
// once and only the health test talks to whatever serves the port.

#include <QString>

#include <QCoro/QCoroTask>

class CursorSidecarProcess {
public:
    static CursorSidecarProcess& instance();

    // The version the installed sidecar declares and a healthy one reports.
    static inline const QString expectedVersion = QStringLiteral("2.0.17");

    // Stops the running sidecar and starts it again (unless agent work is running).
    QCoro::Task<void> forceRestart();
    // Makes sure a sidecar of the expected version answers; fails with a user text.
    QCoro::Task<void> ensureRunning(bool allowRestart = true);
    // Recycles an unhealthy sidecar, or defers that while protected.
    QCoro::Task<void> reloadIfUnhealthy(QString cause);
    // Up to three Health probes; healthy as soon as one reports expectedVersion.
    QCoro::Task<bool> isHealthy();

    // The secret the running sidecar was started with; every call carries it
    // so that only our own sidecar receives keys and tasks. Empty before a start.
    QString launchToken() const { return m_launchToken; }
    void setLaunchToken(const QString& token) { m_launchToken = token; }

private:
    CursorSidecarProcess() = default;

    QString m_launchToken;
};
