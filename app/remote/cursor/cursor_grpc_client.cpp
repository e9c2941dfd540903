/*
 * Forwards each client call to a table of functions that is fetched from a library on first need,
 * and queues the events of a run for the coroutine that reads them. The client's call methods are
 * not coroutines themselves: they get the table from agentRpc() and return the task it makes, or a
 * finished or failing one when there is no table. On a run stream, deliver() and end() are the
 * producing side and next() the reading side; they share the queue, the end mark and one suspended
 * reader.
 */
#include "remote/cursor/cursor_grpc_client.h"

#include "infra/logging/log_categories.h"
#include "remote/cursor/cursor_agent_rpc.h"
#include "remote/cursor/cursor_grpc_channel.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "remote/cursor/cursor_stream_parser.h"

#include "orvane/platform/on_demand_library.h"

#include <QDebug>

#include <cmath>
#include <mutex>

namespace {

// The library that makes the calls: its name, and its calls once loaded.
struct AgentRpcLibrary {
    // Guards the three fields below. They are process-wide, so calls from different threads may
    // race for the first load.
    std::mutex mutex;
    QByteArray name = agentRpcLibraryName;
    const CursorAgentRpcCalls* calls = nullptr;
    // The last reason logged, kept only to tell a repeated failure from a new one.
    QString problem;
};

AgentRpcLibrary& agentRpcLibrary()
{
    static AgentRpcLibrary library;
    return library;
}

// The library's calls; none when it cannot be loaded, with the reason in
// `problem` (said once per reason).
const CursorAgentRpcCalls* agentRpc(QString& problem)
{
    AgentRpcLibrary& library = agentRpcLibrary();
    const std::lock_guard lock(library.mutex);
    // Only a successful load is remembered. After a failure `calls` stays null, so the next call
    // tries to load again.
    if (library.calls)
        return library.calls;
    try {
        // The template call finds the entry function; the second pair of parentheses runs it and
        // yields the table.
        library.calls = orvane::platform::OnDemandLibrary::entry<const CursorAgentRpcCalls*()>(
            library.name.constData(), agentRpcLibraryEntry)();
        library.problem.clear();
        return library.calls;
    } catch (const orvane::platform::OnDemandLibraryError& error) {
        problem = QStringLiteral("The AI assistant's client cannot be loaded. %1").arg(QString::fromLocal8Bit(error.what()));
        // The caller gets the reason on each failure, but the log only when it changed: three
        // calls failing alike write one warning.
        if (problem != library.problem)
            qCWarning(lcAgent).noquote() << problem;
        library.problem = problem;
        return nullptr;
    }
}

// Only looks, and never triggers a load, so probeHealth() can ask without causing one.
bool agentRpcLoaded()
{
    AgentRpcLibrary& library = agentRpcLibrary();
    const std::lock_guard lock(library.mutex);
    return library.calls != nullptr;
}

// A call that fails as a sidecar that cannot be reached does.
template <class T>
QCoro::Task<T> unavailable(QString problem)
{
    throw CursorClientStateError(problem);
    // Never reached, but the co_return makes this function a coroutine. The exception is therefore
    // stored in the task and thrown where the task is awaited, not where the call is made.
    co_return T{};
}

// A call that ends at once with `value`.
template <class T>
QCoro::Task<T> answered(T value)
{
    co_return value;
}

} // namespace

CursorRunStream::CursorRunStream()
    : m_shared(std::make_shared<Shared>())
{
    // Whoever else holds the shared block reaches the stream through this pointer, which the
    // destructor clears.
    m_shared->target = this;
}

CursorRunStream::~CursorRunStream()
{
    // The block can outlive the stream. Clearing the target under the lock means that a holder who
    // takes the same lock afterwards finds null instead of a destroyed stream.
    std::lock_guard lock(m_shared->mutex);
    m_shared->target = nullptr;
    if (m_shared->call)
        m_shared->call->cancel();
}

void CursorRunStream::cancel()
{
    // Neither marks the stream as ended nor wakes the reader; that happens when end() arrives.
    // Events already queued can still be read.
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->call)
        m_shared->call->cancel();
}

void CursorRunStream::deliver(const QString& name, const QByteArray& payloadJson, int seq)
{
    if (m_ended)
        return;
    const CursorStreamParser::DecodedPayload payload = CursorStreamParser::decodePayload(payloadJson);
    // A payload that yields no event is dropped without waking the reader.
    if (auto event = CursorStreamParser::parseLoggedEvent(name, payload.values, seq, payload.argsKeyOrder)) {
        // Queued before the wake-up, because resume() runs the reader right here and it takes the
        // event from the queue at once.
        m_events.push_back(std::move(*event));
        // The handle is emptied before resuming: the reader may call next() again during resume()
        // and store a new handle, which clearing afterwards would lose. No member is touched after
        // the resume.
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }
}

