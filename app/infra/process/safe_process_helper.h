#pragma once
// SafeProcessHelper: the only way the library starts child processes.
//
// Requests go to the host's process plugin over the process channel (method
// channel "orvane_builder/safe_process", event channel
// "orvane_builder/safe_process_events"); when no plugin serves the channel the
// library starts the child itself. Callers get one handle type, OrvaneProcess,
// either way. Children get an argument list, never a shell line.

#include "infra/process/orvane_process.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

struct ProcessOptions {
    // Laid over the application's own environment (given keys win); absent:
    // the child inherits the application's environment unchanged.
    std::optional<QMap<QString, QString>> environment;
    // Names taken out of the child's environment after the overlay (a secret
    // of the application that a child must not inherit).
    QStringList unsetVariables;
    // Empty: the application's current directory.
    QString workingDirectory;
};

struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// How a bounded wait for a child's exit ended.
struct BoundedExit {
    int exitCode = -1;      // -1 when the child never reported one
    bool timedOut = false;  // the limit passed and the child was stopped
};

// A child that could not be started, or a host that answered with nothing.
class ProcessException : public std::runtime_error {
public:
    ProcessException(QString executable, QStringList arguments, QString message);
    const QString& executable() const { return m_executable; }
    const QStringList& arguments() const { return m_arguments; }
    const QString& message() const { return m_message; }

private:
    QString m_executable;
    QStringList m_arguments;
    QString m_message;
};

// runWithTimeout's limit passed; the child has been stopped.
class ProcessTimeoutException : public std::runtime_error {
public:
    ProcessTimeoutException(QString message, std::chrono::milliseconds duration);
    const QString& message() const { return m_message; }
    std::chrono::milliseconds duration() const { return m_duration; }

private:
    QString m_message;
    std::chrono::milliseconds m_duration;
};

class SafeProcessHelper {
public:
    static const QString methodChannelName;
    static const QString eventChannelName;

    // After runWithTimeout's limit: the wait after SIGTERM, and again after SIGKILL.
    static constexpr std::chrono::milliseconds stopWait{5000};
    // How long runWithTimeout waits for the rest of the output after the exit.
    static constexpr std::chrono::milliseconds outputWait{3000};

    // Runs the child to its end (standard input on the null device). Fails when
    // it cannot be started; the host's refusals ("bad_args", "spawn_failed") reach
    // the caller as orvane::platform::PlatformException.
    static QCoro::Task<ProcessResult> run(QString executable, QStringList arguments, ProcessOptions options = {});

    // Starts the child and returns its handle. A bare name is looked up on the
    // PATH of the child's environment.
    static QCoro::Task<std::shared_ptr<OrvaneProcess>> start(QString executable, QStringList arguments,
                                                             ProcessOptions options = {});

    // Waits for the child's exit for `limit`; past it sends SIGTERM, waits
    // stopWait, then SIGKILL and stopWait again.
    static QCoro::Task<BoundedExit> exitWithinOrStop(std::shared_ptr<OrvaneProcess> process,
                                                     std::chrono::milliseconds limit);

    // Starts the child with its input closed and collects both outputs as UTF-8
    // (malformed bytes replaced). After `limit` the child gets SIGTERM, after
    // stopWait more SIGKILL, and the call fails with ProcessTimeoutException
    // "<executable> timed out after <whole seconds>s".
    static QCoro::Task<ProcessResult> runWithTimeout(QString executable, QStringList arguments,
                                                     std::chrono::milliseconds limit, ProcessOptions options = {});
};
