/*
 * Buffers a child's output until someone listens, and ends its streams and exit code in a fixed
 * order. Chunks enter through add and go to the kept list or straight to the listener; listen
 * replays that list first. finish closes both streams, then stores the code and emits exited,
 * which wakes the waiting coroutines.
 */
#include "infra/process/orvane_process.h"

#include "infra/process/signal_wait.h"

using safe_process_detail::signalWithin;

void ProcessOutputStream::listen(QObject* context, ChunkHandler onChunk, std::function<void()> onDone)
{
    m_listening = true;
    m_hasContext = context != nullptr;
    m_context = context;
    m_onChunk = std::move(onChunk);
    m_onDone = std::move(onDone);
    const QList<QByteArray> kept = std::exchange(m_kept, {});
    for (const QByteArray& chunk : kept) {
        // Checked before each chunk, because the handler call for the previous one may have
        // destroyed the context.
        if (!listenerAlive())
            return;
        if (m_onChunk)
            m_onChunk(chunk);
    }
    if (m_closed && listenerAlive() && m_onDone)
        std::exchange(m_onDone, {})();
}

QCoro::Task<bool> ProcessOutputStream::waitClosed(std::chrono::milliseconds limit)
{
    if (m_closed)
        co_return true;
    auto signalWithinTask = signalWithin(this, &ProcessOutputStream::closed, limit);
    co_return co_await signalWithinTask;
}

void ProcessOutputStream::add(const QByteArray& chunk)
{
    if (m_closed || chunk.isEmpty())
        return;
    if (!m_listening) {
        m_kept << chunk;
        return;
    }
    if (listenerAlive() && m_onChunk)
        m_onChunk(chunk);
}

void ProcessOutputStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The handler is taken out of the member before it runs, so it cannot run twice.
    if (listenerAlive() && m_onDone)
        std::exchange(m_onDone, {})();
    Q_EMIT closed();
}

OrvaneProcess::OrvaneProcess(qint64 pid) : m_pid(pid) {}

OrvaneProcess::~OrvaneProcess() = default;

QCoro::Task<int> OrvaneProcess::exitCode()
{
    if (!m_exitCode) {
        auto exitedTask = signalWithin(this, &OrvaneProcess::exited, std::nullopt);
        co_await exitedTask;
    }
    co_return m_exitCode.value_or(1);
}

QCoro::Task<std::optional<int>> OrvaneProcess::exitCodeWithin(std::chrono::milliseconds limit)
{
    if (m_exitCode)
        co_return m_exitCode;
    // The handle may be destroyed during the wait; the result is then nullopt and no member is
    // read.
    QPointer<OrvaneProcess> self(this);
    auto signalWithinTask2 = signalWithin(this, &OrvaneProcess::exited, limit);
    const bool exited = co_await signalWithinTask2;
    if (!exited || !self)
        co_return std::nullopt;
    co_return m_exitCode;
}

void OrvaneProcess::finish(int exitCode)
{
    if (m_exitCode)
        return;
    // While the end handlers run, hasExited() is still false; the code is set before exited so
    // that woken waiters find it.
    m_stdout.close();
    m_stderr.close();
    m_exitCode = exitCode;
    Q_EMIT exited(exitCode);
}
