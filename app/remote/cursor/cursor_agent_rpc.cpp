// liborvane_agent_rpc: the agent client's calls over gRPC.
#include "remote/cursor/cursor_agent_rpc.h"

#include "remote/cursor/cursor_grpc_call.h"
#include "infra/json/cursor_json.h"
#include "remote/cursor/cursor_stream_parser.h"
#include "infra/clock/app_clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <mutex>

namespace v1 = orvane::cursor::v1;
using Stub = v1::CursorAgentService::Stub;

namespace {
const QString notRespondingText =
    QStringLiteral("AI runtime is not responding. Open Runtime setup \u2192 reinstall AI assistant, then retry.");

// The token of the sidecar behind the gate; empty without one.
QString launchToken(const CursorSidecarGate* sidecar)
{
    return sidecar ? sidecar->launchToken() : QString();
}

// Whether the listener `pid` is the sidecar behind the gate, as the channel asks it.
std::function<bool(qint64 pid)> isSidecarProcess(const CursorSidecarGate* sidecar)
{
    // The gate is held as a plain pointer, so it must outlive the returned function. Without a
    // gate no process is accepted.
    return [sidecar](qint64 pid) { return sidecar && sidecar->isSidecarProcess(pid); };
}

// The health gate in front of every call, then a stub on a connection to the sidecar.
QCoro::Task<std::shared_ptr<Stub>> obtainClient(CursorSidecarGate* sidecar)
{
    // Stays false without a gate, so a missing gate and an unhealthy sidecar end in the same
    // error.
    bool isHealthy = false;
    if (sidecar) {
        auto ensuring = sidecar->ensureHealthy();
        isHealthy = co_await ensuring;
    }
    if (!isHealthy)
        throw CursorClientStateError(notRespondingText);
    co_return std::shared_ptr<Stub>(CursorGrpcChannel::clientForEndpoint(isSidecarProcess(sidecar)));
}

// One call behind the health gate; gRPC failures throw CursorGrpcError.
template <class Response, class Request, class Start>
QCoro::Task<Response> callSidecar(CursorSidecarGate* sidecar, Request request, Start start)
{
    // The request is taken by value because the coroutine can be suspended at the gate long after
    // the caller's own copy is gone. The token is read after the gate has finished, so it belongs
    // to the sidecar as it stands then. The gate itself must stay alive throughout.
    auto obtaining = obtainClient(sidecar);
    auto stub = co_await obtaining;
    auto call = CursorGrpcCall::unary<Response>(stub, std::move(request), start, launchToken(sidecar));
    Response response = co_await call;
    co_return response;
}

// A call answering `ok`; any failure on the way gives false.
template <class Response, class Request, class Start>
QCoro::Task<bool> okOrFalse(CursorSidecarGate* sidecar, Request request, Start start)
{
    // The gate's refusal is caught as well as a gRPC failure, so false can mean that the sidecar
    // declined or that it was not reached.
    try {
        auto call = callSidecar<Response>(sidecar, std::move(request), start);
        const Response response = co_await call;
        co_return response.ok();
    } catch (const std::exception&) {
        co_return false;
    }
}

// Makes a callable that starts the named method on the stub's callback interface. The parameters
// are generic because each method has its own request and response type; `done` is moved on, as it
// is used once.
#define ORVANE_CURSOR_CALL(method) \
    [](Stub& s, auto* c, auto* q, auto* r, auto done) { s.async()->method(c, q, r, std::move(done)); }

std::string utf8(const QString& text) { return text.toStdString(); }

// A missing key counts as null, as does an explicit JSON null.
bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

// `whenNull` covers a missing or null value only. A value that is present but cannot be read as
// text gives an empty field instead: a missing "mode" becomes "agent", but an unreadable one does
// not.
std::string textField(const QVariantMap& params, const char* key, const QString& whenNull = QString())
{
    const QVariant value = params.value(QLatin1String(key));
    if (isNull(value))
        return utf8(whenNull);
    return utf8(CursorJson::textOf(value).value_or(QString()));
}

std::string jsonField(const QVariantMap& params, const char* key)
{
    const QVariant value = params.value(QLatin1String(key));
    // An absent value leaves the field empty, so that it differs from any encoded JSON.
    if (isNull(value))
        return {};
    return utf8(CursorJson::encode(value));
}

// Only a real boolean matches; the number 1 or the text "true" is neither true nor false here.
bool isExactly(const QVariant& value, bool flag)
{
    return value.typeId() == QMetaType::Bool && value.toBool() == flag;
}

// Maps the loose parameters of a turn to the typed request. Nested values travel as JSON text, and
// keys not named here are dropped.
v1::StartTurnRequest startTurnRequest(const QVariantMap& params)
{
    v1::StartTurnRequest request;
    request.set_apikey(textField(params, "apiKey"));
    request.set_cwd(textField(params, "cwd"));
    request.set_messagejson(utf8(CursorJson::encode(params.value(QStringLiteral("message")))));
    request.set_modelid(textField(params, "model"));
    request.set_mode(textField(params, "mode", QStringLiteral("agent")));
    request.set_agentid(textField(params, "agentId"));
    request.set_agentsjson(jsonField(params, "agents"));
    // The flags default in opposite directions. These three are on only for an explicit true,
    // while the tools and keep-agent flags below are off only for an explicit false. With no flags
    // given, sandbox is sent as false and keepagent as true.
    request.set_autoreview(isExactly(params.value(QStringLiteral("autoReview")), true));
    request.set_force(isExactly(params.value(QStringLiteral("force")), true));
    request.set_sandbox(isExactly(params.value(QStringLiteral("sandbox")), true));
    request.set_orvanetools(!isExactly(params.value(QStringLiteral("orvaneTools")), false));
    request.set_keepagent(!isExactly(params.value(QStringLiteral("keepAgent")), false));
    request.set_idempotencykey(textField(params, "idempotencyKey"));
    request.set_settingsourcesjson(jsonField(params, "settingSources"));
    request.set_mcpserversjson(jsonField(params, "mcpServers"));
    request.set_modelparamsjson(jsonField(params, "modelParams"));
    return request;
}

CursorHealth healthOf(const v1::HealthResponse& response)
{
    // Given by position, so the order must match the members of CursorHealth.
    return {response.activeruns(), response.pendingsends(), response.protomajor(), QString::fromStdString(response.version())};
}
} // namespace

