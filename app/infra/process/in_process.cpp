#include "infra/process/in_process.h"

#include "orvane/platform/pid_handle.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace safe_process_detail {

namespace {

// The program to start: a path as given (a relative one against the current
// directory), a bare name looked up on the PATH the child will get.
QString resolveProgram(const QString& executable, const QStringList& arguments, const QProcessEnvironment& environment)
{
    if (executable.isEmpty())
        throw ProcessException(executable, arguments, u"Missing executable"_s);
    if (executable.contains(QLatin1Char('/')))
        return QDir::current().absoluteFilePath(executable);
    const QStringList path = environment.value(u"PATH"_s).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString found = QStandardPaths::findExecutable(executable, path);
    if (found.isEmpty())
        throw ProcessException(executable, arguments, u"No such file or directory"_s);
    return found;
}

void configure(QProcess& process, const QString& executable, const QStringList& arguments, const ProcessOptions& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options.environment)
        for (auto it = options.environment->begin(); it != options.environment->end(); ++it)
            environment.insert(it.key(), it.value());
    for (const QString& name : options.unsetVariables)
        environment.remove(name);
    process.setProgram(resolveProgram(executable, arguments, environment));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
}

int exitCodeOf(const QProcess& process)
{
    // For a child that a signal ended, QProcess reports the signal's number.
    return process.exitCode();
}

class InProcessOrvaneProcess final : public OrvaneProcess {
public:
    InProcessOrvaneProcess()
    {
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
                [this] { standardOutput().add(m_process.readAllStandardOutput()); });
        connect(&m_process, &QProcess::readyReadStandardError, this,
                [this] { standardError().add(m_process.readAllStandardError()); });
        connect(&m_process, &QProcess::finished, this, [this] {
            standardOutput().add(m_process.readAllStandardOutput());
            standardError().add(m_process.readAllStandardError());
            finish(exitCodeOf(m_process));
        });
    }

    QProcess& process() { return m_process; }

    void started()
    {
        // Opened while the child cannot have been reaped yet: the handle names it.
        m_handle = orvane::platform::PidHandle::open(m_process.processId(), ::getpid());
        setPid(m_process.processId());
    }

    // The signal reaches the child alone (not its descendants), and only while
    // it is still running.
    bool kill(int signal) override { return !hasExited() && m_handle.signal(signal); }

    void writeBytes(const QByteArray& bytes) override
    {
        if (m_process.state() == QProcess::Running)
            m_process.write(bytes);
    }

    void writeln(const QString& text) override { writeBytes(text.toUtf8() + '\n'); }

    QCoro::Task<void> closeStdin() override
    {
        m_process.closeWriteChannel();
        co_return;
    }

private:
    QProcess m_process;
    orvane::platform::PidHandle m_handle;
};

// The library's running in-process children, each held until it has exited
// (callers may let go of their handle earlier) or the application ends.
QHash<OrvaneProcess*, std::shared_ptr<OrvaneProcess>>& running()
{
    static QHash<OrvaneProcess*, std::shared_ptr<OrvaneProcess>> processes;
    static const bool clearedAtExit = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [] { processes.clear(); });
        return true;
    }();
    (void)clearedAtExit;
    return processes;
}

} // namespace

QCoro::Task<ProcessResult> inProcessRun(QString executable, QStringList arguments, ProcessOptions options)
{
    QProcess process;
    configure(process, executable, arguments, options);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Awaitables are locals: GCC 12 may destroy temporaries of co_await twice.
    auto awaitable = qCoro(process); // outlives the wait below
    QCoro::Task<bool> starting = awaitable.waitForStarted();
    if (!co_await std::move(starting))
        throw ProcessException(executable, arguments, process.errorString());
    if (process.state() != QProcess::NotRunning) {
        auto finished = qCoro(&process, &QProcess::finished);
        co_await finished;
    }
    ProcessResult result;
    result.exitCode = exitCodeOf(process);
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    co_return result;
}

QCoro::Task<std::shared_ptr<OrvaneProcess>> inProcessStart(QString executable, QStringList arguments,
                                                           ProcessOptions options)
{
    auto handle = std::make_shared<InProcessOrvaneProcess>();
    QProcess& process = handle->process();
    configure(process, executable, arguments, options);
    process.start();
    auto awaitable = qCoro(process); // outlives the wait below
    QCoro::Task<bool> starting = awaitable.waitForStarted();
    if (!co_await std::move(starting))
        throw ProcessException(executable, arguments, process.errorString());
    handle->started();
    if (!handle->hasExited()) {
        OrvaneProcess* key = handle.get();
        running().insert(key, handle);
        QObject::connect(handle.get(), &OrvaneProcess::exited, QCoreApplication::instance(), [key] {
            // Released from the event loop, not inside the child's own signal.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [keep = running().take(key)] {}, Qt::QueuedConnection);
        });
    }
    co_return handle;
}

} // namespace safe_process_detail
