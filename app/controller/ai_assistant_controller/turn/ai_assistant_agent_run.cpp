/*
 * Carries one agent turn from its send to its end and follows it across broken connections.
 * runCursorAgentSend chooses between a fresh send and an earlier run found through a stored
 * checkpoint, starts followRun on its own and waits on runDone. followRun works in legs: after a
 * transient break afterTransientBreak reads the run log and decides whether another leg follows.
 * They share a RunState with the idle watchdog and the run cap timer, either of which can abandon
 * the run while a leg still waits. Whoever ends the run calls closeRun, and the cleared open flag
 * makes later events and callbacks drop out.
 */
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/json/json_variant.h"
#include "infra/logging/log_categories.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/ai/turn/ai_cancel_policy_helper.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/turn/ai_cursor_stream_idle_watchdog.h"
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"
#include "services/ai/tools/cursor_api_key_resolver.h"

#include "services/ai/turn/ai_stream_handler.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Also the code used when a run failed but its session holds no error code.
const QString idleTimedOut = u"agent_stream_idle_timed_out"_s;
const QString runTimedOut = u"agent_run_timed_out"_s;
// What the client reports for a stream that ended without done or error.
const QString endedWithoutResult = u"stream_ended_without_result"_s;
// onIdleTimeout compares the shown label with this text to recognise a status set here, so both
// places must use the same constant.
const QString stillWorking = u"Still working…"_s;
const QString resuming = u"Resuming…"_s;

QString trimmedIdOf(const std::optional<QString>& text)
{
    // A missing id and a blank one both become an empty string, which leaves callers a single
    // test.
    return text ? text->trimmed() : QString();
}

bool isTerminal(const CursorStreamEvent& event)
{
    return event.kind == CursorStreamEventKind::done || event.kind == CursorStreamEventKind::error;
}

// An error the client made of a broken transport (the sidecar numbers the
// events of its runs; the client's own have no number).
bool isTransportError(const CursorStreamEvent& event)
{
    // A missing number counts as 0. An error numbered 12 therefore comes from the sidecar, while
    // one without a number is the client's own report.
    return event.kind == CursorStreamEventKind::error && event.seq.value_or(0) <= 0;
}

// The run's side of the session's stream subscription: each leg (the send,
// every resume) follows through its own client subscription; cancelling ends
// the current one and every later one at once.
class AiCursorRunSubscription final : public AiStreamSubscription {
public:
    std::shared_ptr<CursorStreamSubscription> nextLeg()
    {
        m_leg = std::make_shared<CursorStreamSubscription>();
        // A cancel may fall between two legs, when the old leg has ended and the new one does not
        // exist yet. The flag carries it over to the new leg.
        if (m_cancelled)
            m_leg->cancel();
        return m_leg;
    }
    bool isCancelled() const { return m_cancelled; }
    void cancelNow()
    {
        m_cancelled = true;
        if (m_leg)
            m_leg->cancel();
    }
    QCoro::Task<void> cancel() override
    {
        cancelNow();
        co_return;
    }

private:
    bool m_cancelled = false;
    // Null until the first nextLeg call, which is why cancelNow checks it.
    std::shared_ptr<CursorStreamSubscription> m_leg;
};

// Waits until the chat's billing chain has no work queued behind the awaited part.
QCoro::Task<void> waitForBillingChain(AiAssistantTurns& turns, QString chatId, LifetimeGuard::Token alive)
{
    // More billing work may be queued while this waits, so the session and its chain are read
    // again on each round. The loop ends when the current chain is settled or the turn is gone.
    for (;;) {
        AiActiveTurnSession* session = turns.turnOrNull(chatId);
        if (!session)
            co_return;
        const SharedFuture<bool> chain = session->billing().billingChain;
        if (chain.isSettled())
            co_return;
        auto waiting = chain.wait();
        co_await waiting;
        if (!alive)
            co_return;
    }
}

} // namespace