void CursorRunStream::end(std::exception_ptr error)
{
    // The first end wins; a later one cannot replace its error.
    if (m_ended)
        return;
    m_ended = true;
    m_error = error;
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

QCoro::Task<std::optional<CursorStreamEvent>> CursorRunStream::next()
{
    struct Arrival {
        CursorRunStream* stream;
        bool await_ready() const noexcept { return !stream->m_events.empty() || stream->m_ended; }
        // There is room for one handle, so only one next() may be waiting at a time.
        void await_suspend(std::coroutine_handle<> waiter) noexcept { stream->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    while (m_events.empty() && !m_ended) {
        Arrival arrival{this};
        co_await arrival;
    }
    // Queued events go out before the end is reported. With two events queued and then a failure,
    // two calls return events and the third throws.
    if (!m_events.empty()) {
        CursorStreamEvent event = std::move(m_events.front());
        m_events.pop_front();
        co_return event;
    }
    // The error is kept, so further calls throw it again.
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::nullopt;
}

int CursorGrpcClient::nextLookupDelayMs(int previousMs)
{
    // Computed in 64 bits and narrowed after the clamp, since a large int times 1.4 would not fit
    // an int. From 150 the delays run 210, 294, 412; 1500 gives 2100, cut to 2000, and 0 gives
    // 150.
    const auto next = qint64(std::llround(double(previousMs) * 1.4));
    return int(qBound(qint64(lookupFirstDelayMs), next, qint64(lookupMaxDelayMs)));
}

QCoro::Task<CursorHealth> CursorGrpcClient::health()
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    // The sidecar pointer is read anew for each call, so a changed one counts from the next call
    // on.
    return calls ? calls->health(m_sidecar.load()) : unavailable<CursorHealth>(problem);
}

QCoro::Task<std::optional<CursorHealth>> CursorGrpcClient::probeHealth(std::chrono::milliseconds limit)
{
    // No socket, or one that nobody listens on (left behind by a sidecar that
    // ended): there is nobody to ask. The start probes before any sidecar
    // runs, and so loads no client library. Once the library is loaded, its
    // own connection finds a socket without a listener.
    const bool nobodyToAsk =
        agentRpcLoaded() ? !CursorGrpcChannel::socketExists() : !CursorGrpcChannel::socketListening();
    if (nobodyToAsk)
        return answered<std::optional<CursorHealth>>(std::nullopt);
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    // A library that cannot be loaded counts as no answer here, where health() would fail with an
    // exception.
    return calls ? calls->probeHealth(m_sidecar.load(), limit) : answered<std::optional<CursorHealth>>(std::nullopt);
}

QCoro::Task<CursorStartTurnResult> CursorGrpcClient::startTurn(QVariantMap params)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    return calls ? calls->startTurn(m_sidecar.load(), std::move(params)) : unavailable<CursorStartTurnResult>(problem);
}

QCoro::Task<std::unique_ptr<CursorRunStream>> CursorGrpcClient::followRun(int afterSeq, QString runId)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    return calls ? calls->followRun(m_sidecar.load(), afterSeq, std::move(runId)) : unavailable<std::unique_ptr<CursorRunStream>>(problem);
}

QCoro::Task<bool> CursorGrpcClient::cancelRun(QString runId)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    // A failed load also reads as false, so the caller cannot tell it from a refused cancellation.
    return calls ? calls->cancelRun(m_sidecar.load(), std::move(runId)) : answered(false);
}

QCoro::Task<bool> CursorGrpcClient::closeAgent(QString agentId)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    return calls ? calls->closeAgent(m_sidecar.load(), std::move(agentId)) : answered(false);
}

QCoro::Task<CursorProbeResult> CursorGrpcClient::probeRunLifecycle(QString runId)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    return calls ? calls->probeRunLifecycle(m_sidecar.load(), std::move(runId)) : answered(CursorProbeResult{});
}

QCoro::Task<std::optional<QString>> CursorGrpcClient::lookupActiveRunId(QString agentId)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    // None also stands for a failed load, not only for an agent without a run.
    return calls ? calls->lookupActiveRunId(m_sidecar.load(), std::move(agentId)) : answered<std::optional<QString>>(std::nullopt);
}

QCoro::Task<CursorIndexResult> CursorGrpcClient::indexWorkspace(QString cwd, bool respectIgnore)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    return calls ? calls->indexWorkspace(m_sidecar.load(), std::move(cwd), respectIgnore) : unavailable<CursorIndexResult>(problem);
}

QCoro::Task<QList<CursorModelDefinition>> CursorGrpcClient::listModels(QString apiKey)
{
    QString problem;
    const CursorAgentRpcCalls* calls = agentRpc(problem);
    // Fails with an exception, since an empty list would look like a sidecar without models.
    return calls ? calls->listModels(m_sidecar.load(), std::move(apiKey)) : unavailable<QList<CursorModelDefinition>>(problem);
}

void CursorGrpcClient::Testing::useLibrary(const char* name)
{
    AgentRpcLibrary& library = agentRpcLibrary();
    const std::lock_guard lock(library.mutex);
    library.name = name ? QByteArray(name) : QByteArray(agentRpcLibraryName);
    // Forgets the table so that the next call loads by the new name. Clearing the reason lets the
    // same failure be logged again.
    library.calls = nullptr;
    library.problem.clear();
}
