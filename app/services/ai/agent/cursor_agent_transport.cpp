// The turn transport of CursorAgentClient: send with durable resume, resume of
// a stored run, run-log replay, probe, cancel and close.

#include "infra/error/error_text.h"
#include "services/ai/agent/cursor_agent_client.h"

#include "remote/cursor/ai_cursor_run_log_reader.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "remote/cursor/cursor_stream_parser.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "services/ai/context/integration_mcp_attach_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString missingRunToken = u"missing_run_token"_s;
// Marks a leg whose stream closed early. send compares failures with this text to decide that a
// known run may be followed again; it can also reach the consumer as the error's message when no
// run id was learned.
const QString streamEnded = u"durable_stream_ended"_s;
// A stream that ends with neither done nor error is a failure, never a quiet end.
const QString endedWithoutResult = u"stream_ended_without_result"_s;

// Thrown through a send when its consumer has cancelled; caught at its top.
struct ConsumerGone {};

// The highest sequence number delivered to the consumer; one per send or resume.
struct DurableEventCursor {
    // Moves forward while a run is followed and is shared by the log read, the live stream and the
    // recovery, which is what keeps an event from being delivered twice. send sets it back to 0
    // when it turns to a new run.
    int afterSeq = 0;
};

// What the code that called a follow wants done with each event: false stops
// the follow (the event is not delivered).
using Forward = std::function<bool(const CursorStreamEvent&)>;

// ended: the stream closed without a done or error event. terminal: such an event was passed on.
// stopped: the Forward returned false.
enum class FollowEnd { ended, terminal, stopped };

bool isTerminal(const CursorStreamEvent& event)
{
    return event.kind == CursorStreamEventKind::done || event.kind == CursorStreamEventKind::error;
}

bool isBusyRefusal(const QString& text)
{
    // The text is lower-cased before the search, so the phrase has to stay in lower case.
    return text.trimmed().toLower().contains(u"already has active run"_s);
}

CursorStreamEvent errorEvent(const QString& message, std::optional<QString> code = std::nullopt)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::error;
    event.message = message;
    event.code = std::move(code);
    return event;
}