// Describes one leg. A fresh plan sends request and ignores the other two fields; any other plan
// follows runId from afterSeq and leaves request unused.
struct AiAssistantAgentRun::LegPlan {
    bool fresh = true;
    CursorAgentTurnRequest request;
    int afterSeq = 0;
    QString runId;
};

// The run's state watches its own stream. Its timers may outlive the run
// object (the state is held by a follow that still waits), so each call
// first checks that the run still stands.
struct AiAssistantAgentRun::RunState final : AiCursorStreamIdleWatchdog::Owner,
                                             std::enable_shared_from_this<AiAssistantAgentRun::RunState> {
    // May be used only after runAlive has been checked, since the state can outlive the run
    // object.
    AiAssistantAgentRun* run = nullptr;
    LifetimeGuard::Token runAlive;
    QString chatId;
    QString projectId;
    // Settled by closeRun alone. runCursorAgentSend waits on it, so each way a run can end must
    // lead there while the run object lives.
    SharedFuture<bool> runDone;
    // Goes from true to false once, in closeRun. The sink, the timer callbacks and the code after
    // each wait test it to learn that the run has been decided.
    bool open = true;
    // Stays set once set, even over later legs; it keeps the checkpoint from being cleared at the
    // end.
    bool failed = false;
    // The current leg delivered a done or error event.
    bool terminalSeen = false;
    // The current leg ended with the client's report of a transient break.
    std::optional<QString> legTransportFailure;
    // Limits the log read after a quiet warning to one per run.
    bool logCatchUpStarted = false;
    // Counts resumes from the same position and starts again when the event number has moved on.
    int resumesWithoutProgress = 0;
    qint64 seqAtLastResume = 0;
    // It is given this state as its owner by reference, so the state holds it as its own member.
    std::unique_ptr<AiCursorStreamIdleWatchdog> watchdog;
    std::unique_ptr<AppTimer> runCapTimer;
    // The session gets the same object through followStream, so a cancel from there reaches
    // whichever leg is current.
    std::shared_ptr<AiCursorRunSubscription> subscription = std::make_shared<AiCursorRunSubscription>();

    void stopTimers()
    {
        // Both pointers are checked because the cap timer is created only after the checkpoint has
        // been probed.
        if (watchdog)
            watchdog->cancel();
        if (runCapTimer)
            runCapTimer->stop();
    }

    void streamIdle() override
    {
        // Only a weak pointer is handed on; the callback locks it itself and so keeps the state
        // alive while it closes the run.
        if (runAlive)
            run->onIdleTimeout(weak_from_this());
    }
    void streamQuietWarning() override
    {
        if (runAlive)
            run->onIdleWarning(weak_from_this());
    }
    // A tool call of the agent still runs.
    bool agentBusy() const override
    {
        // A run object that is gone, or a chat without a turn, counts as not busy.
        const AiActiveTurnSession* session = !runAlive ? nullptr : run->m_turns.turnOrNull(chatId);
        return session && !session->activeToolCallIds().isEmpty();
    }
};

AiAssistantAgentRun::AiAssistantAgentRun(AiAssistantHost& host, AiAssistantTurns& turns, AiAssistantStreamEvents& events,
                                         AiStreamDisplayRefresh& display, AiAgentRunTransport& transport)
    : m_host(host)
    , m_turns(turns)
    , m_events(events)
    , m_display(display)
    , m_transport(transport)
{
}

AiAssistantAgentRun::~AiAssistantAgentRun() = default;

bool AiAssistantAgentRun::cursorRunFailed(const CursorStreamEvent& event)
{
    // A done event can carry a failed run too. Error events are not covered here; applyRunEvent
    // tests them separately.
    return event.kind == CursorStreamEventKind::done && AiStreamHandler::runFailed(event);
}

std::optional<QVariantMap> AiAssistantAgentRun::cursorAgentsForTurn(const QString& chatId)
{
    const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    // A chat without a turn, or a turn without a mode, is treated as agent mode.
    const AiAgentMode mode = session ? session->effectiveAgentModeForTurn().value_or(AiAgentMode::agent) : AiAgentMode::agent;
    if (!AiCursorModeContract::forEffectiveMode(mode).includeSubagentDefs)
        return std::nullopt;
    return JsonVariant::fromJson(AiCursorModeContract::cursorSubagentDefinitions()).toMap();
}

