#include "orvane/platform/pid_handle.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

struct ProcStat {
    char state = 0;
    qint64 parent = 0;
    quint64 startTime = 0;
};

// Reads state, parent pid and start time from /proc/<pid>/stat. The command
// name (field 2) may hold spaces and parentheses, so fields are counted from
// the last ')'.
bool readProcStat(qint64 pid, ProcStat& out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')');
    if (!close || close[1] != ' ')
        return false;
    const char* p = close + 2;
    out.state = *p;
    // Fields after the state: ppid is field 4, starttime is field 22.
    int field = 3;
    while (*p && field < 22) {
        if (*p == ' ') {
            ++field;
            if (field == 4)
                out.parent = std::strtoll(p + 1, nullptr, 10);
            if (field == 22)
                out.startTime = std::strtoull(p + 1, nullptr, 10);
        }
        ++p;
    }
    return field == 22;
}

int openPidfd(qint64 pid)
{
#if defined(SYS_pidfd_open)
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool sendThroughPidfd(int fd, int signal)
{
#if defined(SYS_pidfd_send_signal)
    return ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
#else
    (void)fd;
    (void)signal;
    return false;
#endif
}

} // namespace

PidHandle::~PidHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PidHandle::PidHandle(PidHandle&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_startTime(std::exchange(other.m_startTime, 0))
{
}

PidHandle& PidHandle::operator=(PidHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_pid = std::exchange(other.m_pid, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_startTime = std::exchange(other.m_startTime, 0);
    }
    return *this;
}

PidHandle PidHandle::open(qint64 pid, qint64 expectedParent)
{
    PidHandle handle;
    if (pid <= 0)
        return handle;
    const int fd = openPidfd(pid);
    if (fd < 0 && errno != ENOSYS)
        return handle; // the process has gone (ESRCH) or cannot be named
    ProcStat stat;
    const bool known = readProcStat(pid, stat);
    // With a pidfd open the process cannot be replaced any more, so this check
    // names the very process the caller saw.
    if (!known || (expectedParent > 0 && stat.parent != expectedParent)) {
        if (fd >= 0)
            ::close(fd);
        return handle;
    }
    handle.m_pid = pid;
    handle.m_fd = fd; // pidfds are opened close-on-exec
    handle.m_startTime = stat.startTime;
    return handle;
}

bool PidHandle::signal(int signal) const
{
    if (m_pid <= 0)
        return false;
    if (m_fd >= 0)
        return sendThroughPidfd(m_fd, signal);
    ProcStat stat;
    if (!readProcStat(m_pid, stat) || stat.startTime != m_startTime)
        return false;
    return ::kill(static_cast<pid_t>(m_pid), signal) == 0;
}

bool PidHandle::isAlive() const
{
    if (m_pid <= 0)
        return false;
    if (m_fd >= 0) {
        pollfd p{m_fd, POLLIN, 0};
        // A pidfd becomes readable when its process terminates.
        return ::poll(&p, 1, 0) == 0;
    }
    ProcStat stat;
    return readProcStat(m_pid, stat) && stat.startTime == m_startTime && stat.state != 'Z' && stat.state != 'X';
}

qint64 PidHandle::parentOf(qint64 pid)
{
    ProcStat stat;
    return pid > 0 && readProcStat(pid, stat) ? stat.parent : 0;
}

} // namespace orvane::platform