// How long a stream whose reading ended may wait for its status.
constexpr std::chrono::milliseconds endGrace{2000};

// The reactor of one FollowRun call; it is let go of when the call is done.
class FollowReactor final : public grpc::ClientReadReactor<v1::StreamEvent>, public CursorRunCall {
public:
    // The token is put into the context here because call metadata has to be set before the call
    // starts.
    FollowReactor(std::shared_ptr<Stub> stub, std::shared_ptr<CursorRunStream::Shared> shared, v1::FollowRunRequest request,
                  const QString& launchToken)
        : m_stub(std::move(stub))
        , m_shared(std::move(shared))
        , m_request(std::move(request))
    {
        CursorGrpcChannel::authorize(m_context, launchToken);
    }

    // The first read is registered before StartCall, which sets the call going. From then on gRPC
    // calls back on its own threads, and m_event belongs to the pending read until OnReadDone.
    void start()
    {
        m_stub->async()->FollowRun(&m_context, &m_request, this);
        StartRead(&m_event);
        StartCall();
    }

    // The stream of a new FollowRun call (the health gate first).
    static QCoro::Task<std::unique_ptr<CursorRunStream>> follow(CursorSidecarGate* sidecar, int afterSeq, QString runId);

    // Only asks for the cancellation; the stream still ends through OnDone, with the status the
    // call then gets.
    void cancel() override { m_context.TryCancel(); }