void AiAssistantAgentRun::notifyStreamSurface(const QString& chatId)
{
    m_display.requestThrottledStreamUiNotify(AiTurnContext{chatId});
}

QCoro::Task<void> AiAssistantAgentRun::runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage,
                                                          QString modelId, QString projectId, QString workingFolder,
                                                          std::optional<AiCursorTurnModelParams> modelParams)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId))
        session->beginBillingLeg();

    auto state = std::make_shared<RunState>();
    state->chatId = chatId;
    state->projectId = projectId;
    // The cap timer belongs to the state, so a strong pointer in its callback would form a cycle
    // and keep both alive.
    const std::weak_ptr<RunState> weak = state;
    state->run = this;
    state->runAlive = alive;
    state->watchdog = std::make_unique<AiCursorStreamIdleWatchdog>(
        std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit), *state, idleWarningFraction);

    const AiActiveTurnSession* before = m_turns.turnOrNull(chatId);
    const bool resumeRequested = before && before->resumeFromDurableCheckpoint();
    std::optional<AiCursorDurableCheckpoint> checkpoint;
    // A retry loads the stored checkpoint. An ordinary send clears it instead, so that a later
    // retry cannot pick up the run of an older message.
    if (resumeRequested)
        checkpoint = AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), chatId);
    else
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                               chatId, AiCursorCheckpointClearReason::newOutgoingSend);

    auto plan = std::make_shared<LegPlan>();
    bool forcedByDeadRun = false;
    // A checkpoint without a run id names nothing to follow, so the plan stays fresh.
    if (checkpoint && !checkpoint->runId.isEmpty()) {
        auto probing = m_transport.probeRunLifecycle(checkpoint->runId);
        const CursorRunLifecycleProbe probe = co_await probing;
        if (!alive)
            co_return;
        // The probe's finished flag overrides whatever lifecycle it reports beside it.
        const AiCursorRunLifecycle lifecycle = probe.finished ? AiCursorRunLifecycle::finished : probe.lifecycle;
        switch (lifecycle) {
        case AiCursorRunLifecycle::finished:
            AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                                   chatId, AiCursorCheckpointClearReason::terminalFinished);
            break;
        case AiCursorRunLifecycle::recoverable:
            qCInfo(lcAi).noquote() << u"ControllerAiAssistant: recoverable dead run "_s + checkpoint->runId
                                          + u" — forcing fresh send"_s;
            AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                                   chatId, AiCursorCheckpointClearReason::deadRunFreshSend);
            m_forceFreshAgentChatIds.insert(chatId);
            forcedByDeadRun = true;
            break;
        case AiCursorRunLifecycle::running:
        // An unknown state is followed like a running one here, because a fresh send could start
        // the same task a second time. afterTransientBreak is stricter and gives up on unknown.
        case AiCursorRunLifecycle::unknown:
            m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
                m_turns.turnFor(context).showStatus(resuming);
            });
            notifyStreamSurface(chatId);
            plan->fresh = false;
            // The stored 64-bit number has to fit the transport's int: -5 becomes 0, and anything
            // above the int maximum becomes that maximum.
            plan->afterSeq = int(std::clamp<qint64>(checkpoint->afterSeq, 0, std::numeric_limits<int>::max()));
            plan->runId = checkpoint->runId;
            break;
        }
    }
    // The turn is looked up again because the probe may have waited. Clearing the flag makes the
    // resume request count for this send alone.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId))
        session->setResumeFromDurableCheckpoint(false);

    if (plan->fresh) {
        AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
        CursorAgentTurnRequest& request = plan->request;
        const QString agentId = trimmedIdOf(session.cursorAgentId());
        // The turn's own agent id comes first; a blank one falls back to the id that the stream
        // events know for the chat.
        request.agentId = agentId.isEmpty() ? m_events.cursorAgentIdFor(chatId) : std::optional(agentId);
        request.agents = cursorAgentsForTurn(chatId).value_or(QVariantMap());
        // A personal key and a run token exclude each other: with a personal key the token below
        // stays empty, otherwise both key and token come from the turn's billing.
        request.apiKey = session.billing().usesPersonalAgentKey ? CursorApiKeyResolver::resolve().key : session.billing().turnAgentKey;
        const AiCursorModeContract contract =
            AiCursorModeContract::forEffectiveMode(session.effectiveAgentModeForTurn().value_or(AiAgentMode::agent));
        request.autoReview = contract.autoReview;
        // remove tells whether the chat was marked, so the mark is used up by the send that acts
        // on it.
        request.force = forcedByDeadRun || m_forceFreshAgentChatIds.remove(chatId);
        if (forcedByDeadRun)
            m_forceFreshAgentChatIds.insert(chatId); // the next send of the chat starts afresh too
        request.images = images;
        request.message = taskMessage;
        request.mode = contract.sdkMode;
        request.modelId = modelId;
        request.projectFolder = workingFolder;
        request.projectId = projectId;
        request.runToken = session.billing().usesPersonalAgentKey ? std::nullopt : session.billing().runToken;
        request.turnModelParams = modelParams;
    }

    // Attached before the first leg starts, so a stop during the send already has something to
    // cancel.
    m_turns.ensureTurn(chatId).followStream(state->subscription);
    state->watchdog->noteEvent();
    // Unlike the watchdog, this timer is not restarted by events or by a new leg; it bounds the
    // whole run with all its resumes.
    state->runCapTimer = AppClock::instance().createTimer();
    state->runCapTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(runCap), false,
                              [this, alive, weak] {
                                  if (alive)
                                      onRunCap(weak);
                              });
    // Started on its own and not awaited: a timeout can then close the run and release this caller
    // while a transport call has still not returned.
    GuardedScope::start(followRun(state, plan));

    auto waitingForRun = state->runDone.wait();
    co_await waitingForRun;
    if (!alive)
        co_return;
    state->stopTimers();
    // After a failure the checkpoint stays, so that a retry can follow the same run.
    if (!state->failed)
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                               chatId, AiCursorCheckpointClearReason::terminalSuccess);

    // A stopped turn gets no error text. It waits for billing only while a settlement is still
    // pending.
    if (m_turns.isUserAbortedTurn(chatId)) {
        const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
        if (session && session->billingSettlementPending()) {
            auto settling = waitForBillingChain(m_turns, chatId, alive);
            co_await settling;
        }
        co_return;
    }
    auto billing = waitForBillingChain(m_turns, chatId, alive);
    co_await billing;
    if (!alive)
        co_return;
    AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
    // An error event can mark the run as failed without leaving an error on the session; this puts
    // one there, so a failed run does not end silently.
    if (state->failed && !session.composerError()) {
        const QString code = session.composerErrorCode().value_or(idleTimedOut);
        session.failWithCode(code, AiCursorDeliveryHelper::userMessageFor(code));
    }
    qCInfo(lcAi).noquote() << u"ControllerAiAssistant._runCursorAgentSend: done error="_s
                                  + (session.composerError() ? u"true"_s : u"false"_s) + u" textLen="_s
                                  + QString::number(session.streamingLegText().size());
}

