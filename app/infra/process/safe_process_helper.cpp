// The only way the library starts child processes: through the host's process plugin, or itself without one.
#include "infra/process/safe_process_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/process/in_process.h"
#include "infra/process/native_process.h"

#include "orvane/platform/safe_process_channels.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

using namespace safe_process_detail;

// Every awaited task that can end in an exception is held in a local first:
// GCC 12 destroys temporaries of a co_await expression twice when the awaited
// task throws.

const QString SafeProcessHelper::methodChannelName = QString::fromLatin1(orvane::platform::safeProcessMethodChannel);
const QString SafeProcessHelper::eventChannelName = QString::fromLatin1(orvane::platform::safeProcessEventChannel);

namespace {

// For messages only: nothing is quoted, so an argument "a b" reads like two arguments.
QString commandLine(const QString& executable, const QStringList& arguments)
{
    return (QStringList{executable} + arguments).join(QLatin1Char(' '));
}

// The host's channel is tried whenever an application object exists, except
// while FLUTTER_TEST is "true"; a host without the plugin then still leads to
// the in-process path (a missing plugin).
bool useHostChannel()
{
    // The comparison is exact: "1" or "TRUE" in the variable still leaves the host channel in use.
    return QCoreApplication::instance() != nullptr && qgetenv("FLUTTER_TEST") != "true";
}

// Both outputs of a child, gathered as bytes and decoded at the end.
struct Collected {
    // Kept as bytes because a chunk may end inside a UTF-8 sequence: E2 82 followed by AC is one
    // euro sign, but decoding the two chunks separately would yield replacement characters.
    QByteArray standardOutput;
    QByteArray standardError;
};

} // namespace

// The base class is initialised before the members, so the text is built from the parameters
// before they are moved from.
ProcessException::ProcessException(QString executable, QStringList arguments, QString message)
    : std::runtime_error(u"ProcessException: %1\n  Command: %2"_s
                             .arg(message, commandLine(executable, arguments))
                             .toStdString())
    , m_executable(std::move(executable))
    , m_arguments(std::move(arguments))
    , m_message(std::move(message))
{
}

ProcessTimeoutException::ProcessTimeoutException(QString message, std::chrono::milliseconds duration)
    : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_duration(duration)
{
}

QCoro::Task<ProcessResult> SafeProcessHelper::run(QString executable, QStringList arguments, ProcessOptions options)
{
    if (useHostChannel()) {
        // Passed as copies, since the in-process path below needs the same values when this yields
        // nullopt. An exception from here goes to the caller and starts no second child.
        QCoro::Task<std::optional<ProcessResult>> native = nativeRun(executable, arguments, options);
        std::optional<ProcessResult> result = co_await std::move(native);
        // Any result counts, also one with a non-zero exit code; only a missing plugin leads to
        // the fallback.
        if (result)
            co_return *result;
    }
    QCoro::Task<ProcessResult> own = inProcessRun(std::move(executable), std::move(arguments), std::move(options));
    co_return co_await std::move(own);
}

QCoro::Task<std::shared_ptr<OrvaneProcess>> SafeProcessHelper::start(QString executable, QStringList arguments,
                                                                     ProcessOptions options)
{
    if (useHostChannel()) {
        QCoro::Task<std::shared_ptr<OrvaneProcess>> native = nativeStart(executable, arguments, options);
        std::shared_ptr<OrvaneProcess> process = co_await std::move(native);
        // A null handle means that no plugin served the channel, so no child is running yet and
        // starting one below cannot duplicate it.
        if (process)
            co_return process;
    }
    QCoro::Task<std::shared_ptr<OrvaneProcess>> own =
        inProcessStart(std::move(executable), std::move(arguments), std::move(options));
    co_return co_await std::move(own);
}

// Escalates in steps, each with its own wait: with a limit of 1000 ms, SIGTERM goes out after 1 s,
// SIGKILL after 6 s, and the result comes after 11 s at the latest. An exit during a step ends the
// wait early.
QCoro::Task<BoundedExit> SafeProcessHelper::exitWithinOrStop(std::shared_ptr<OrvaneProcess> process,
                                                             std::chrono::milliseconds limit)
{
    auto exitCodeWithinTask = process->exitCodeWithin(limit);
    std::optional<int> exitCode = co_await exitCodeWithinTask;
    if (exitCode)
        co_return BoundedExit{*exitCode, false};
    process->kill(SIGTERM);
    auto exitCodeWithinTask2 = process->exitCodeWithin(stopWait);
    exitCode = co_await exitCodeWithinTask2;
    if (!exitCode) {
        process->kill(SIGKILL);
        auto exitCodeWithinTask3 = process->exitCodeWithin(stopWait);
        exitCode = co_await exitCodeWithinTask3;
    }
    // timedOut stays true even when the child ended by itself after SIGTERM with code 0, so
    // callers must check it and not rely on the code alone. The code is -1 if no exit was seen
    // even after SIGKILL.
    co_return BoundedExit{exitCode.value_or(-1), true};
}

QCoro::Task<ProcessResult> SafeProcessHelper::runWithTimeout(QString executable, QStringList arguments,
                                                             std::chrono::milliseconds limit, ProcessOptions options)
{
    // The executable is copied because the timeout message below needs it; the options are not
    // used again and are moved.
    QCoro::Task<std::shared_ptr<OrvaneProcess>> starting = start(executable, arguments, std::move(options));
    std::shared_ptr<OrvaneProcess> process = co_await std::move(starting);
    GuardedScope::start(process->closeStdin());

    // Shared with both handlers, which have no context object and stay attached to the streams: a
    // chunk that arrives after the output wait has run out still finds live storage.
    auto collected = std::make_shared<Collected>();
    // Attaching after the start loses nothing, as the stream keeps earlier chunks for its first
    // listener.
    process->standardOutput().listen(nullptr, [collected](const QByteArray& chunk) { collected->standardOutput += chunk; });
    process->standardError().listen(nullptr, [collected](const QByteArray& chunk) { collected->standardError += chunk; });

    auto waiting = exitWithinOrStop(process, limit);
    const BoundedExit exit = co_await waiting;
    const bool timedOut = exit.timedOut;
    const std::optional<int> exitCode = exit.exitCode;

    AppClock& clock = AppClock::instance();
    // One deadline covers both streams: if standard output takes 1000 ms to close, standard error
    // has 2000 ms left of the 3000. The clamp to 0 keeps a passed deadline from giving a negative
    // wait. A stream still open at its end is not an error; what has been gathered so far is used.
    const qint64 deadline = clock.monotonicMs() + outputWait.count();
    auto waitClosedTask = process->standardOutput().waitClosed(std::chrono::milliseconds(std::max<qint64>(0, deadline - clock.monotonicMs())));
    co_await waitClosedTask;
    auto waitClosedTask2 = process->standardError().waitClosed(std::chrono::milliseconds(std::max<qint64>(0, deadline - clock.monotonicMs())));
    co_await waitClosedTask2;

    if (timedOut) {
        // The cast drops the fraction: a limit of 2500 ms reads "2s" in the message, while the
        // exception's duration keeps the full value.
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        throw ProcessTimeoutException(u"%1 timed out after %2s"_s.arg(executable).arg(seconds), limit);
    }
    // Malformed UTF-8 keeps its place as U+FFFD.
    co_return ProcessResult{*exitCode, QString::fromUtf8(collected->standardOutput),
                            QString::fromUtf8(collected->standardError)};
}
