// Stops a child process together with every process below it.
#include "infra/process/process_tree_kill_helper.h"

#include "infra/process/safe_process_helper.h"

#include "orvane/platform/pid_handle.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

using orvane::platform::PidHandle;

namespace {

const QRegularExpression& unixPidPpid()
{
    static const QRegularExpression pattern(u"^\\s*(\\d+)\\s+(\\d+)\\s*$"_s);
    return pattern;
}

qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

// The parent table of every process, from ps; nullopt when ps cannot be run or
// fails. (Linux's ps wants both columns in one -o list.)
QCoro::Task<std::optional<PidParentTable>> readParentTable()
{
    try {
        // A local task, not a temporary of co_await: GCC 12 destroys those twice
        // when the task throws.
        QCoro::Task<ProcessResult> listing = SafeProcessHelper::run(u"ps"_s, {u"-axo"_s, u"pid=,ppid="_s});
        const ProcessResult result = co_await std::move(listing);
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return ProcessTreeKillHelper::parseUnixPidPpid(result.standardOutput);
    } catch (...) {
        co_return std::nullopt;
    }
}

// `pid` and its descendants with the parent the table gave each (0 when the
// table could not be read, and for the pid alone); empty for a pid of 0 or
// below and for the application's own.
QCoro::Task<QList<QPair<qint64, qint64>>> readTree(qint64 pid)
{
    QList<QPair<qint64, qint64>> tree;
    if (pid <= 0 || pid == ownPid())
        co_return tree;
    auto readParentTableTask = readParentTable();
    const std::optional<PidParentTable> table = co_await readParentTableTask;
    if (!table) {
        tree.append({pid, 0});
        co_return tree;
    }
    QHash<qint64, qint64> parentOf;
    for (const QPair<qint64, qint64>& entry : *table)
        parentOf.insert(entry.first, entry.second);
    QList<qint64> pids = ProcessTreeKillHelper::descendantPidsFromPpids(*table, pid, ownPid());
    if (pids.isEmpty())
        pids << pid;
    for (qint64 member : pids)
        tree.append({member, parentOf.value(member, 0)});
    co_return tree;
}

// Handles on `pid` and its descendants, each checked against the parent the
// table gave it; the pid alone when the table cannot be read.
QCoro::Task<std::vector<PidHandle>> snapshotTree(qint64 pid)
{
    auto readTreeTask = readTree(pid);
    const QList<QPair<qint64, qint64>> tree = co_await readTreeTask;
    std::vector<PidHandle> handles;
    for (const auto& [member, parent] : tree) {
        PidHandle handle = PidHandle::open(member, parent);
        if (handle.isValid())
            handles.push_back(std::move(handle));
    }
    co_return handles;
}

// The tree of a process that still runs. One that has already ended names
// nobody any more: its pid may be someone else's by now.
QCoro::Task<std::vector<PidHandle>> snapshotOf(std::shared_ptr<OrvaneProcess> process)
{
    if (process->hasExited())
        co_return std::vector<PidHandle>{};
    QCoro::Task<std::vector<PidHandle>> snapshot = snapshotTree(process->pid());
    co_return co_await std::move(snapshot);
}

void signalHandles(const std::vector<PidHandle>& handles, int signal, qint64 except)
{
    for (const PidHandle& handle : handles)
        if (handle.pid() != except)
            handle.signal(signal); // a process that has gone is skipped
}

} // namespace

QCoro::Task<void> ProcessTreeKillHelper::terminateOrvaneProcess(std::shared_ptr<OrvaneProcess> process,
                                                                std::chrono::milliseconds grace)
{
    const qint64 pid = process->pid();
    QCoro::Task<std::vector<PidHandle>> snapshot = snapshotOf(process); // a local, see readParentTable
    const std::vector<PidHandle> tree = co_await std::move(snapshot);
    process->kill(SIGTERM);
    signalHandles(tree, SIGTERM, pid);
    auto exitCodeWithinGraceTask = process->exitCodeWithin(grace);
    if (co_await exitCodeWithinGraceTask)
        co_return;
    process->kill(SIGKILL);
    signalHandles(tree, SIGKILL, 0);
    auto exitCodeWithinTask = process->exitCodeWithin(killWait);
    co_await exitCodeWithinTask;
}

QCoro::Task<void> ProcessTreeKillHelper::killOrvaneProcessTree(std::shared_ptr<OrvaneProcess> process)
{
    const qint64 pid = process->pid();
    QCoro::Task<std::vector<PidHandle>> snapshot = snapshotOf(process); // a local, see readParentTable
    const std::vector<PidHandle> tree = co_await std::move(snapshot);
    process->kill(SIGKILL);
    signalHandles(tree, SIGKILL, pid);
}

QCoro::Task<std::optional<PidParentTable>> ProcessTreeKillHelper::parentTable()
{
    auto reading = readParentTable();
    co_return co_await reading;
}

QCoro::Task<QList<qint64>> ProcessTreeKillHelper::listDescendantPidsInclusive(qint64 pid)
{
    auto readTreeTask2 = readTree(pid);
    const QList<QPair<qint64, qint64>> tree = co_await readTreeTask2;
    QList<qint64> pids;
    pids.reserve(tree.size());
    for (const QPair<qint64, qint64>& member : tree)
        pids << member.first;
    co_return pids;
}

QList<qint64> ProcessTreeKillHelper::descendantPidsFromPpids(const PidParentTable& parents, qint64 root, qint64 own)
{
    QList<qint64> result;
    if (root < 1 || root == own)
        return result;
    QHash<qint64, QList<qint64>> children;
    for (const auto& [pid, parent] : parents)
        children[parent] << pid;
    QList<qint64> stack{root};
    QSet<qint64> seen;
    while (!stack.isEmpty() && result.size() < maxTreeSize) {
        const qint64 pid = stack.takeLast();
        if (pid == own || seen.contains(pid))
            continue;
        seen.insert(pid);
        result << pid;
        stack << children.value(pid);
    }
    return result;
}

PidParentTable ProcessTreeKillHelper::parseUnixPidPpid(const QString& text)
{
    PidParentTable table;
    QHash<qint64, qsizetype> index;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = unixPidPpid().match(line);
        if (!match.hasMatch())
            continue;
        bool pidOk = false;
        bool parentOk = false;
        const qint64 pid = match.captured(1).toLongLong(&pidOk);
        const qint64 parent = match.captured(2).toLongLong(&parentOk);
        if (!pidOk || !parentOk)
            continue;
        const auto it = index.constFind(pid);
        if (it != index.constEnd()) {
            table[*it].second = parent;
        } else {
            index.insert(pid, table.size());
            table.append({pid, parent});
        }
    }
    return table;
}
