#pragma once
// The owner of the agent sidecar as a child process. Every use of the agent
// first makes sure a healthy sidecar of expectedVersion answers on its socket
// endpoint: one already there is reused, none is started with Node.js, one of
// another version is evicted; and nothing recycles the sidecar while agent work
// is under way (protected sessions, or Health reporting runs or pending sends).
//
// Lifecycle operations run one at a time through one lock, in call order; a
// failing one never blocks the next. Inside a locked operation further steps
// call ensureRunningBody directly, never the lock again.
//
// The sidecar listens on a Unix-domain socket in the program's private
// runtime folder (CursorGrpcChannel), so only this user's processes can pose
// as it, and the client sends nothing to a listener that is not the sidecar
// the program started (isSidecarProcess). Each start gets a fresh launch
// token, written with the other secrets to the sidecar's input (never its
// environment) and sent by the client on every call; the input stays open
// while the program lives, so the sidecar sees the program go. A listener
// that is not our sidecar (a child, or one running the installed sidecar
// script) is another program and is never signalled.

#include "infra/async/serial_queue.h"
#include "remote/cursor/cursor_sidecar_gate.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CursorGrpcClient;
class OrvaneProcess;

// The answer of one Health probe; a failed probe is (none, 0, 0, true).
struct SidecarHealthSnapshot {
    std::optional<QString> version;
    int activeRuns = 0;
    int pendingSends = 0;
    bool probeFailed = true;

    bool refuseRestart() const { return probeFailed || activeRuns > 0 || pendingSends > 0; }
    bool hasLiveWork() const { return activeRuns > 0 || pendingSends > 0; }
};

// One per program run, made with the agent's runtime (CursorAgentRuntime). It
// is the agent client's gate (ensureHealthy, launchToken, isSidecarProcess) and
// the runtime checks' sidecar (AiRuntimeSidecar); it asks the sidecar's health
// through `client`, which must outlive it.
class CursorSidecarProcess final : public CursorSidecarGate, public AiRuntimeSidecar {
public:
    explicit CursorSidecarProcess(CursorGrpcClient& client);
    CursorSidecarProcess(const CursorSidecarProcess&) = delete;
    CursorSidecarProcess& operator=(const CursorSidecarProcess&) = delete;

    // The version the installed sidecar declares and a healthy one reports.
    static inline const QString& expectedVersion = BundledCursorSidecarHelper::expectedVersion;
    static constexpr std::chrono::milliseconds healthProbeLimit{3000};
    static constexpr std::chrono::milliseconds healthProbeGap{150};
    static constexpr std::chrono::milliseconds healthPollInterval{500};
    static constexpr std::chrono::milliseconds earlyExitWatch{800};
    static constexpr std::chrono::milliseconds unhealthyRetryGap{250};
    static constexpr int unhealthyRetries = 12;
    static constexpr int stdoutLimit = 4000;
    static constexpr int stderrLimit = 16000;
    static inline const QString launchTokenVariable = QStringLiteral("ORVANE_SIDECAR_LAUNCH_TOKEN");
    // Where the sidecar listens (CursorGrpcChannel::socketPath()).
    static inline const QString socketVariable = QStringLiteral("CURSOR_SIDECAR_GRPC_SOCKET");
    // The backend endpoint's address the sidecar reports each run's usage to
    // at the run's end; unset when no backend address is configured.
    static inline const QString runUsageVariable = QStringLiteral("ORVANE_RUN_USAGE_URL");
    static constexpr int socketReleaseAttempts = 5;
    static constexpr std::chrono::milliseconds socketReleasePause{120};

    // Makes sure a sidecar of the expected version answers; fails with a user text.
    QCoro::Task<void> ensureRunning(bool allowRestart = true);
    // Recycles an unhealthy sidecar, or defers that while protected.
    QCoro::Task<void> reloadIfUnhealthy(QString cause) override;
    // Recycles unless recycling is refused.
    QCoro::Task<void> forceRestart();
    // Drops every protected session and recycles.
    QCoro::Task<void> forceKillRunaway(QString cause);
    // Recycles unless the sidecar is healthy and idle, or sessions are protected.
    QCoro::Task<void> resetForProjectOpen() override;
    // Brings the sidecar to the expected version at start; the live version after.
    QCoro::Task<std::optional<QString>> reconcileOnLaunch() override;

    void beginProtectedSession();
    // Never below 0; the last end runs a reload deferred meanwhile (once).
    void endProtectedSession();
    int protectedSessions() const override { return m_protectedSessions; }