QCoro::Task<void> AiAssistantAgentRun::followRun(std::shared_ptr<RunState> state, std::shared_ptr<LegPlan> plan)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString chatId = state->chatId;
    const std::weak_ptr<RunState> weak = state;
    // The sink holds the state weakly, and events that arrive after closeRun are dropped without
    // touching the turn.
    const CursorEventSink sink = [this, alive, weak](const CursorStreamEvent& event) {
        const std::shared_ptr<RunState> run = weak.lock();
        if (!alive || !run || !run->open)
            return;
        // Noted before the event is sorted, so a transport error counts as a sign of life as well.
        run->watchdog->noteEvent();
        // A transient break is kept back, not applied: applyRunEvent would mark the run as failed
        // and ended. The loop decides about it once the leg has returned.
        if (isTransportError(event) && CursorAgentClient::isTransientTransportFailure(event.message.value_or(QString()))) {
            run->legTransportFailure = event.message.value_or(QString());
            return;
        }
        applyRunEvent(run, event);
    };
    for (;;) {
        const std::shared_ptr<CursorStreamSubscription> leg = state->subscription->nextLeg();
        // Both values describe a single leg. Left over from the previous one, they would make a
        // clean end look like a break, or a missing end look complete.
        state->terminalSeen = false;
        state->legTransportFailure.reset();
        std::optional<QString> streamError;
        // Exceptions are turned into text here, because one that left this coroutine would skip
        // closeRun and leave runCursorAgentSend waiting.
        try {
            if (plan->fresh) {
                auto sending = m_transport.sendTurn(plan->request, sink, leg);
                co_await sending;
            } else {
                auto following = m_transport.resumeDurableRun(plan->afterSeq, plan->runId, sink, leg);
                co_await following;
            }
        } catch (const std::exception& error) {
            streamError = CursorAgentClient::failureText(error);
        } catch (...) {
            streamError = u"agent stream failed"_s;
        }
        // A timer may have abandoned the run while the leg waited; the error is then already set
        // and the leg's own result no longer matters.
        if (!alive || !state->open)
            co_return;
        if (streamError)
            qCWarning(lcAi).noquote() << u"ControllerAiAssistant._runCursorAgentSend: "_s + *streamError;
        // A thrown error takes precedence over the break reported through the sink.
        const std::optional<QString> failure = streamError ? streamError : state->legTransportFailure;
        if (!failure) {
            // The stream ended. Only a done or error event, or a cancel, ends the
            // run well; anything else is a delivery failure.
            if (!state->terminalSeen && !state->subscription->isCancelled() && !m_turns.isUserAbortedTurn(chatId))
                failRun(state, endedWithoutResult);
            break;
        }
        // Any other failure, such as a refused request, would meet the same answer again, so it
        // ends the run without a resume.
        if (!CursorAgentClient::isTransientTransportFailure(*failure)) {
            failRun(state, *failure);
            break;
        }
        auto deciding = afterTransientBreak(state, *failure);
        const std::optional<LegPlan> next = co_await deciding;
        if (!alive || !state->open)
            co_return;
        // No plan means that the run is over: its end was in the log, the user stopped it, or the
        // failure has already been recorded.
        if (!next)
            break;
        *plan = *next;
    }
    closeRun(state);
}