QString trimmed(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

void check(const std::shared_ptr<CursorStreamSubscription>& subscription)
{
    // The consumer can cancel during a suspension, so this is called after a co_await before its
    // result is used. The subscription must not be null; send and resumeDurableRun create one when
    // the caller gave none.
    if (subscription->isCancelled())
        throw ConsumerGone{};
}

// Ties the follow stream to the subscription while it is read, so that a
// cancel from the consumer cancels the call.
struct ActiveStream {
    ActiveStream(QPointer<CursorRunStream>& slot, CursorRunStream* stream)
        : slot(slot)
    {
        slot = stream;
    }
    // Empties the slot so that a later cancel() finds no stream and just sets its flag.
    ~ActiveStream() { slot = nullptr; }
    QPointer<CursorRunStream>& slot;
};

// Ends what a leg or resume holds however it ends: the metrics line and the
// protected session taken for the run.
struct RunHold {
    // Keeps references, so the metrics must be declared before the hold: its destructor still
    // reads them.
    RunHold(CursorSidecarProcess& sidecar, AiCursorTransportMetrics& metrics, bool terminalWhenClean)
        : sidecar(sidecar)
        , metrics(metrics)
        , terminalWhenClean(terminalWhenClean)
    {
        sidecar.beginProtectedSession();
    }
    ~RunHold()
    {
        // A leg passes true for terminalWhenClean and is logged as terminal when no failure was
        // recorded. A resume passes false and is logged as terminal whatever happened.
        AiCursorTransportMetricsHelper::log(metrics, terminalWhenClean ? !metrics.failure.has_value() : true);
        sidecar.endProtectedSession();
    }
    CursorSidecarProcess& sidecar;
    AiCursorTransportMetrics& metrics;
    bool terminalWhenClean;
};

std::atomic<qint64>& idempotencyCounter()
{
    // One counter for the whole program, atomic so that keys made at the same time on different
    // threads still get different numbers.
    static std::atomic<qint64> counter{0};
    return counter;
}

QString canonicalStatusName(int code)
{
    // The position is the gRPC status code, so the order must not change: 5 gives NOT_FOUND, 14
    // gives UNAVAILABLE. Codes outside 0 to 16 are answered as UNKNOWN.
    static const char* const names[] = {"OK",       "CANCELLED",         "UNKNOWN",  "INVALID_ARGUMENT",  "DEADLINE_EXCEEDED",
                                        "NOT_FOUND", "ALREADY_EXISTS",   "PERMISSION_DENIED", "RESOURCE_EXHAUSTED",
                                        "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL",
                                        "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};
    if (code < 0 || code > 16)
        return u"UNKNOWN"_s;
    return QString::fromLatin1(names[code]);
}

} // namespace

// The follow, leg and recovery steps of one send or resume, bound to its
// consumer's subscription.
class CursorAgentTransport {
public:
    CursorAgentTransport(CursorGrpcClient& grpc, CursorSidecarProcess& sidecar,
                         std::shared_ptr<CursorStreamSubscription> subscription)
        : grpc(grpc)
        , sidecar(sidecar)
        , subscription(std::move(subscription))
    {
    }

    // Reads the run log first when asked, then follows the run from the
    // cursor; events at or below the cursor are dropped.
    QCoro::Task<FollowEnd> followRunWithCursor(DurableEventCursor& cursor, QString runId, bool readLogFirst,
                                               AiCursorTransportMetrics* metrics, Forward forward)
    {
        if (readLogFirst) {
            // The log is asked for rows after the cursor, and the test below drops repeats as
            // well. With the cursor at 5, a row numbered 5 is skipped and a row numbered 6 is
            // delivered and moves the cursor to 6.
            auto reading = AiCursorRunLogReader::readEvents(cursor.afterSeq, runId);
            const AiCursorRunLogBatch batch = co_await reading;
            check(subscription);
            for (const AiCursorRunLogRow& row : batch.rows) {
                const std::optional<CursorStreamEvent> event =
                    CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq, row.argsKeyOrder);
                // A row that cannot be turned into an event is passed over and leaves the cursor
                // where it was.
                if (!event)
                    continue;
                // A row without a positive number is delivered but cannot move the cursor, so it
                // has no protection against being repeated.
                if (row.seq > 0) {
                    if (row.seq <= cursor.afterSeq)
                        continue;
                    // Moved before the event is forwarded: an event counts as seen even when
                    // forward stops the follow or throws.
                    cursor.afterSeq = row.seq;
                }
                if (metrics) {
                    ++metrics->catchUp;
                    metrics->finalSeq = std::max(metrics->finalSeq, row.seq);
                }
                if (!forward(*event))
                    co_return FollowEnd::stopped;
                // A run whose end is already in the log is answered from it, and no FollowRun call
                // is opened.
                if (isTerminal(*event))
                    co_return FollowEnd::terminal;
            }
        }
        // The cursor now stands at the last numbered log row, so the live stream takes up where
        // the log ended.
        auto following = grpc.followRun(cursor.afterSeq, runId);
        std::unique_ptr<CursorRunStream> stream = co_await following;
        check(subscription);
        // Declared after the stream and therefore destroyed before it, so the subscription's slot
        // is emptied while the stream still exists.
        ActiveStream active(subscription->m_active, stream.get());
        for (;;) {
            std::optional<CursorStreamEvent> event;
            try {
                auto reading = stream->next();
                event = co_await reading;
            } catch (...) {
                // Cancelling makes a pending read fail. Checking first turns that failure into
                // ConsumerGone; otherwise it would be taken for a transport failure.
                check(subscription);
                throw;
            }
            check(subscription);
            if (!event)
                co_return FollowEnd::ended;
            const int seq = event->seq.value_or(0);
            // The same rule as for the log rows: numbered events must lie above the cursor, events
            // without a number pass through.
            if (seq >= 1) {
                if (seq <= cursor.afterSeq)
                    continue;
                cursor.afterSeq = seq;
            }
            if (metrics) {
                ++metrics->stream;
                metrics->finalSeq = std::max(metrics->finalSeq, seq);
            }
            const bool keepGoing = forward(*event);
            // A false from forward outranks a terminal event. A refusal held back by send is an
            // error event too, and it must come out as stopped because the consumer has not
            // received it.
            if (!keepGoing || isTerminal(*event)) {
                // Nothing is read after the cancel, so its failure reaches nobody.
                stream->cancel();
                co_return keepGoing ? FollowEnd::terminal : FollowEnd::stopped;
            }
        }
    }

    // One StartTurn (or a known run) and its FollowRun.
    QCoro::Task<FollowEnd> streamTurn(QVariantMap startParams, std::optional<QString> resumeRunId, DurableEventCursor& cursor,
                                      Forward forward)
    {
        QString runId = trimmed(resumeRunId);
        // With a known run id there is no StartTurn and startParams goes unused; the leg just
        // follows that run again from the cursor.
        if (runId.isEmpty()) {
            auto starting = grpc.startTurn(startParams);
            const CursorStartTurnResult started = co_await starting;
            check(subscription);
            runId = started.runId;
        }
        AiCursorTransportMetrics metrics(runId);
        // Taken once the run id is known and held until the leg returns or throws, the lifecycle
        // probe included.
        RunHold hold(sidecar, metrics, true);
        try {
            qCDebug(lcAgent).noquote() << u"CursorAgentClient: gRPC FollowRun on "_s + runId;
            auto following = followRunWithCursor(cursor, runId, false, &metrics, forward);
            const FollowEnd end = co_await following;
            if (end != FollowEnd::ended)
                co_return end;
            // The stream closed without a result, but the run may have ended all the same, so the
            // sidecar is asked before the leg counts as broken.
            auto probing = grpc.probeRunLifecycle(runId);
            const CursorProbeResult probe = co_await probing;
            check(subscription);
            if (probe.terminal) {
                // The answer of forward is not looked at. If it holds back a busy refusal here,
                // send still notices, because it tests busyStop before it looks at the leg's end.
                forward(*probe.terminal);
                co_return FollowEnd::terminal;
            }
            // A recorded failure is what makes the hold log this leg as not terminal.
            if (!metrics.failure)
                metrics.failure = streamEnded;
            co_return FollowEnd::ended;
        } catch (const std::exception& error) {
            // ConsumerGone is not a std::exception, so a cancel passes this handler by and is not
            // recorded as a failure.
            if (!metrics.failure)
                metrics.failure = CursorAgentClient::failureText(error);
            throw;
        }
    }

    // Finds the live run (the known one, else the agent's) and follows it
    // from the cursor, the run log first. True when it delivered a terminal event.
    QCoro::Task<bool> recoverLiveRun(DurableEventCursor& cursor, std::optional<QString> runId, std::optional<QString> agentId,
                                     Forward forward)
    {
        // The known run wins. Without one the agent's active run is looked up, and with neither id
        // nor a live run there is nothing to recover.
        QString id = trimmed(runId);
        if (id.isEmpty()) {
            const QString agent = trimmed(agentId);
            if (agent.isEmpty())
                co_return false;
            auto looking = grpc.lookupActiveRunId(agent);
            const std::optional<QString> found = co_await looking;
            check(subscription);
            if (!found)
                co_return false;
            id = *found;
        }
        // The log goes first because the run may have written events while no stream was open. No
        // metrics are passed, so recovered events are not counted.
        auto following = followRunWithCursor(cursor, id, true, nullptr, forward);
        const FollowEnd end = co_await following;
        // False also covers a stream that closed again without a result; the caller then decides
        // about another attempt. A failure of the follow is not caught here and passes through
        // send to its caller.
        co_return end == FollowEnd::terminal;
    }

    CursorGrpcClient& grpc;
    CursorSidecarProcess& sidecar;
    std::shared_ptr<CursorStreamSubscription> subscription;
};

