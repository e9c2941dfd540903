/*
 * Moves bytes between the program and its child processes on one thread that sleeps in poll. The
 * public calls only append a job and write to an eventfd; the loop thread runs the jobs, so the
 * entry list needs no lock. Each pass runs jobs, pushes queued input, polls, reads at most one
 * chunk per ready pipe, reaps ended children and then reports and drops the finished entries. The
 * job list and the stop flag share one mutex, and each child has its own, so that other threads
 * can signal it while the loop reaps. Destruction sets the flag, wakes the loop and joins it after
 * the remaining children have been killed and reported.
 */
#include "process_io_loop.h"

#include <cerrno>
#include <csignal>
#include <deque>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::process {

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// What is read from one pipe after its child has ended, at most. A pipe holds
// far less; the cap only stops a descendant that keeps writing from holding the
// exit back.
constexpr qsizetype drainLimit = 16 * 1024 * 1024;
// How often children are checked with waitpid where the system offers no pidfd.
constexpr int waitpidPollMs = 50;

// Writes into a pipe whose reader has gone raise SIGPIPE at the writing thread.
// The I/O thread blocks it, so the write fails with EPIPE whatever the program's
// disposition, and takes the pending signal back off.
void blockSigpipe()
{
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Call only after a write failed with EPIPE. The zero timeout makes sigtimedwait return at once
// when nothing is pending, which ends the loop.
void consumePendingSigpipe()
{
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGPIPE);
    const timespec now{0, 0};
    while (::sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

// Resetting to -1 makes a second call harmless and marks the pipe as ended for the checks `fd >=
// 0` elsewhere.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// ---- ChildProcess ------------------------------------------------------------

ChildProcess::ChildProcess(qint64 id, pid_t pid)
    : m_id(id), m_pid(pid), m_handle(orvane::platform::PidHandle::open(pid))
{
}

// Without a valid handle an ended child still counts as running until tryReap has collected it.
bool ChildProcess::isRunning() const
{
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return false;
    return m_handle.isValid() ? m_handle.isAlive() : true;
}

// An ended but unreaped child still accepts signals, so true does not prove that it was running.
bool ChildProcess::signal(int signal) const
{
    // While the child is unreaped its pid cannot name another process.
    std::lock_guard lock(m_mutex);
    return !m_reaped && ::kill(m_pid, signal) == 0;
}

bool ChildProcess::signalGroup(int signal) const
{
    // The group's id is the child's pid, which stays taken until the reap.
    std::lock_guard lock(m_mutex);
    return !m_reaped && ::kill(-m_pid, signal) == 0;
}

// waitpid and the change of m_reaped happen under the mutex that the signal methods take, so no
// signal can fall between the release of the pid and the flag. Gives true once per child; later
// calls return false and leave `status` alone. With `block` the mutex is held until the child
// ends, so the caller kills it first.
bool ChildProcess::tryReap(int* status, bool block)
{
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return false;
    for (;;) {
        const pid_t result = ::waitpid(m_pid, status, block ? 0 : WNOHANG);
        if (result == m_pid) {
            m_reaped = true;
            return true;
        }
        if (result < 0 && errno == EINTR)
            continue;
        // 1 << 8 is 256, the wait status of a normal exit with code 1, so the child is reported as
        // failed and its entry can still finish.
        if (result < 0) {
            // Reaped elsewhere (nothing in this program does so): the status is lost.
            m_reaped = true;
            *status = 1 << 8;
            return true;
        }
        return false;
    }
}

// ---- ProcessIoLoop -------------------------------------------------------------

namespace {

// One queued write or close. `offset` counts the bytes the pipe has taken, so a partial write
// resumes there in a later pass.
struct InputOp {
    QByteArray data;
    qsizetype offset = 0;
    bool close = false;
    ProcessIoLoop::DoneHandler done;
};

// The loop's record of one child, which owns the three descriptors (-1: closed or never there). A
// streamed entry passes output on as it arrives; an entry of run gathers it in the buffers and
// answers through runDone.
struct Entry {
    std::shared_ptr<ChildProcess> child;
    bool streamed = true;
    int in = -1;
    int out = -1;
    int err = -1;
    std::deque<InputOp> input;
    bool exited = false;
    int status = 0;
    ProcessIoLoop::RunHandler runDone;
    QByteArray outBuffer;
    QByteArray errBuffer;
};

} // namespace

struct ProcessIoLoop::Impl {
    DataHandler onData;
    ExitHandler onExit;

    std::mutex jobsMutex;
    std::vector<std::function<void()>> jobs;
    bool stopping = false;
    int wakeFd = -1;
    std::thread thread;

    // Touched only on the I/O thread.
    std::vector<std::unique_ptr<Entry>> entries;
    // Every read lands here first; only what was read is copied on.
    std::vector<char> readBuffer = std::vector<char>(readChunk);

    // The eventfd keeps its count until it is read, so a wake written before the loop reaches poll
    // still ends that poll. Jobs run in the order posted, so a watch posted before a write for the
    // same id has its entry ready.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Entries of run all carry id 0 and are skipped. A reported child is no longer in the list, so
    // late writes to it are answered with false.
    Entry* find(qint64 id)
    {
        for (auto& entry : entries)
            if (entry->streamed && entry->child->id() == id)
                return entry.get();
        return nullptr;
    }

    void deliver(Entry& entry, bool isStderr, QByteArrayView chunk)
    {
        if (entry.streamed)
            onData(entry.child->id(), isStderr, chunk.toByteArray());
        else
            (isStderr ? entry.errBuffer : entry.outBuffer).append(chunk);
    }

    // Reads once from the pipe; false when nothing more is there for now (the
    // pipe is empty, or it has ended and is closed).
    bool readOnce(Entry& entry, int& fd, bool isStderr)
    {
        if (fd < 0)
            return false;
        ssize_t n;
        do {
            n = ::read(fd, readBuffer.data(), readBuffer.size());
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            deliver(entry, isStderr, QByteArrayView(readBuffer.data(), n));
            return true;
        }
        if (n < 0 && errno == EAGAIN)
            return false;
        // A read of 0 means that no writer is left. Without the close, poll would report the
        // hang-up again and again and the loop would spin.
        closeFd(fd); // end of the pipe, or an error that ends it
        return false;
    }

    // Reads what the pipe holds now, without waiting for more.
    void drain(Entry& entry, int& fd, bool isStderr)
    {
        // Each read counts as a full chunk however little it returned, so the limit is 16 MiB / 64
        // KiB = 256 reads.
        for (qsizetype read = 0; fd >= 0 && read < drainLimit; read += readChunk)
            if (!readOnce(entry, fd, isStderr))
                break;
    }

    // Works the queue from the front until it is empty or the pipe is full. For example, if the
    // pipe takes 65536 of 100000 bytes, offset stays at 65536 and the other 34464 follow once poll
    // reports room. An empty write on an open pipe succeeds at once.
    void pumpInput(Entry& entry)
    {
        while (!entry.input.empty()) {
            InputOp& op = entry.input.front();
            // Once the input is closed, each operation still queued is answered with false.
            if (entry.in < 0) {
                finishOp(entry, false);
                continue;
            }
            if (op.close) {
                const bool ok = ::close(entry.in) == 0;
                // Linux releases the descriptor even when close reports an error, so it must not
                // be closed a second time.
                entry.in = -1;
                finishOp(entry, ok);
                continue;
            }
            while (op.offset < op.data.size()) {
                const ssize_t n = ::write(entry.in, op.data.constData() + op.offset, op.data.size() - op.offset);
                if (n > 0) {
                    op.offset += n;
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else if (n < 0 && errno == EAGAIN) {
                    return; // wait until the pipe takes more
                } else {
                    if (n < 0 && errno == EPIPE)
                        consumePendingSigpipe();
                    break; // the reader has gone (EPIPE) or the pipe failed
                }
            }
            finishOp(entry, op.offset == op.data.size());
        }
    }

    // The handler is moved out before the pop destroys its operation, and is called last.
    // References to the front operation are invalid afterwards.
    void finishOp(Entry& entry, bool ok)
    {
        DoneHandler done = std::move(entry.input.front().done);
        entry.input.pop_front();
        if (done)
            done(ok);
    }

    void failInput(Entry& entry)
    {
        while (!entry.input.empty())
            finishOp(entry, false);
    }

    // Reports a finished entry; true when it can be dropped.
    bool finishIfDone(Entry& entry)
    {
        if (!entry.exited)
            return false;
        // The order matters: the last output goes out before the exit, and unanswered writes get
        // their false before it too.
        if (entry.streamed) {
            drain(entry, entry.out, false);
            drain(entry, entry.err, true);
            closeFd(entry.out);
            closeFd(entry.err);
            closeFd(entry.in);
            failInput(entry);
            onExit(entry.child->id(), terminationStatus(entry.status));
            return true;
        }
        // A descendant that inherited a pipe keeps the run open after the child itself has exited;
        // the loop goes on polling the pipes until both have ended.
        if (entry.out >= 0 || entry.err >= 0)
            return false; // run waits for the end of both outputs
        RunOutcome outcome;
        outcome.launched = true;
        outcome.status = terminationStatus(entry.status);
        outcome.pid = entry.child->pid();
        outcome.standardOutput = std::move(entry.outBuffer);
        outcome.standardError = std::move(entry.errBuffer);
        RunHandler done = std::move(entry.runDone);
        done(std::move(outcome));
        return true;
    }

    void runJobs()
    {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard lock(jobsMutex);
            // Swapping the list out lets the jobs run without the lock, so posting is not held up
            // by a slow job and a job may itself post.
            taken.swap(jobs);
        }
        for (auto& job : taken)
            job();
    }

    bool isStopping()
    {
        std::lock_guard lock(jobsMutex);
        return stopping;
    }

    void loop()
    {
        std::vector<pollfd> fds;
        while (!isStopping()) {
            // Jobs come before the pump, so new input is tried in the same pass; whatever is still
            // queued at poll is waiting for a full pipe.
            runJobs();
            for (auto& entry : entries)
                pumpInput(*entry);

            fds.clear();
            fds.push_back({wakeFd, POLLIN, 0});
            bool pollWaitpid = false;
            for (auto& entry : entries) {
                if (entry->out >= 0)
                    fds.push_back({entry->out, POLLIN, 0});
                if (entry->err >= 0)
                    fds.push_back({entry->err, POLLIN, 0});
                // An idle pipe is nearly always writable, so asking for POLLOUT with nothing
                // queued would wake the loop constantly.
                if (entry->in >= 0 && !entry->input.empty())
                    fds.push_back({entry->in, POLLOUT, 0});
                if (!entry->exited) {
                    if (entry->child->pollFd() >= 0)
                        fds.push_back({entry->child->pollFd(), POLLIN, 0});
                    else
                        pollWaitpid = true;
                }
            }
            // With no timeout the loop sleeps until a descriptor or the eventfd wakes it; one
            // child without a pidfd is enough to switch to the 50 ms checks.
            const int ready = ::poll(fds.data(), fds.size(), pollWaitpid ? waitpidPollMs : -1);
            if (ready < 0 && errno != EINTR)
                break;
            // Reading resets the count to zero, so many posts cost one wake; without it poll would
            // return at once each time.
            if (fds[0].revents & POLLIN) {
                quint64 count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
            }
            // Any nonzero result counts, not only POLLIN: a pipe whose writers have gone may
            // report just POLLHUP, and the read that follows finds its end.
            auto revents = [&](int fd) -> short {
                if (fd < 0)
                    return 0;
                for (const pollfd& p : fds)
                    if (p.fd == fd)
                        return p.revents;
                return 0;
            };
            // One chunk per pipe and pass keeps a child with heavy output from holding up the
            // others.
            for (auto& entry : entries) {
                if (revents(entry->out))
                    readOnce(*entry, entry->out, false);
                if (revents(entry->err))
                    readOnce(*entry, entry->err, true);
                if (entry->in >= 0 && revents(entry->in))
                    pumpInput(*entry);
                // tryReap does not block here, so trying children that are still running is
                // harmless.
                if (!entry->exited && (pollWaitpid || revents(entry->child->pollFd())))
                    entry->exited = entry->child->tryReap(&entry->status);
            }
            // The exit and run handlers are called from inside this removal, so they must not
            // change `entries` directly; a posted job waits for the next pass.
            std::erase_if(entries, [this](const std::unique_ptr<Entry>& entry) { return finishIfDone(*entry); });
        }
        shutDown();
    }

    void shutDown()
    {
        // Jobs posted before the stop still run: a child handed over late gets an entry and is
        // killed below, and a late write is queued and then answered with false.
        runJobs();
        for (auto& entry : entries) {
            if (!entry->exited) {
                // The group goes first and both signals precede the reap, because after it neither
                // is sent any more. SIGKILL cannot be ignored, which is what lets the blocking
                // reap end.
                entry->child->signalGroup(SIGKILL);
                entry->child->signal(SIGKILL);
                entry->exited = entry->child->tryReap(&entry->status, true);
            }
            // Closing both outputs is what lets finishIfDone report a run; streamed entries are
            // drained there instead.
            if (!entry->streamed) {
                // Descendants may keep the pipes open: take what is there.
                drain(*entry, entry->out, false);
                drain(*entry, entry->err, true);
                closeFd(entry->out);
                closeFd(entry->err);
            }
            closeFd(entry->in);
            failInput(*entry);
            entry->exited = true;
            finishIfDone(*entry);
        }
        entries.clear();
    }
};

// The handlers and the eventfd are set before the thread starts, since it uses them without a
// lock.
ProcessIoLoop::ProcessIoLoop(DataHandler onData, ExitHandler onExit) : d(std::make_unique<Impl>())
{
    d->onData = std::move(onData);
    d->onExit = std::move(onExit);
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->thread = std::thread([impl = d.get()] {
        blockSigpipe();
        impl->loop();
    });
}

// Must not run on the I/O thread, for instance from a handler, because it joins that thread.
// Handlers can still be called until the join returns, so what they use has to live that long.
ProcessIoLoop::~ProcessIoLoop()
{
    {
        std::lock_guard lock(d->jobsMutex);
        d->stopping = true;
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeFd, &one, sizeof one);
    d->thread.join();
    ::close(d->wakeFd);
}

// The loop takes over the three descriptors and closes them.
void ProcessIoLoop::watch(std::shared_ptr<ChildProcess> child, LaunchedProcess fds)
{
    d->post([impl = d.get(), child = std::move(child), fds] {
        auto entry = std::make_unique<Entry>();
        entry->child = child;
        entry->in = fds.stdinFd;
        entry->out = fds.stdoutFd;
        entry->err = fds.stderrFd;
        impl->entries.push_back(std::move(entry));
    });
}

// `done` is called exactly once on the I/O thread: at once with the error if the launch fails,
// otherwise when the entry finishes or the loop shuts down.
void ProcessIoLoop::run(LaunchRequest request, RunHandler done)
{
    d->post([impl = d.get(), request = std::move(request), done = std::move(done)]() mutable {
        QString error;
        const std::optional<LaunchedProcess> launched = launchProcess(request, StdinMode::Null, &error);
        if (!launched) {
            RunOutcome outcome;
            outcome.error = error;
            done(std::move(outcome));
            return;
        }
        auto entry = std::make_unique<Entry>();
        entry->child = std::make_shared<ChildProcess>(0, launched->pid);
        entry->streamed = false;
        entry->out = launched->stdoutFd;
        entry->err = launched->stderrFd;
        entry->runDone = std::move(done);
        impl->entries.push_back(std::move(entry));
    });
}

void ProcessIoLoop::write(qint64 id, QByteArray bytes, DoneHandler done)
{
    d->post([impl = d.get(), id, bytes = std::move(bytes), done = std::move(done)]() mutable {
        Entry* entry = impl->find(id);
        if (!entry) {
            done(false);
            return;
        }
        // Only queued here; the pump later in the same pass makes the first attempt to write.
        entry->input.push_back(InputOp{std::move(bytes), 0, false, std::move(done)});
    });
}

void ProcessIoLoop::closeInput(qint64 id, DoneHandler done)
{
    d->post([impl = d.get(), id, done = std::move(done)]() mutable {
        Entry* entry = impl->find(id);
        if (!entry) {
            done(false);
            return;
        }
        entry->input.push_back(InputOp{{}, 0, true, std::move(done)});
    });
}

} // namespace orvane::process