QCoro::Task<std::optional<AiAssistantAgentRun::LegPlan>>
AiAssistantAgentRun::afterTransientBreak(std::shared_ptr<RunState> state, QString failure)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString chatId = state->chatId;
    if (const std::optional<ProjectModel> project = m_host.selectedProject(); project && !project->uid.trimmed().isEmpty()) {
        // Passing the state lets events from the log set terminalSeen. If the connection broke
        // just before the done event, the log supplies it and no further leg is needed.
        auto catching = catchUp(chatId, state->projectId, state);
        co_await catching;
        if (!alive || !state->open)
            co_return std::nullopt;
    }
    if (state->terminalSeen || state->subscription->isCancelled() || m_turns.isUserAbortedTurn(chatId))
        co_return std::nullopt; // the log held the run's end, or the user stopped it
    const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    const QString runId = session ? trimmedIdOf(session->cursorRunId()) : QString();
    // Without a run id there is nothing to probe or follow, so the break becomes a failure below.
    if (!runId.isEmpty()) {
        auto probing = m_transport.probeRunLifecycle(runId);
        const CursorRunLifecycleProbe probe = co_await probing;
        if (!alive || !state->open)
            co_return std::nullopt;
        const AiCursorRunLifecycle lifecycle = probe.finished ? AiCursorRunLifecycle::finished : probe.lifecycle;
        if (lifecycle != AiCursorRunLifecycle::unknown) {
            // Finished, running or recoverable: follow the run again from the
            // last applied event, the run log first, until its end arrives.
            session = m_turns.turnOrNull(chatId);
            const qint64 seq = session ? session->lastOrvaneSeq() : 0;
            // Suppose the first break comes at event 40: the count restarts and becomes 1. A
            // second break at 40 makes it 2, while one at 45 sets it back to 0 and then to 1.
            if (seq > state->seqAtLastResume)
                state->resumesWithoutProgress = 0;
            state->seqAtLastResume = seq;
            // The count is raised before the test, so exactly maxResumesWithoutProgress resumes
            // are allowed from one position.
            if (++state->resumesWithoutProgress <= maxResumesWithoutProgress) {
                LegPlan next;
                next.fresh = false;
                next.afterSeq = int(std::clamp<qint64>(seq, 0, std::numeric_limits<int>::max()));
                next.runId = runId;
                co_return next;
            }
        }
    }
    // The run cannot be followed again. Text shown so far stays; the break is
    // still a failure, and the checkpoint stays for a retry.
    failRun(state, failure);
    co_return std::nullopt;
}