void CursorStreamSubscription::cancel()
{
    // Set before the stream is cancelled, so that the read failing because of it finds the flag in
    // place. Between two streams m_active is empty and the next check ends the send.
    m_cancelled = true;
    if (m_active)
        m_active->cancel();
}

QVariantMap CursorSendImage::toJson() const
{
    return {{u"data"_s, data}, {u"mimeType"_s, mimeType}};
}

bool CursorAgentClient::isTransientTransportFailure(const QString& text)
{
    // The text is lower-cased and searched for these parts, so each entry must be in lower case.
    // An entry also matches inside a longer text: "errorcode: 10" is found in "errorCode: 104".
    static const QStringList phrases{
        u"connection closed"_s,   u"connection reset"_s,     u"broken pipe"_s,         u"socketexception"_s,
        u"unavailable"_s,         u"connection refused"_s,   u"timeoutexception"_s,    u"forcefully terminated"_s,
        u"http/2 error"_s,        u"connection is being"_s,  u"errorcode: 10"_s,       u"no such file or directory"_s,
        u"connection failed"_s,   u"sidecar exited"_s,       u"ai runtime is not responding"_s,
    };
    const QString lower = text.toLower();
    return std::any_of(phrases.begin(), phrases.end(), [&lower](const QString& phrase) { return lower.contains(phrase); });
}