    QCoro::Task<bool> shouldRefuseRecycle();
    QCoro::Task<bool> appearsWedgedOrBusy();
    // Up to three Health probes; healthy as soon as one reports expectedVersion.
    QCoro::Task<bool> isHealthy() override;
    // The agent client's health gate: ensureRunning, then, when the sidecar is
    // not healthy, one reload and a second look.
    QCoro::Task<bool> ensureHealthy() override;
    QCoro::Task<std::optional<QString>> probeLiveVersion() override;
    QCoro::Task<SidecarHealthSnapshot> probeHealth();

    // Whether the listener `pid` is the sidecar: a child this instance
    // started, or the one an instance of the program recorded starting and
    // that still runs (its start time unchanged).
    bool isSidecarProcess(qint64 pid) const override;
    // The command reaper the agent's commands run under where there is no
    // sandbox: beside the program, else the build's; none when missing.
    static std::optional<QString> commandReaperPath();
    // The folders the agent's commands are kept from: the program's
    // configuration, data, cache, runtime and temporary folders and the
    // user's home.
    static QStringList foldersHiddenFromCommands();

    // The secret the running sidecar was started with; every call carries it
    // so that only our own sidecar receives keys and tasks. Until this run
    // starts one, it is the token an earlier run left (read on first ask, not
    // when the program makes the process object at its start).
    QString launchToken() const override;
    void setLaunchToken(const QString& token) { m_launchToken = token; }

    // The application's NODE_OPTIONS with the 8 GiB heap limit, unless it names one.
    static QString withNodeHeapLimit(const QString& nodeOptions);
    // " [SIGKILL]" and the like for exit codes that come from signals.
    static QString signalNote(int exitCode);
    // The sidecar's environment built on `base`: its socket, heap limit, the
    // model endpoint and model name, the folders its agent's commands are
    // kept from and the command reaper; without any secret (secretVariables).
    static QMap<QString, QString> sidecarEnvironment(QMap<QString, QString> base, const QString& socketPath);
    // The names of secrets that never reach the sidecar's environment: the
    // launch token, run secret, model key and the host's agent key.
    static const QStringList& secretVariables();
    // The one line the sidecar reads from its input at start: a JSON object
    // with launchToken and, when set, runSecret and modelApiKey.
    static QByteArray sidecarSecrets(const QString& launchToken);
    // "The AI runtime's socket <path> is in use by another program".
    static QString socketInUseText(const QString& path);

    // Test support: stops a child this instance started and forgets all state.
    void resetForTesting();
    struct Testing {
        // Records `pid` as the sidecar an earlier run of the program started,
        // with its start time (or `startTime` in its place).
        static void recordStartedByAnEarlierRun(qint64 pid, std::optional<quint64> startTime = std::nullopt);
    };
    bool hasChild() const { return m_child != nullptr; }
    qint64 childPid() const;

private:
    QCoro::Task<void> locked(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> ensureRunningBody(bool allowRestart);
    QCoro::Task<void> reloadBody(QString cause);
    QCoro::Task<void> recycle(QString cause);
    QCoro::Task<void> reconcileStaleInstall();
    QCoro::Task<void> install();
    QCoro::Task<void> reconcileStaleListener();
    QCoro::Task<void> stopStaleRuntime();
    QCoro::Task<void> killOrphanListeners();
    QCoro::Task<bool> spawn();
    // A node the sidecar runs on (BundledCursorSidecarHelper::minimumNodeVersion
    // or later); fails with the user's text.
    QCoro::Task<QString> resolveSidecarNode();
    // Completes once nothing listens on the socket: a file left behind is
    // removed, a listener that is our child is stopped; one nobody vouches for
    // keeps the socket and the start fails (socketInUseText).
    QCoro::Task<void> ensureSocketAvailable();
    // SIGTERM to the socket's listeners that mayStop accepts, then SIGKILL to
    // those of them still there.
    QCoro::Task<void> releaseSocket(std::function<bool(qint64 pid)> mayStop);
    QCoro::Task<void> waitForHealthy();
    QCoro::Task<QString> failureDetail();
    void onChildExited(OrvaneProcess* child, int exitCode);
    // Also records the digest of the model settings the sidecar starts with.
    void rememberLaunchToken(const QString& token);
    // Whether the running sidecar was started with model settings other than
    // the current ones.
    bool startedWithOtherModelSettings() const;

    CursorGrpcClient& m_client;
    std::shared_ptr<OrvaneProcess> m_child;
    // Pids of children this instance started that have not exited yet.
    QSet<qint64> m_childPids;
    bool m_starting = false;
    std::optional<QString> m_lastFailure;
    QString m_stderrTail;
    int m_protectedSessions = 0;
    std::optional<QString> m_deferredReloadCause;
    SerialQueue m_lock;
    // None until first asked or set.
    mutable std::optional<QString> m_launchToken;
    // What a child tells this process (its exit, its error output) reaches it
    // only while it lives: a child may outlive it.
    QObject m_lifetime;
};