void AiAssistantAgentRun::applyRunEvent(const std::shared_ptr<RunState>& state, const CursorStreamEvent& event)
{
    const QString chatId = state->chatId;
    // An exception from applying the event is only logged, so the flags below are still set. A
    // done event that could not be shown still ends the run.
    try {
        m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
            m_events.applyCursorStreamEvent(context.chatId, event, state->projectId);
        });
    } catch (const std::exception& error) {
        qCWarning(lcAi).noquote() << u"ControllerAiAssistant._runCursorAgentSend chunk: "_s + ErrorText::of(error);
    }
    if (event.kind == CursorStreamEventKind::error)
        state->failed = true;
    if (event.kind == CursorStreamEventKind::done && cursorRunFailed(event))
        state->failed = true;
    if (isTerminal(event))
        state->terminalSeen = true;
}

QCoro::Task<bool> AiAssistantAgentRun::catchUpDurableEventsForTurn(QString chatId, QString projectId)
{
    // Without a state the events reach the turn, but no run is marked as failed or ended by them.
    return catchUp(std::move(chatId), std::move(projectId), nullptr);
}

QCoro::Task<bool> AiAssistantAgentRun::catchUp(QString chatId, QString projectId, std::shared_ptr<RunState> state)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    // Reading the log makes sense only for a busy turn that already knows its run id; anything
    // else reports that nothing was applied.
    if (!session || trimmedIdOf(session->cursorRunId()).isEmpty() || !session->isBusy())
        co_return false;
    QList<CursorStreamEvent> events;
    try {
        auto reading = m_transport.fetchRunEventsSince(
            int(std::clamp<qint64>(session->lastOrvaneSeq(), 0, std::numeric_limits<int>::max())),
            trimmedIdOf(session->cursorRunId()));
        events = co_await reading;
    } catch (const std::exception& error) {
        qCWarning(lcAi).noquote() << u"ControllerAiAssistant._catchUpDurableEventsForTurn: "_s
                                         + ErrorText::of(error);
        co_return false;
    }
    if (!alive)
        co_return false;
    bool applied = false;
    for (const CursorStreamEvent& event : std::as_const(events)) {
        // Looked up for each event, because applying the previous one may have ended the turn.
        if (chatId.isEmpty() || !m_turns.turnOrNull(chatId))
            break;
        // An open run takes the event through applyRunEvent, so its flags follow. Otherwise the
        // event goes straight to the turn. The test is repeated because the run may close between
        // two events.
        if (state && state->open) {
            applyRunEvent(state, event);
        } else {
            try {
                m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
                    m_events.applyCursorStreamEvent(context.chatId, event, projectId);
                });
            } catch (const std::exception& error) {
                qCWarning(lcAi).noquote() << u"ControllerAiAssistant._catchUpDurableEventsForTurn: "_s
                                                 + ErrorText::of(error);
            }
        }
        // True means that the log held something new, even if applying it threw an exception.
        applied = true;
        // Whatever follows the run's end in the log is left out.
        if (isTerminal(event))
            break;
    }
    co_return applied;
}

