// Loopback ports of the system's own servers: whether one is free, and freeing it.
#include "services/preview/preview_port_helper.h"

#include "infra/async/serial_queue.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"

#include "orvane/platform/pid_handle.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    auto waiting = AppClock::instance().delay(duration);
    co_await waiting;
}

struct Listening {
    PreviewPortHelper::Listeners listeners;
    PidParentTable table;
};

// Runs lsof once for the port's listeners and the process table once to tell
// this program's children from other programs.
QCoro::Task<Listening> readListeners(int port)
{
    Listening out;
    if (!PreviewPortHelper::isValidPort(port))
        co_return out;
    QList<qint64> pids;
    try {
        auto listing = SafeProcessHelper::runWithTimeout(
            u"lsof"_s, {u"-nP"_s, u"-iTCP:%1"_s.arg(port), u"-sTCP:LISTEN"_s, u"-t"_s}, PreviewPortHelper::lsofLimit);
        const ProcessResult result = co_await listing;
        if (result.exitCode != 0)
            co_return out; // nobody listens (or lsof failed): nothing to end
        pids = PreviewPortHelper::parsePidLines(result.standardOutput, QCoreApplication::applicationPid());
    } catch (...) {
        co_return out;
    }
    if (pids.isEmpty())
        co_return out;
    auto reading = ProcessTreeKillHelper::parentTable();
    const std::optional<PidParentTable> table = co_await reading;
    if (!table) {
        out.listeners.foreign = pids;
        co_return out;
    }
    out.table = *table;
    out.listeners = PreviewPortHelper::splitByAncestor(pids, *table, QCoreApplication::applicationPid());
    co_return out;
}

// Signals each pid through a handle checked against the parent the table gave
// it, so a pid recycled since the listing is never reached.
void signalOwn(const Listening& listening, int signal)
{
    QHash<qint64, qint64> parentOf;
    for (const auto& [pid, parent] : listening.table)
        parentOf.insert(pid, parent);
    for (qint64 pid : listening.listeners.own) {
        const orvane::platform::PidHandle handle = orvane::platform::PidHandle::open(pid, parentOf.value(pid, 0));
        if (handle.isValid())
            handle.signal(signal);
    }
}

} // namespace

QString PreviewPortHelper::inUseByAnotherProgramText(int port)
{
    return u"Port %1 is in use by another program"_s.arg(port);
}

QString PreviewPortHelper::stillInUseText(int port, const QString& lastError)
{
    QString text = u"Preview port %1 is still in use. Stop other previews and try again."_s.arg(port);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u")"_s;
    return text;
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

PreviewPortHelper::Listeners PreviewPortHelper::splitByAncestor(const QList<qint64>& pids, const PidParentTable& table,
                                                                qint64 ancestor)
{
    QHash<qint64, qint64> parentOf;
    for (const auto& [pid, parent] : table)
        parentOf.insert(pid, parent);
    Listeners out;
    for (qint64 pid : pids) {
        if (pid == ancestor)
            continue;
        bool own = false;
        QSet<qint64> seen;
        for (qint64 at = parentOf.value(pid, 0); at > 0 && !seen.contains(at); at = parentOf.value(at, 0)) {
            if (at == ancestor) {
                own = true;
                break;
            }
            seen.insert(at);
        }
        (own ? out.own : out.foreign).append(pid);
    }
    return out;
}

QCoro::Task<PreviewPortHelper::Listeners> PreviewPortHelper::listeners(int port)
{
    auto reading = readListeners(port);
    const Listening listening = co_await reading;
    co_return listening.listeners;
}

namespace {

// Whether something listens on the loopback port now (a bind test, no pause).
bool isBound(int port)
{
    QTcpServer probe;
    const bool free = probe.listen(QHostAddress::LocalHost, quint16(port));
    probe.close();
    return !free;
}

// The release; true when one of this program's listeners was signalled.
QCoro::Task<bool> releaseOwnListeners(int port)
{
    if (!PreviewPortHelper::isValidPort(port) || !isBound(port))
        co_return false; // nobody listens: no lsof to run
    auto first = readListeners(port);
    const Listening listening = co_await first;
    if (!listening.listeners.foreign.isEmpty())
        throw PreviewPortException(PreviewPortHelper::inUseByAnotherProgramText(port));
    if (listening.listeners.own.isEmpty())
        co_return false;
    signalOwn(listening, SIGTERM);
    auto settle = pause(PreviewPortHelper::forcePause);
    co_await settle;
    auto second = readListeners(port);
    const Listening remaining = co_await second;
    signalOwn(remaining, SIGKILL);
    co_return true;
}

} // namespace

QCoro::Task<void> PreviewPortHelper::releaseLoopbackPort(int port)
{
    auto releasing = releaseOwnListeners(port);
    co_await releasing;
}

QCoro::Task<void> PreviewPortHelper::ensureLoopbackPortAvailable(int port)
{
    QString lastError;
    for (int attempt = 0; attempt < ensureAttempts; ++attempt) {
        auto testing = isLoopbackPortAvailable(port);
        if (co_await testing)
            co_return;
        try {
            auto releasing = releaseLoopbackPort(port);
            co_await releasing;
        } catch (const PreviewPortException&) {
            throw; // another program's port: retrying cannot free it
        } catch (const std::exception& error) {
            lastError = ErrorText::of(error);
        }
        auto settle = pause(attemptStep * (attempt + 1));
        co_await settle;
        auto again = isLoopbackPortAvailable(port);
        if (co_await again)
            co_return;
    }
    throw PreviewPortException(stillInUseText(port, lastError));
}

namespace {

SerialQueue& webRunnerPortGate()
{
    static SerialQueue gate;
    return gate;
}

QCoro::Task<bool> releaseQuietly(int port)
{
    try {
        auto releasing = releaseOwnListeners(port);
        co_return co_await releasing;
    } catch (...) {
        co_return false; // another program's port stays as it is
    }
}

// No runner of this program serves the shared runner's ports; a child left
// on them by an older preview is ended, and the ports get a moment to settle.
QCoro::Task<void> releaseWebRunnerPorts(QList<int> ports)
{
    bool ended = false;
    for (const int port : ports) {
        auto releasing = releaseQuietly(port);
        ended = co_await releasing || ended;
    }
    if (ended) {
        auto settle = pause(WebPreviewRunner::stopAllPause);
        co_await settle;
    }
}

} // namespace

QCoro::Task<void> WebPreviewRunner::stopAll()
{
    return stopAll({sharedRunnerPorts.begin(), sharedRunnerPorts.end()});
}

QCoro::Task<void> WebPreviewRunner::stopAll(QList<int> ports)
{
    auto gated = webRunnerPortGate().run<void>([ports] { return releaseWebRunnerPorts(ports); });
    co_await gated;
}
