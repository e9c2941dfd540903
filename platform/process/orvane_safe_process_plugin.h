#pragma once
// OrvaneSafeProcessPlugin: runs child processes for the library over the process
// channel: method channel "orvane_builder/safe_process" (run, start, kill,
// writeStdin, closeStdin) and event channel "orvane_builder/safe_process_events"
// (data and exit events of started processes).
//
// Started processes are tracked by an id (from 1, never reused by one plugin)
// until they end; processes of run are owned only while the run lasts. Reading,
// writing, waiting and tree walks all happen off the UI thread: output and exits
// on the plugin's I/O thread, tree walks (pgrep) on a worker thread. Replies and
// events reach the library on the UI thread, and every data event of an id comes
// before its exit event.

#include <QObject>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "orvane/platform/channels.h"
#include "process/process_tree.h"

class QThreadPool;

namespace orvane::process {

class ChildProcess;
class ChildRunFile;
class ProcessIoLoop;

class OrvaneSafeProcessPlugin final : public QObject {
    Q_OBJECT

public:
    // Runs `callback` on the UI thread after `delay`, unless `context` is gone.
    // The host passes the application clock, tests a manual one.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)>;

    struct Options {
        Scheduler scheduler;         // default: a Qt timer
        ChildPidSource childPids;    // default: pgrep
        // Where started children are recorded while they run (none: not recorded).
        std::shared_ptr<ChildRunFile> runFile;
    };

    static const QString methodChannelName;
    static const QString eventChannelName;

    // How long after a "TERM" kill the process and its snapshot are terminated again.
    static constexpr std::chrono::milliseconds termFollowUp{2000};
    // How long termination on quit waits after its SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds quitGrace{1000};

    explicit OrvaneSafeProcessPlugin(Options options = {});
    // Kills and reaps every process still tracked or running for a run, sends
    // their exits, ends the event stream and leaves both channels if they are its.
    ~OrvaneSafeProcessPlugin() override;

    // Makes `plugin` the handler of both channels; the handlers hold it weakly.
    static void registerWith(const std::shared_ptr<OrvaneSafeProcessPlugin>& plugin);

    QCoro::Task<QVariant> handleMethodCall(orvane::platform::MethodCall call);

    // The operations behind the methods. The Task ones complete on the UI thread;
    // failures are PlatformExceptions with code "spawn_failed".
    QCoro::Task<QVariantMap> runProcess(QVariantMap request);
    QVariantMap startProcess(const QVariantMap& request);
    QCoro::Task<bool> writeStdin(qint64 id, QByteArray bytes);
    QCoro::Task<bool> closeStdin(qint64 id);
    QCoro::Task<bool> killProcess(qint64 id, QString signal);

    // Stops every tracked process and its tree: SIGTERM to each tree and group,
    // a wait of at most quitGrace for them to end, then SIGKILL to each tree and
    // to each group whose leader has not been reaped. Runs when the application
    // quits.
    QCoro::Task<void> terminateTrackedProcesses();
    // From now on `run` and `start` fail ("spawn_failed") and launch nothing:
    // the host calls it once its event loop has ended, before stopping the
    // tracked processes, so a child started while they stop is not left behind.
    void refuseNewProcesses();
    static inline const QString quittingMessage = QStringLiteral("The program is quitting; no new process starts.");

    QList<qint64> trackedIds() const;

Q_SIGNALS:
    // On the UI thread, after the exit event of a tracked process was sent.
    void trackedProcessEnded(qint64 id);

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the I/O thread's handlers
    Options m_options;
    std::unique_ptr<QThreadPool> m_workers;
    std::unique_ptr<ProcessIoLoop> m_io;

    std::shared_ptr<ChildProcess> tracked(qint64 id) const;
    QCoro::Task<std::vector<orvane::platform::PidHandle>> snapshotOffThread(qint64 pid);
    QCoro::Task<void> waitForEnd(std::vector<std::shared_ptr<ChildProcess>> children, std::chrono::milliseconds limit);
};

} // namespace orvane::process