void AiAssistantAgentRun::onIdleWarning(const std::weak_ptr<RunState>& weak)
{
    const std::shared_ptr<RunState> state = weak.lock();
    if (!state || !state->open)
        return;
    const QString chatId = state->chatId;
    // The status changes only on a busy turn, so a finished one does not start to look active
    // again.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId); session && session->isBusy()) {
        m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
            m_turns.turnFor(context).showStatus(stillWorking);
        });
        notifyStreamSurface(chatId);
    }
    if (state->logCatchUpStarted)
        return;
    state->logCatchUpStarted = true;
    // A timer callback cannot wait, so the log is read in a task of its own that holds the state.
    GuardedScope::start(catchUpAfterWarning(state));
}

QCoro::Task<void> AiAssistantAgentRun::catchUpAfterWarning(std::shared_ptr<RunState> state)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto catching = catchUp(state->chatId, state->projectId, state);
    const bool applied = co_await catching;
    // Events found in the log show that the agent works although the stream is quiet, so they
    // count as activity. Once the watchdog has fired, that no longer helps.
    if (applied && alive && state->open && !state->watchdog->hasFired())
        state->watchdog->noteEvent();
}

void AiAssistantAgentRun::onIdleTimeout(const std::weak_ptr<RunState>& weak)
{
    const std::shared_ptr<RunState> state = weak.lock(); // alive until the callback returns
    if (!state || !state->open)
        return;
    const QString chatId = state->chatId;
    // The mark makes the chat's next send start with force set.
    m_forceFreshAgentChatIds.insert(chatId);
    // The label is cleared only if it is the one set by the warning; any other status stays.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId); session && session->display().cachedStreamingStatusLabel == stillWorking) {
        m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
            m_turns.turnFor(context).showStatus(std::nullopt);
        });
        notifyStreamSurface(chatId);
    }
    abandonRun(state, idleTimedOut);
}

void AiAssistantAgentRun::onRunCap(const std::weak_ptr<RunState>& weak)
{
    const std::shared_ptr<RunState> state = weak.lock();
    if (!state || !state->open)
        return;
    // Unlike the idle timeout, reaching the cap does not mark the chat for a forced send.
    abandonRun(state, runTimedOut);
}

void AiAssistantAgentRun::abandonRun(const std::shared_ptr<RunState>& state, const QString& code)
{
    // The failure is recorded first, because closeRun releases the caller, which then reads the
    // failed flag and the session's error.
    failRun(state, code);
    state->stopTimers();
    state->subscription->cancelNow();
    cancelActiveCursorRun(state->chatId);
    // Started without waiting, like the cancel of the run, so a transport that does not answer
    // cannot delay the close.
    GuardedScope::start(m_transport.recycleSidecar(code));
    closeRun(state);
}

void AiAssistantAgentRun::cancelActiveCursorRun(const QString& chatId)
{
    const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    const QString runId = session ? trimmedIdOf(session->cursorRunId()) : QString();
    if (runId.isEmpty())
        return;
    // The pointer and the run id are copied into the callback, so it does not depend on this
    // object.
    AiAgentRunTransport* transport = &m_transport;
    GuardedScope::start(AiCancelPolicyHelper::cancelRunWithDeadline([transport, runId] { return transport->cancelRun(runId); }));
}

void AiAssistantAgentRun::failRun(const std::shared_ptr<RunState>& state, const QString& failure)
{
    state->failed = true;
    AiCursorComposerError::setCursorComposerError(m_turns.ensureTurn(state->chatId), failure);
}

void AiAssistantAgentRun::closeRun(const std::shared_ptr<RunState>& state)
{
    // abandonRun and followRun can both get here for the same run; the second call does nothing,
    // so runDone is settled once.
    if (!state->open)
        return;
    // Cleared before the caller is released, so any code that runs from there on finds the run
    // closed.
    state->open = false;
    state->stopTimers();
    state->subscription->cancelNow();
    // This comes last because the resumed caller may go on at once; the timers and the
    // subscription are stopped by then.
    state->runDone.settle(true); // resumes the run's caller
}
