#pragma once
// The native path of the process layer: children run by the host's process
// plugin over the process channel, and the routing of its events to the handles.

#include "infra/process/safe_process_helper.h"

#include <QVariant>

#include <memory>
#include <optional>

namespace safe_process_detail {

// A child run by the host, known by its channel id (from 1, given by the host;
// not the pid). Registered from the start reply until its exit event.
class NativeOrvaneProcess final : public OrvaneProcess {
    Q_OBJECT

public:
    NativeOrvaneProcess(qint64 channelId, qint64 pid);
    qint64 channelId() const { return m_channelId; }

    // Asks the host to stop the child's whole process tree: "KILL" for SIGKILL,
    // "TERM" for any other signal. Not awaited; always true.
    bool kill(int signal = SIGTERM) override;
    // One "writeStdin" message each, sent in call order and not awaited; bytes
    // travel as a byte array, exactly as given.
    void writeln(const QString& text) override;
    void writeBytes(const QByteArray& bytes) override;
    QCoro::Task<void> closeStdin() override;

private:
    friend void routeProcessEvent(const QVariant& event);
    friend void endAllNativeProcesses();
    const qint64 m_channelId;
};

// nullopt when no plugin serves the channel (the caller then runs the child itself).
QCoro::Task<std::optional<ProcessResult>> nativeRun(QString executable, QStringList arguments, ProcessOptions options);
// nullptr when no plugin serves the channel.
QCoro::Task<std::shared_ptr<OrvaneProcess>> nativeStart(QString executable, QStringList arguments,
                                                        ProcessOptions options);

// Routes one event of the event channel to the registered handle of its id.
void routeProcessEvent(const QVariant& event);
// Completes every registered handle (exit code 1): the host's event stream has
// ended, so no exit event can come any more.
void endAllNativeProcesses();

} // namespace safe_process_detail
