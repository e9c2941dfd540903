#pragma once
// A handle on one particular process, for signalling it later without the risk
// of hitting an unrelated process that has since been given the same pid.
//
// On Linux the handle is a pidfd: it names the process itself, not the number,
// so a signal sent through it reaches that process or nobody. Where pidfds are
// not available the handle remembers the process's start time and checks it
// again right before each signal.

#include <QtGlobal>

#include "orvane/platform/export.h"

namespace orvane::platform {

class ORVANE_PLATFORM_EXPORT PidHandle {
public:
    PidHandle() = default;
    ~PidHandle();
    PidHandle(PidHandle&& other) noexcept;
    PidHandle& operator=(PidHandle&& other) noexcept;
    PidHandle(const PidHandle&) = delete;
    PidHandle& operator=(const PidHandle&) = delete;

    // Opens a handle on the live process `pid`. When `expectedParent` is above 0
    // the handle is valid only if, once opened, the process's parent is that pid:
    // so a pid read from a parent table names the process the table described.
    // A pid of 0 or below, or a process that has gone, gives an invalid handle.
    static PidHandle open(qint64 pid, qint64 expectedParent = 0);

    bool isValid() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }

    // Sends `signal` to the process when it is still the one the handle was
    // opened on; false when it has gone (or the signal could not be sent).
    bool signal(int signal) const;
    // True until the process has terminated (a zombie counts as terminated).
    bool isAlive() const;
    // A descriptor that poll() reports readable once the process has terminated;
    // -1 when the system offers none (the caller then has to poll with waitpid).
    int pollFd() const { return m_fd; }

    // The parent pid of `pid` as the system reports it now; 0 when unknown.
    static qint64 parentOf(qint64 pid);

private:
    qint64 m_pid = 0;
    int m_fd = -1;
    quint64 m_startTime = 0;
};

} // namespace orvane::platform