    void OnReadDone(bool ok) override
    {
        if (!ok) {
            // The end of the stream, or a message that could not be decoded
            // (a string that is not UTF-8). In the second case the call would
            // wait forever for the status; when it has not come within a grace
            // period the call is cancelled, which ends the stream with an error.
            std::weak_ptr<CursorRunStream::Shared> shared = m_shared;
            // Called on a gRPC thread, so the timer is set up from the application's thread. It
            // holds the shared state weakly and does not keep a finished stream's state alive
            // while waiting.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shared]() {
                    AppClock::instance().singleShot(endGrace, QCoreApplication::instance(), [shared]() {
                        if (auto alive = shared.lock()) {
                            std::lock_guard lock(alive->mutex);
                            // Still set only while OnDone has not run. Holding the mutex during
                            // cancel keeps OnDone from clearing the pointer and letting the
                            // reactor go in between.
                            if (alive->call)
                                alive->call->cancel();
                        }
                    });
                },
                Qt::QueuedConnection);
            return;
        }
        // Copied out first, since the next StartRead hands m_event back to gRPC to be overwritten.
        const QString name = QString::fromStdString(m_event.event());
        const QByteArray payload = QByteArray::fromStdString(m_event.payloadjson());
        const int seq = m_event.seq();
        // Posted before the next read starts: that read may complete at once on another thread,
        // and its event could then overtake this one.
        post([name, payload, seq](CursorRunStream& stream) { stream.deliver(name, payload, seq); });
        StartRead(&m_event);
    }

    void OnDone(const grpc::Status& status) override
    {
        // Stays null for an OK status, so the stream's end receives an error only when the call
        // failed.
        std::exception_ptr error;
        if (!status.ok())
            error = std::make_exception_ptr(CursorGrpcError(int(status.error_code()), QString::fromStdString(status.error_message())));
        {
            // Cleared before the reactor is released, so neither the stream nor the grace timer
            // can cancel through a dangling pointer.
            std::lock_guard lock(m_shared->mutex);
            m_shared->call = nullptr;
        }
        // Queued behind the events posted earlier, so the stream gets its remaining events before
        // its end.
        post([error](CursorRunStream& stream) { stream.end(error); });
        // OnDone is the call's last callback; the reactor, its context and
        // the stub go on the application's thread, after the end is delivered.
        CursorGrpcCall::releaseOnAppThread(std::shared_ptr<FollowReactor>(this));
    }

private:
    // Runs `fn` on the stream in the application's thread. gRPC threads only pass the guarded
    // pointer along and do not touch the stream itself.
    template <class Fn>
    void post(Fn fn)
    {
        QPointer<CursorRunStream> target;
        {
            std::lock_guard lock(m_shared->mutex);
            target = m_shared->target;
        }
        if (!target)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, fn = std::move(fn)]() {
                // Tested again because the stream may have been destroyed while this call waited
                // in the queue; the event is then dropped.
                if (target)
                    fn(*target);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<Stub> m_stub;
    // Shared with the stream, so either side can go first: the reactor finds its target here and
    // the stream its running call.
    std::shared_ptr<CursorRunStream::Shared> m_shared;
    // gRPC works with the addresses of the context, request and event, so they are members and
    // live until the call is done.
    grpc::ClientContext m_context;
    v1::FollowRunRequest m_request;
    v1::StreamEvent m_event;
};

// Opens the event stream of a run. A refusal by the gate is thrown from here, while a failure of
// the call itself arrives later through the stream's end.
QCoro::Task<std::unique_ptr<CursorRunStream>> FollowReactor::follow(CursorSidecarGate* sidecar, int afterSeq, QString runId)
{
    auto obtaining = obtainClient(sidecar);
    auto stub = co_await obtaining;
    std::unique_ptr<CursorRunStream> stream(new CursorRunStream());
    v1::FollowRunRequest request;
    request.set_runid(utf8(runId));
    request.set_afterseq(afterSeq);
    // Owned by no one until OnDone wraps it in a shared pointer, so it must be started once
    // created; without a started call nothing would free it.
    auto* reactor = new FollowReactor(std::move(stub), stream->m_shared, std::move(request), launchToken(sidecar));
    {
        // Registered before the start: a call that fails at once may run OnDone immediately, and
        // setting the pointer afterwards would leave it aimed at a released reactor.
        std::lock_guard lock(stream->m_shared->mutex);
        stream->m_shared->call = reactor;
    }
    reactor->start();
    co_return stream;
}

