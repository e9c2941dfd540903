#pragma once
// The children this program started, kept in a small run file (pid, start time
// and boot of each), so that a run that was killed outright (SIGKILL, a crash)
// leaves no orphans: the next start terminates each recorded child that is
// still the same process. A pid alone is never enough: after the child ended,
// the system may have given its number to a stranger (D2: foreign processes
// are never signalled).

#include <QString>

#include <chrono>
#include <map>
#include <mutex>

namespace orvane::process {

class ChildRunFile {
public:
    explicit ChildRunFile(QString path);

    // Terminates the recorded children that are still the same processes
    // (SIGTERM to the child and its group, SIGKILL after `grace`), then empties
    // the file. Answers how many were still running.
    int terminateLeftovers(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

    // Records a child (its start time is read now), and forgets one that ended.
    void add(qint64 pid);
    void remove(qint64 pid);

    const QString& path() const { return m_path; }

    // The process's start time in clock ticks after boot; 0 when it is gone.
    static quint64 startTimeOf(qint64 pid);

private:
    struct Entry {
        quint64 startTime = 0;
        QString boot;
    };
    void write();

    QString m_path;
    std::mutex m_mutex;
    std::map<qint64, Entry> m_children;
};

} // namespace orvane::process
