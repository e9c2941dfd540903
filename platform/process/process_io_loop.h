#pragma once
// The host's one I/O thread for child processes: it reads every output pipe,
// writes queued input, notices each child's end (through its pidfd) and reaps it.
// Nothing here runs on the UI thread and nothing here blocks on one child.
//
// Invariants:
// - For a streamed child, every chunk read from its pipes is reported before its
//   exit, and the exit is reported after the output that is still in the pipes
//   when the child ends (read to the end of what is there, without waiting for
//   descendants that keep the pipes open).
// - A child's process group is signalled only while the child is not yet reaped:
//   until then its pid, and so the group's id, cannot belong to anybody else.

#include "process_launch.h"

#include "orvane/platform/pid_handle.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::process {

class ChildProcess {
public:
    ChildProcess(qint64 id, pid_t pid);

    qint64 id() const { return m_id; }
    pid_t pid() const { return m_pid; }

    // True until the child has terminated.
    bool isRunning() const;
    // Signals the child itself; false when it has gone.
    bool signal(int signal) const;
    // Signals the child's process group, only while the child is unreaped.
    bool signalGroup(int signal) const;

    // Loop side: reaps the child when it has ended; true with `status` set then.
    bool tryReap(int* status, bool block = false);
    int pollFd() const { return m_handle.pollFd(); }

private:
    const qint64 m_id;
    const pid_t m_pid;
    orvane::platform::PidHandle m_handle;
    mutable std::mutex m_mutex;
    bool m_reaped = false;
};

class ProcessIoLoop {
public:
    // Called on the I/O thread.
    using DataHandler = std::function<void(qint64 id, bool isStderr, const QByteArray& chunk)>;
    using ExitHandler = std::function<void(qint64 id, int status)>;
    using DoneHandler = std::function<void(bool ok)>;

    struct RunOutcome {
        bool launched = false;
        QString error; // the launch error when not launched
        int status = 0;
        qint64 pid = 0;
        QByteArray standardOutput;
        QByteArray standardError;
    };
    using RunHandler = std::function<void(RunOutcome)>;

    ProcessIoLoop(DataHandler onData, ExitHandler onExit);
    // Kills every child still running (with its group), reaps it, reports its
    // exit after its remaining output, answers pending writes with false and
    // stops the thread.
    ~ProcessIoLoop();
    ProcessIoLoop(const ProcessIoLoop&) = delete;
    ProcessIoLoop& operator=(const ProcessIoLoop&) = delete;

    // Streams the output of a launched child and reports its exit.
    void watch(std::shared_ptr<ChildProcess> child, LaunchedProcess fds);
    // Launches the request on the I/O thread with input on the null device and
    // collects both outputs until the child has exited and both pipes have ended.
    void run(LaunchRequest request, RunHandler done);
    // Queues bytes for the child's input; `done` gets whether all were written.
    // Writes and closes of one child are carried out in the order queued.
    void write(qint64 id, QByteArray bytes, DoneHandler done);
    // Closes the child's input once the writes queued before it are done.
    void closeInput(qint64 id, DoneHandler done);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orvane::process
