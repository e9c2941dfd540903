/*
 * Keeps a run file of the children that were started and, at the next start, ends those still
 * running. A child counts as the same process only when pid, start time and boot id all agree.
 * add() and remove() change the map and rewrite the file from it under the mutex.
 * terminateLeftovers() must run before the first add(), which would replace the earlier run's
 * entries with this run's alone.
 */
#include "process/child_run_file.h"

#include "firebase/common/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace orvane::process {

namespace {

// Start times count from boot, so after a restart the same pid and start time can belong to
// another process; the boot id tells them apart.
QString bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

// The group the process leads, or none: children are started as group leaders.
bool leadsGroup(qint64 pid)
{
    return ::getpgid(pid_t(pid)) == pid_t(pid);
}

// The group is signalled only when the child leads it: otherwise -pid would name a group that is
// not the child's.
void signalChild(qint64 pid, int signal)
{
    if (leadsGroup(pid))
        ::kill(-pid_t(pid), signal);
    ::kill(pid_t(pid), signal);
}

} // namespace

ChildRunFile::ChildRunFile(QString path) : m_path(std::move(path)) {}

quint64 ChildRunFile::startTimeOf(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces and parentheses: fields count from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // From "42 (a) b) S 1 ..." this leaves "S 1 ...", so fields[0] is S. A zombie (Z) counts as
    // gone.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 3 (state) is fields[0]; field 22 (starttime) is fields[19].
    if (fields.size() < 20 || fields.at(0) == "Z")
        return 0;
    return fields.at(19).toULongLong();
}

int ChildRunFile::terminateLeftovers(std::chrono::milliseconds grace)
{
    QFile file(m_path);
    QList<qint64> alive;
    const QString boot = bootId();
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() != 3)
                continue;
            const qint64 pid = parts.at(0).toLongLong();
            const quint64 started = parts.at(1).toULongLong();
            // A start time of 0 is refused because startTimeOf() answers 0 for a process that has
            // gone, and the two would match. Pids of 1 and below stay out: kill() reads 0 and
            // negative numbers as groups.
            if (pid > 1 && pid != ::getpid() && started != 0 && QString::fromLatin1(parts.at(2)) == boot &&
                startTimeOf(pid) == started)
                alive.append(pid);
        }
        file.close();
    }
    QList<std::pair<qint64, quint64>> signalled;
    for (const qint64 pid : alive) {
        signalled.append({pid, startTimeOf(pid)});
        signalChild(pid, SIGTERM);
    }
    // Waits for the processes themselves, at start-up, before anything else runs.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    const auto stillThere = [&] {
        for (const auto& [pid, started] : signalled)
            if (startTimeOf(pid) == started)
                return true;
        return false;
    };
    while (stillThere() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(20);
    // What outlasted SIGTERM is killed; the start time is compared again because a pid may change
    // hands during the wait.
    for (const auto& [pid, started] : signalled)
        if (startTimeOf(pid) == started)
            signalChild(pid, SIGKILL);
    {
        std::lock_guard lock(m_mutex);
        m_children.clear();
        write();
    }
    return int(alive.size());
}

void ChildRunFile::add(qint64 pid)
{
    // A child that has already ended gives 0 and is not recorded.
    const quint64 started = startTimeOf(pid);
    if (started == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_children[pid] = Entry{started, bootId()};
    write();
}

void ChildRunFile::remove(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    if (m_children.erase(pid) > 0)
        write();
}

// The caller holds m_mutex. QSaveFile writes to a temporary file and renames it on commit(), so a
// crash halfway leaves the previous file whole.
void ChildRunFile::write()
{
    if (m_path.isEmpty())
        return;
    if (m_children.empty()) {
        QFile::remove(m_path);
        return;
    }
    orvane::platform::firebase::ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    QByteArray text;
    for (const auto& [pid, entry] : m_children)
        text += QByteArray::number(pid) + ' ' + QByteArray::number(entry.startTime) + ' ' + entry.boot.toLatin1() + '\n';
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text);
    file.commit();
}

} // namespace orvane::process
