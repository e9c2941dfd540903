#include "services/preview/preview_port_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/process/safe_process_helper.h"

#include "orvane/platform/pid_handle.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    auto waiting = AppClock::instance().delay(duration);
    co_await waiting;
}

// Signals the listeners that `mayStop` accepts; the others are left alone.
void signalListeners(const QList<qint64>& pids, const PreviewPortHelper::ListenerFilter& mayStop, int signal)
{
    for (qint64 pid : pids) {
        if (!mayStop || !mayStop(pid))
            continue;
        const orvane::platform::PidHandle handle = orvane::platform::PidHandle::open(pid);
        if (handle.isValid())
            handle.signal(signal);
    }
}

} // namespace

QString PreviewPortHelper::inUseByAnotherProgramText(int port)
{
    return u"Port %1 is in use by another program"_s.arg(port);
}

QCoro::Task<bool> PreviewPortHelper::isLoopbackPortAvailable(int port)
{
    if (!isValidPort(port))
        co_return false;
    bool bound = false;
    {
        QTcpServer server;
        bound = server.listen(QHostAddress::LocalHost, quint16(port));
        server.close();
    }
    if (!bound)
        co_return false;
    auto settle = pause(bindSettle);
    co_await settle;
    co_return true;
}

QList<qint64> PreviewPortHelper::parsePidLines(const QString& output, qint64 ownPid)
{
    QList<qint64> pids;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (ok && pid > 0 && pid != ownPid && !pids.contains(pid))
            pids.append(pid);
    }
    return pids;
}

QCoro::Task<QList<qint64>> PreviewPortHelper::listeningPids(int port)
{
    if (!isValidPort(port))
        co_return {};
    try {
        auto listing = SafeProcessHelper::runWithTimeout(
            u"lsof"_s, {u"-nP"_s, u"-iTCP:%1"_s.arg(port), u"-sTCP:LISTEN"_s, u"-t"_s}, std::chrono::seconds(10));
        const ProcessResult result = co_await listing;
        if (result.exitCode != 0)
            co_return {};
        co_return parsePidLines(result.standardOutput, QCoreApplication::applicationPid());
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<void> PreviewPortHelper::releaseLoopbackPort(int port, ListenerFilter mayStop)
{
    if (!isValidPort(port))
        co_return;
    auto first = listeningPids(port);
    const QList<qint64> listeners = co_await first;
    signalListeners(listeners, mayStop, SIGTERM);
    auto settle = pause(forcePause);
    co_await settle;
    auto second = listeningPids(port);
    const QList<qint64> remaining = co_await second;
    signalListeners(remaining, mayStop, SIGKILL);
}

QCoro::Task<void> PreviewPortHelper::ensureLoopbackPortAvailable(int port, ListenerFilter mayStop)
{
    for (int attempt = 0; attempt < ensureAttempts; ++attempt) {
        auto testing = isLoopbackPortAvailable(port);
        if (co_await testing)
            co_return;
        // A listener nobody vouches for is another program's: it keeps its port.
        auto listing = listeningPids(port);
        const QList<qint64> listeners = co_await listing;
        for (qint64 pid : listeners)
            if (!mayStop || !mayStop(pid))
                throw PreviewPortException(inUseByAnotherProgramText(port));
        auto releasing = releaseLoopbackPort(port, mayStop);
        co_await releasing;
        auto settle = pause(attemptStep * (attempt + 1));
        co_await settle;
        auto again = isLoopbackPortAvailable(port);
        if (co_await again)
            co_return;
    }
    throw PreviewPortException(
        u"Preview port %1 is still in use. Stop other previews and try again."_s.arg(port));
}