namespace {

// Passes the gate like the other calls, so it may throw; probeHealth asks without the gate and
// does not report why it failed.
QCoro::Task<CursorHealth> health(CursorSidecarGate* sidecar)
{
    auto call = callSidecar<v1::HealthResponse>(sidecar, v1::HealthRequest(), ORVANE_CURSOR_CALL(Health));
    const v1::HealthResponse response = co_await call;
    co_return healthOf(response);
}

// Skips ensureHealthy and asks the endpoint as it is, within `limit`. Any standard exception, a
// timeout included, gives none.
QCoro::Task<std::optional<CursorHealth>> probeHealth(CursorSidecarGate* sidecar, std::chrono::milliseconds limit)
{
    try {
        std::shared_ptr<Stub> stub(CursorGrpcChannel::clientForEndpoint(isSidecarProcess(sidecar)));
        auto call = CursorGrpcCall::unary<v1::HealthResponse>(stub, v1::HealthRequest(), ORVANE_CURSOR_CALL(Health),
                                                              launchToken(sidecar), limit);
        const v1::HealthResponse response = co_await call;
        co_return healthOf(response);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Failures are thrown to the caller, unlike in cancelRun, because a turn that did not start has no
// ids to return.
QCoro::Task<CursorStartTurnResult> startTurn(CursorSidecarGate* sidecar, QVariantMap params)
{
    auto call = callSidecar<v1::StartTurnResponse>(sidecar, startTurnRequest(params), ORVANE_CURSOR_CALL(StartTurn));
    const v1::StartTurnResponse response = co_await call;
    co_return CursorStartTurnResult{QString::fromStdString(response.agentid()), QString::fromStdString(response.runid())};
}

QCoro::Task<bool> cancelRun(CursorSidecarGate* sidecar, QString runId)
{
    v1::CancelRunRequest request;
    request.set_runid(utf8(runId));
    auto call = okOrFalse<v1::CancelRunResponse>(sidecar, request, ORVANE_CURSOR_CALL(CancelRun));
    co_return co_await call;
}

QCoro::Task<bool> closeAgent(CursorSidecarGate* sidecar, QString agentId)
{
    v1::CloseAgentRequest request;
    request.set_agentid(utf8(agentId));
    auto call = okOrFalse<v1::CloseAgentResponse>(sidecar, request, ORVANE_CURSOR_CALL(CloseAgent));
    co_return co_await call;
}

// An unknown run, a failed call and undecodable final data all give the same default result, so a
// caller cannot tell them apart.
QCoro::Task<CursorProbeResult> probeRunLifecycle(CursorSidecarGate* sidecar, QString runId)
{
    try {
        v1::ProbeRunRequest request;
        request.set_runid(utf8(runId));
        auto call = callSidecar<v1::ProbeRunResponse>(sidecar, request, ORVANE_CURSOR_CALL(ProbeRun));
        const v1::ProbeRunResponse response = co_await call;
        if (response.notfound())
            co_return CursorProbeResult{};
        CursorProbeResult probe;
        if (!response.donejson().empty()) {
            const auto done = CursorJson::decode(QByteArray::fromStdString(response.donejson()));
            if (!done)
                co_return CursorProbeResult{};
            // Valid JSON that is not an object sets no terminal data, but the remaining fields are
            // still read.
            if (done->typeId() == QMetaType::QVariantMap)
                probe.terminal = CursorStreamParser::parseDonePayload(done->toMap());
        }
        if (!response.status().empty())
            probe.status = QString::fromStdString(response.status());
        probe.finished = response.finished();
        probe.unfinishedLog = response.unfinishedlog();
        // Worked out last, since it draws on the three values set just above.
        probe.lifecycle = AiCursorDurableCheckpointHelper::lifecycleFromProbe(probe.finished, probe.status, probe.unfinishedLog);
        co_return probe;
    } catch (const std::exception&) {
        co_return CursorProbeResult{};
    }
}

// Polls until the sidecar names a run, says that none is coming, or the time budget is used up.
// Failed tries count as "not yet", so none can also mean that the sidecar stayed unreachable.
QCoro::Task<std::optional<QString>> lookupActiveRunId(CursorSidecarGate* sidecar, QString agentId)
{
    const QString id = agentId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + CursorGrpcClient::lookupBudget.count();
    int delayMs = CursorGrpcClient::lookupFirstDelayMs;
    // The budget is checked between tries only; a call or pause already under way is not cut
    // short.
    while (clock.monotonicMs() < deadline) {
        try {
            v1::LookupActiveRunRequest request;
            request.set_agentid(utf8(id));
            auto call = callSidecar<v1::LookupActiveRunResponse>(sidecar, request, ORVANE_CURSOR_CALL(LookupActiveRun));
            const v1::LookupActiveRunResponse response = co_await call;
            // A found run without an id is no answer; whether to go on then depends on the pending
            // flag.
            if (response.found() && !response.runid().empty())
                co_return QString::fromStdString(response.runid());
            // Nothing found and nothing pending is final, so the rest of the budget is not spent.
            if (!response.pending())
                co_return std::nullopt;
        } catch (const std::exception&) {
            // Polling goes on: the sidecar may be restarting.
        }
        // Placed after the try block because a catch handler may not contain co_await. Pending
        // answers and failures both pause here.
        auto pause = clock.delay(std::chrono::milliseconds(delayMs));
        co_await pause;
        delayMs = CursorGrpcClient::nextLookupDelayMs(delayMs);
    }
    co_return std::nullopt;
}

// Throws when the gate or the call fails, so a result of 0 files is a real answer from the
// sidecar.
QCoro::Task<CursorIndexResult> indexWorkspace(CursorSidecarGate* sidecar, QString cwd, bool respectIgnore)
{
    v1::IndexWorkspaceRequest request;
    request.set_cwd(utf8(cwd));
    request.set_respectignore(respectIgnore);
    auto call = callSidecar<v1::IndexWorkspaceResponse>(sidecar, request, ORVANE_CURSOR_CALL(IndexWorkspace));
    const v1::IndexWorkspaceResponse response = co_await call;
    co_return CursorIndexResult{response.filecount(), response.symbolentrycount()};
}

QCoro::Task<QList<CursorModelDefinition>> listModels(CursorSidecarGate* sidecar, QString apiKey)
{
    v1::ListModelsRequest request;
    request.set_apikey(utf8(apiKey));
    auto call = callSidecar<v1::ListModelsResponse>(sidecar, request, ORVANE_CURSOR_CALL(ListModels));
    const v1::ListModelsResponse response = co_await call;
    // Text that does not decode is passed on as an invalid value, so the catalog parser decides
    // what list that gives.
    const auto decoded = CursorJson::decode(QByteArray::fromStdString(response.modelsjson()));
    co_return CursorModelCatalogHelper::parseModelsResponse(decoded.value_or(QVariant()));
}

} // namespace

// C linkage keeps the exported name plain, so it can be looked up in the library by that name. The
// table is static, and the pointer stays valid while the library is loaded.
extern "C" Q_DECL_EXPORT const CursorAgentRpcCalls* orvane_agent_rpc_calls()
{
    // Filled by position in the order of CursorAgentRpcCalls. cancelRun and closeAgent have the
    // same signature, so swapping them would compile and send the id to the wrong call.
    static const CursorAgentRpcCalls calls{&health,         &probeHealth, &startTurn,         &FollowReactor::follow,
                                           &cancelRun,      &closeAgent,  &probeRunLifecycle, &lookupActiveRunId,
                                           &indexWorkspace, &listModels};
    return &calls;
}