QCoro::Task<CursorProjectSendOptions> CursorAgentClient::projectSendOptions(GetStorageHelper& storage, QString projectFolder,
                                                                          QString projectId)
{
    auto attaching = IntegrationMcpAttachHelper::projectSendOptions(storage, std::move(projectFolder), std::move(projectId));
    co_return co_await attaching;
}

QVariant CursorAgentClient::buildMessagePayload(const QString& message, const std::optional<QList<CursorSendImage>>& images)
{
    if (!images || images->isEmpty())
        return message;
    QVariantList list;
    for (const CursorSendImage& image : *images)
        list.append(image.toJson());
    return QVariantMap{{u"text"_s, message}, {u"images"_s, list}};
}

QString CursorAgentClient::generateIdempotencyKey()
{
    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The first key gets 1. The counter alone keeps the keys of one program run apart, even when
    // two are made in the same microsecond.
    const qint64 counter = ++idempotencyCounter();
    // Allocated for its address, which is mixed into the hash; the memory is released on return.
    const auto marker = std::make_unique<int>(0);
    const size_t hash = qHashMulti(0, micros, counter, quintptr(marker.get()));
    return u"orvane-%1-%2-%3"_s.arg(micros).arg(counter).arg(QString::number(quint64(hash), 16));
}

QString CursorAgentClient::failureText(const std::exception& error)
{
    // A status without a message still has to be readable and classifiable: code 14 with an empty
    // message becomes "UNAVAILABLE", which isTransientTransportFailure recognises.
    if (const auto* grpc = dynamic_cast<const CursorGrpcError*>(&error))
        return grpc->message().isEmpty() ? canonicalStatusName(grpc->code()) : grpc->message();
    return ErrorText::of(error);
}

QCoro::Task<void> CursorAgentClient::send(CursorSendRequest request, CursorEventSink sink,
                                          std::shared_ptr<CursorStreamSubscription> subscription)
{
    if (!subscription)
        subscription = std::make_shared<CursorStreamSubscription>();
    // Shares the subscription with the caller, so a cancel from outside is seen by each check in
    // the transport.
    CursorAgentTransport transport(m_grpc, m_sidecar, subscription);
    CursorSidecarProcess& sidecar = m_sidecar;
    // Checked before the sink, so that nothing is delivered after a cancel, and again after it,
    // because the consumer may cancel from inside its own callback.
    const auto deliver = [&sink, &subscription](const CursorStreamEvent& event) {
        check(subscription);
        sink(event);
        check(subscription);
    };
    try {
        const QString key = trimmed(request.agentKey);
        const QString runToken = trimmed(request.runToken);
        // Either one is enough. With neither, the send ends with an error event before the sidecar
        // is touched.
        if (key.isEmpty() && runToken.isEmpty()) {
            deliver(errorEvent(missingRunToken));
            co_return;
        }
        QStringList settingSources = request.settingSources;
        // The run token has no parameter of its own in startParams; it travels as one more entry
        // of the setting sources.
        if (!runToken.isEmpty())
            settingSources.append(u"orvane-run-token:"_s + runToken);
        const std::optional<QVariantList> modelParams = resolveSendModelParams(request.modelId, request.modelParams);

        // Stays the same when StartTurn is repeated, so the repeat is recognisable as the same
        // request; startAfresh replaces it when a separate run is wanted.
        QString idempotencyKey = generateIdempotencyKey();
        // Keeps the number of attempts between 1 and 4 whatever the constant says, so the loop
        // runs at least once.
        const int attempts = std::clamp(AppConstant::cursorSendAttempts, 1, 4);
        // Updated from agent events and used to look up the live run; startParams goes on sending
        // the agent id of the request.
        QString knownAgentId = trimmed(request.agentId);
        DurableEventCursor cursor;
        std::optional<QString> runId;
        bool force = request.force;
        bool busyRetryUsed = false;
        int softReconnects = 0;
        bool terminal = false;

        // Built anew for each leg, because force and the idempotency key are captured by reference
        // and may have changed since the last one.
        const auto startParams = [&]() {
            QVariantMap params{
                {u"apiKey"_s, key},
                {u"cwd"_s, request.projectFolder},
                {u"message"_s, buildMessagePayload(request.message, request.images)},
                {u"model"_s, request.modelId},
                {u"mode"_s, request.mode},
                {u"autoReview"_s, request.autoReview},
                {u"sandbox"_s, false},
                {u"orvaneTools"_s, true},
                {u"idempotencyKey"_s, idempotencyKey},
                {u"settingSources"_s, settingSources},
            };
            // From here on a key is added when it has something to say; a false force, a kept
            // agent or an empty map is left out altogether.
            if (!request.keepAgent)
                params.insert(u"keepAgent"_s, false);
            if (force)
                params.insert(u"force"_s, true);
            if (modelParams && !modelParams->isEmpty())
                params.insert(u"modelParams"_s, *modelParams);
            if (!trimmed(request.agentId).isEmpty())
                params.insert(u"agentId"_s, trimmed(request.agentId));
            if (request.agents && !request.agents->isEmpty())
                params.insert(u"agents"_s, *request.agents);
            if (request.mcpServers && !request.mcpServers->isEmpty())
                params.insert(u"mcpServers"_s, *request.mcpServers);
            return params;
        };
        // Keeps the known agent and run ids and the terminal mark up to date.
        const auto track = [&](const CursorStreamEvent& event) {
            if (event.kind == CursorStreamEventKind::agent && !trimmed(event.agentId).isEmpty())
                knownAgentId = trimmed(event.agentId);
            // The run id is learned from the run event, not from the answer to StartTurn. A leg
            // that breaks before that event leaves it unknown, and recovery then has to go through
            // the agent.
            if (event.kind == CursorStreamEventKind::run && !trimmed(event.runId).isEmpty())
                runId = trimmed(event.runId);
            if (isTerminal(event))
                terminal = true;
        };
        const Forward forwardAll = [&](const CursorStreamEvent& event) {
            // Tracked before delivery, so the terminal mark stands even if the consumer's callback
            // throws on the last event.
            track(event);
            deliver(event);
            return true;
        };
        const auto startAfresh = [&]() {
            // What ties the send to the old run goes together. With the cursor left at 40, events
            // of the new run numbered up to 40 would be dropped; with the old run id left in
            // place, the next leg would follow the old run instead of calling StartTurn.
            cursor.afterSeq = 0;
            idempotencyKey = generateIdempotencyKey();
            force = true;
            runId.reset();
        };

        for (int attempt = 0; attempt < attempts; ++attempt) {
            // Taken before the leg, so it tells whether this attempt follows a known run or has to
            // start one.
            const bool runIdKnown = !trimmed(runId).isEmpty();
            std::optional<QString> failure;
            bool busyStop = false;
            try {
                if (attempt == 0) {
                    auto running = sidecar.ensureRunning(true);
                    co_await running;
                } else {
                    auto refusing = sidecar.shouldRefuseRecycle();
                    const bool refuse = co_await refusing;
                    auto running = sidecar.ensureRunning(!refuse);
                    co_await running;
                    // Grows with the attempt: 700 ms before the second, 1400 ms before the third,
                    // 2100 ms before the fourth.
                    auto backoff = AppClock::instance().delay(attemptBackoff * attempt);
                    co_await backoff;
                    // A retry that has to call StartTurn does so with force. This also switches
                    // off the busy handling below, which applies while force is false.
                    if (!runIdKnown)
                        force = true;
                }
                check(subscription);
                const Forward forward = [&](const CursorStreamEvent& event) {
                    // Held back from both the consumer and track, so terminal stays false and a
                    // forced run can still take its place.
                    if (event.kind == CursorStreamEventKind::error && !force && !busyRetryUsed
                        && isBusyRefusal(event.message.value_or(QString()))) {
                        busyStop = true;
                        return false;
                    }
                    return forwardAll(event);
                };
                // The first attempt starts a run. Later ones follow runId from the cursor, or
                // start again when it is empty.
                auto leg = transport.streamTurn(startParams(), attempt == 0 ? std::nullopt : runId, cursor, forward);
                const FollowEnd end = co_await leg;
                if (busyStop) {
                    // The sidecar refused because the agent is busy: once, a new
                    // run with force and a new key; whatever it delivers ends the send.
                    startAfresh();
                    busyRetryUsed = true;
                    // Uses forwardAll, so a second refusal is delivered as the final error. If
                    // this leg throws, the handler below takes it on to recovery like other
                    // failures.
                    auto retry = transport.streamTurn(startParams(), std::nullopt, cursor, forwardAll);
                    co_await retry;
                    if (!terminal)
                        deliver(errorEvent(endedWithoutResult, endedWithoutResult));
                    co_return;
                }
                if (end != FollowEnd::terminal)
                    failure = streamEnded;
            } catch (const ConsumerGone&) {
                throw;
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            // A leg may deliver the closing event and then still fail; returning here prevents a
            // second ending.
            if (terminal)
                co_return;
            const QString failureMessage = failure.value_or(streamEnded);
            // The refusal can also arrive as a failed call instead of an event. It gets the same
            // single forced retry, but as the next attempt, with its pause, and so uses one up.
            if (!force && !busyRetryUsed && isBusyRefusal(failureMessage)) {
                startAfresh();
                busyRetryUsed = true;
                continue;
            }
            auto recovering = transport.recoverLiveRun(cursor, runId, knownAgentId, forwardAll);
            if (co_await recovering)
                co_return;
            // Read afresh and not taken from runIdKnown, because the leg or the recovery may have
            // learned the id meanwhile.
            if (trimmed(runId).isEmpty()) {
                // Without a run there is nothing to follow again, so a new start is tried for
                // transport failures while an attempt is left. A stream that merely ended is not
                // among them and its mark is delivered as the error.
                if (attempt + 1 < attempts && isTransientTransportFailure(failureMessage))
                    continue;
                deliver(errorEvent(failureMessage));
                co_return;
            }
            if (softReconnects >= maxSoftReconnects
                || (failureMessage != streamEnded && !isTransientTransportFailure(failureMessage))) {
                deliver(errorEvent(failureMessage));
                co_return;
            }
            // runId is known to hold a value here, since the branch for a blank one has left or
            // gone on to the next attempt.
            auto probing = m_grpc.probeRunLifecycle(*runId);
            const CursorProbeResult probe = co_await probing;
            check(subscription);
            if (probe.terminal) {
                // The run had ended and only its closing event was lost on the way; the probe
                // supplies it and the send is complete.
                deliver(*probe.terminal);
                co_return;
            }
            // A recoverable run is not followed again: startAfresh below clears its id, so an
            // attempt that follows starts a new one with force.
            const bool fresh = probe.lifecycle == AiCursorRunLifecycle::recoverable
                || (probe.lifecycle == AiCursorRunLifecycle::unknown && softReconnects + 1 == maxSoftReconnects);
            auto refusing = sidecar.shouldRefuseRecycle();
            const bool refuse = co_await refusing;
            auto running = sidecar.ensureRunning(!refuse);
            co_await running;
            check(subscription);
            if (fresh)
                startAfresh();
            ++softReconnects;
            // startAfresh has emptied runId when fresh is true, so it may be dereferenced in the
            // other case alone.
            qCDebug(lcAgent).noquote() << u"CursorAgentClient: soft reconnect %1/%2 run=%3"_s.arg(softReconnects)
                                     .arg(maxSoftReconnects)
                                     .arg(fresh ? u"fresh"_s : *runId);
        }
        // The attempts are used up and the run never reported its end.
        deliver(errorEvent(endedWithoutResult, endedWithoutResult));
    } catch (const ConsumerGone&) {
    }
}

QCoro::Task<void> CursorAgentClient::resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                                      std::shared_ptr<CursorStreamSubscription> subscription)
{
    const QString id = runId.trimmed();
    // A blank id ends the resume without an event, not even an error.
    if (id.isEmpty())
        co_return;
    if (!subscription)
        subscription = std::make_shared<CursorStreamSubscription>();
    CursorAgentTransport transport(m_grpc, m_sidecar, subscription);
    // A negative number is raised to 0, which means from the beginning of the run.
    DurableEventCursor cursor{std::max(0, afterSeq)};
    AiCursorTransportMetrics metrics(id);
    RunHold hold(m_sidecar, metrics, false);
    // Returns true whatever the event, so the follow ends by a terminal event, a closed stream or
    // an exception, not as stopped.
    const Forward forward = [&sink, &subscription](const CursorStreamEvent& event) {
        check(subscription);
        sink(event);
        check(subscription);
        return true;
    };
    try {
        // A run that finished while nobody listened is replayed from its log, and the sidecar is
        // not asked to follow it.
        auto following = transport.followRunWithCursor(cursor, id, true, &metrics, forward);
        const FollowEnd end = co_await following;
        if (end == FollowEnd::terminal)
            co_return;
        std::optional<CursorStreamEvent> terminal;
        // The probe may fail without harm to the ending: terminal then stays empty and the
        // consumer gets the error event below in its place.
        try {
            auto probing = m_grpc.probeRunLifecycle(id);
            const CursorProbeResult probe = co_await probing;
            terminal = probe.terminal;
        } catch (const std::exception&) {
        }
        // Gives the consumer a closing event when the stream brought none, the run's own if the
        // probe knew it.
        forward(terminal ? *terminal : errorEvent(endedWithoutResult, endedWithoutResult));
    } catch (const ConsumerGone&) {
    }
}

QCoro::Task<QList<CursorStreamEvent>> CursorAgentClient::fetchRunEventsSince(int afterSeq, QString runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return {};
    auto reading = AiCursorRunLogReader::readEvents(std::max(0, afterSeq), id);
    const AiCursorRunLogBatch batch = co_await reading;
    QList<CursorStreamEvent> events;
    // Rows come back in the order of the log; those that do not parse are left out, so the list
    // can be shorter than the log.
    for (const AiCursorRunLogRow& row : batch.rows)
        if (std::optional<CursorStreamEvent> event =
                CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq, row.argsKeyOrder))
            events.append(std::move(*event));
    co_return events;
}

QCoro::Task<CursorRunLifecycleProbe> CursorAgentClient::probeRunLifecycle(QString runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return CursorRunLifecycleProbe{};
    try {
        auto running = m_sidecar.ensureRunning(false);
        co_await running;
    } catch (const std::exception&) {
        // A sidecar that cannot be brought up is reported as the default probe: not finished,
        // lifecycle unknown.
        co_return CursorRunLifecycleProbe{};
    }
    auto probing = m_grpc.probeRunLifecycle(id);
    const CursorProbeResult probe = co_await probing;
    // Filled by position, so the order must match the fields of CursorRunLifecycleProbe. The
    // probe's terminal event is not handed on.
    co_return CursorRunLifecycleProbe{probe.finished, probe.lifecycle, probe.status, probe.unfinishedLog};
}

namespace {
// Asks the sidecar about a run or agent, starting it when needed; false for a
// blank id without asking.
QCoro::Task<bool> askRunningSidecar(CursorSidecarProcess& sidecar, QString id, std::function<QCoro::Task<bool>(QString)> call)
{
    const QString trimmedId = id.trimmed();
    if (trimmedId.isEmpty())
        co_return false;
    auto running = sidecar.ensureRunning(true);
    co_await running;
    // Called once the sidecar is running, so the request has something to reach. A failure to
    // start it passes to the caller and is not turned into false.
    auto asking = call(trimmedId);
    co_return co_await asking;
}
} // namespace

QCoro::Task<bool> CursorAgentClient::cancelRun(QString runId)
{
    // Not a coroutine itself: it returns the helper's task. The lambda captures this, so the
    // client must live until that task is finished.
    return askRunningSidecar(m_sidecar, std::move(runId), [this](QString id) { return m_grpc.cancelRun(std::move(id)); });
}

QCoro::Task<bool> CursorAgentClient::closeAgent(QString agentId)
{
    return askRunningSidecar(m_sidecar, std::move(agentId), [this](QString id) { return m_grpc.closeAgent(std::move(id)); });
}
