// The stop, abort, interrupt and transport-failure exits of a turn, the run
// cancels at the sidecar and the single-flight sidecar recycle.

#include "controller/ai_assistant_controller/stop/ai_assistant_stop_path.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/turn/ai_cancel_policy_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/tools/ai_cursor_what_changed_helper.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

#include <QDebug>
#include <QUuid>

namespace {

void logStopPath(const QString& line)
{
    qInfo().noquote() << line;
}

// A missing text and a blank one both become the empty string, so callers need a single isEmpty
// test.
QString trimmedOf(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

// The cause is lowered first because both markers are in lower case; a marker may stand anywhere
// in it, so "Error: AGENT_RUN_TIMED_OUT" counts as a timeout.
bool containsTimeout(const QString& cause)
{
    const QString lower = cause.toLower();
    return lower.contains(QStringLiteral("agent_stream_idle_timed_out")) ||
           lower.contains(QStringLiteral("agent_run_timed_out"));
}

} // namespace

AiAssistantStopPath::AiAssistantStopPath(Pieces pieces, AiStopPathNeighbours neighbours)
    : m_pieces(pieces), m_neighbours(neighbours)
{
}

AiAssistantStopPath::~AiAssistantStopPath() = default;

// --- Stop ---------------------------------------------------------------------

QCoro::Task<void> AiAssistantStopPath::stopByUser(bool allChats)
{
    AiAssistantTurns& turns = m_pieces.turns;
    QStringList chatIds;
    // Keeps the order of first mention and drops empty ids and repeats, so a chat found in several
    // ways is stopped once.
    const auto add = [&chatIds](const QString& chatId) {
        if (!chatId.isEmpty() && !chatIds.contains(chatId))
            chatIds << chatId;
    };
    // A chat whose turn already ended (perhaps still settling) is not stopped
    // again: its partial text was sealed and its settlement scheduled once.
    const auto running = [&turns](const QString& chatId) {
        const AiActiveTurnSession* session = turns.findTurn(chatId);
        // A chat working through its prompt queue counts as running even when it has no session.
        return turns.isProcessingPromptQueue(chatId) ||
               (session && (session->isStreaming() || session->isActiveTurn() || session->agentTurnCompleter()));
    };
    const QString selected = m_pieces.chats.selectedChatId().value_or(QString());
    if (allChats) {
        // Chats with a working queue come first, then the selected one, then the other running
        // turns. With B in the queue, A selected and running, and C idle, the list is B, A.
        for (const QString& chatId : turns.processingPromptQueueChatIds())
            add(chatId);
        if (running(selected))
            add(selected);
        for (const QString& chatId : turns.turnKeys())
            if (running(chatId))
                add(chatId);
    } else if (running(selected)) {
        add(selected);
    }
    // When all chats are to be stopped and none passed the test above, the streaming chat, or else
    // the bound one, is stopped without that test.
    if (chatIds.isEmpty() && allChats) {
        if (const std::optional<QString> streaming = turns.streamingChatId())
            add(*streaming);
        else if (const std::optional<QString> bound = turns.resolvedBoundChatId())
            add(*bound);
    }
    auto stopping = stopChats(chatIds, std::nullopt);
    co_await stopping;
}

QCoro::Task<void> AiAssistantStopPath::stopStreaming(AiTurnContext context, QString failureMessage)
{
    // A failure or a billing halt ends its own chat's turn, never another's.
    const QString trimmed = failureMessage.trimmed();
    // A blank message becomes no message, so the abort picks its own text instead of marking the
    // user's message with an empty one.
    auto stopping = stopChats({context.chatId}, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
    co_await stopping;
}

// Chats are stopped one after another. The prompt queue is stopped before the abort, because the
// abort can suspend and the queue must not go on meanwhile.
QCoro::Task<void> AiAssistantStopPath::stopChats(QStringList chatIds, std::optional<QString> failureMessage)
{
    for (const QString& chatId : chatIds) {
        if (chatId.isEmpty())
            continue;
        m_pieces.turns.stopProcessingPromptQueue(chatId);
        auto aborting = abortActiveTurn(chatId, failureMessage, true);
        co_await aborting;
    }
}

QCoro::Task<void> AiAssistantStopPath::abortActiveTurn(QString chatId, std::optional<QString> failureMessage,
                                                       bool sealPartialStreamOnAbort)
{
    if (chatId.isEmpty())
        co_return;
    // The lambda is no coroutine itself: it returns the task of abortBound, which takes copies of
    // the message and the flag, so the running task does not depend on the lambda's captures.
    auto aborting = m_pieces.turns.runWithTurn(
        chatId, [this, failureMessage, sealPartialStreamOnAbort](AiTurnContext context) {
            return abortBound(context, failureMessage, sealPartialStreamOnAbort);
        });
    co_await aborting;
}

// From the billing snapshot to the scheduled settlement there is no await, so no other coroutine
// of this thread resumes between those steps. What the turn still holds (work done, partial text,
// display) is saved first, then the session is reset, and at the end the user's message is settled
// and the turn completed.
QCoro::Task<void> AiAssistantStopPath::abortBound(AiTurnContext context, std::optional<QString> failureMessage,
                                                  bool seal)
{
    AiAssistantTurns& turns = m_pieces.turns;
    const QString chatId = context.chatId;
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    AiActiveTurnSession* session = turns.turnOrNull(chatId);

    std::optional<AiTurnBillingWorkSnapshot> snapshot;
    if (project && session) {
        // A settlement already pending means an earlier abort has captured this turn's work; its
        // snapshot is used again so that the same work is not captured twice.
        if (session->billingSettlementPending()) {
            snapshot = session->billing().billingWorkSnapshot;
        } else {
            session->setBillingSettlementPending(true);
            snapshot = m_neighbours.billing.captureWorkSnapshot(*session);
            session->holdWorkSnapshot(snapshot);
        }
    }

    // The mark is set before anything is cancelled, because the exits after a failed run test it
    // and return; without it they could finish a turn that is being aborted here.
    turns.markUserAbortedTurn(chatId);
    m_neighbours.questions.cancelPendingAskWaiters(QStringLiteral("user_aborted"), chatId);
    turns.blockPromptQueueDrain(chatId);

    AiActiveTurnSession& bound = turns.turnFor(context);
    // Text and display are copied now, since the reset further down clears the stream and drops
    // the display that sealing needs.
    const QString streamText = bound.currentStreamText();
    const std::optional<ParsedAiChatDisplay> display = bound.display().streamDisplayCache;
    const QString projectId = project ? project->uid : QString();
    if (seal && !projectId.isEmpty())
        sealInFlightStreamForUserInterrupt(chatId, display, projectId, streamText);

    // No part of the system fills the pending-tools timer slot; the run is
    // cancelled without waiting.
    GuardedScope::start(cancelActiveCursorRun(chatId));

    AiActiveTurnSession& reset = turns.turnFor(context);
    if (!project) {
        // Without a project the subscription is cancelled in the background and its slot emptied
        // at once. With a project this step is skipped.
        if (reset.streamSubscription())
            GuardedScope::start(reset.cancelStreamSubscription());
        reset.takeStreamSubscription();
    }
    // Only this chat's marks: another chat's running turn keeps its own.
    reset.stop();
    reset.resetToolState();
    reset.clearEdits();
    reset.clearStreamStart();
    reset.dropDisplay();
    reset.forgetDisplayFingerprint();

    // Without a project there is nothing to settle, so the pending billing, the flag and the held
    // snapshot are all cleared. Otherwise the work is written to the intent before the settlement
    // is scheduled, and the flag stays set.
    if (!project) {
        m_neighbours.billing.clearPendingTurnBilling(reset);
        reset.setBillingSettlementPending(false);
        reset.holdWorkSnapshot(std::nullopt);
    } else {
        if (snapshot)
            m_neighbours.billing.persistWorkSnapshotToIntent(*snapshot, reset);
        // If nothing was captured above, the snapshot held by the session is used, which may
        // itself be empty.
        m_neighbours.billing.scheduleSettlement(chatId, snapshot ? snapshot : reset.billing().billingWorkSnapshot);
    }

    const QString userMessageId = trimmedOf(turns.turnFor(context).pendingTurnUserMessageId());
    if (!userMessageId.isEmpty()) {
        // The text is the given failure, else the turn's composer error, else stoppedText. A stop
        // by the user with a blank composer error therefore ends with stoppedText.
        QString text = trimmedOf(failureMessage);
        if (text.isEmpty())
            text = trimmedOf(turns.turnFor(context).composerError());
        if (text.isEmpty())
            text = stoppedText;
        AiAssistantDelivery& delivery = m_pieces.delivery;
        // Reached when the partial text is not sealed, as on leaving a workspace. If the user's
        // message already has a valid answer, it is marked complete and the error is just
        // remembered, so an answered message does not turn into a failed one.
        if (!seal && delivery.hasValidAssistantResponseAfterUserMessage(userMessageId)) {
            delivery.rememberDeliveryErrorForUserMessage(text, userMessageId);
            auto complete = delivery.markPendingUserTurnComplete(false);
            co_await complete;
            keepComposerError(chatId);
            turns.completeAgentTurn(chatId);
            m_pieces.host.notifyUi();
            co_return;
        }
        auto failing = delivery.markPendingUserTurnFailed(text, userMessageId);
        co_await failing;
    }
    // The error is read from the turn's session, so it has to be shown before the turn is
    // completed.
    keepComposerError(chatId);
    turns.completeAgentTurn(chatId);
    m_pieces.host.notifyUi();
}

// Copies the turn's error to the composer, where it no longer depends on the session. Without a
// session or with a blank error, the composer is not touched.
void AiAssistantStopPath::keepComposerError(const QString& chatId)
{
    const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId);
    if (!session)
        return;
    const QString error = trimmedOf(session->composerError());
    if (!error.isEmpty())
        m_neighbours.composer.showComposerError(chatId, error, session->composerErrorCode());
}

QCoro::Task<void> AiAssistantStopPath::abortChatTurnForUserInterrupt(QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    m_pieces.turns.stopProcessingPromptQueue(chatId);
    auto aborting = abortActiveTurn(chatId, std::nullopt, true);
    co_await aborting;
    // The abort has started a cancel without waiting; this one is awaited, so the caller goes on
    // after the cancel was answered or given up. If the first has already cleared the run id, this
    // returns at once.
    auto cancelling = cancelActiveCursorRun(chatId);
    co_await cancelling;
    // The session is looked up after the awaits, because it may have been released during them.
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId)) {
        session->setResumeFromDurableCheckpoint(false);
        auto unsubscribing = session->cancelStreamSubscription();
        co_await unsubscribing;
    }
}

// Ends the turns without sealing their partial text, then clears the queues and waits for the
// settlements that the aborts scheduled.
QCoro::Task<void> AiAssistantStopPath::abortActiveTurnForWorkspaceLeave()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    for (const QString& chatId : m_pieces.turns.turnKeys()) {
        if (chatId.isEmpty())
            continue;
        auto aborting = abortActiveTurn(chatId, std::nullopt, false);
        co_await aborting;
        // This object may be destroyed while an abort is awaited. The token is a local copy and
        // can still be tested then, so it must be asked before m_pieces is used again.
        if (!alive)
            co_return;
    }
    m_pieces.turns.clearPromptQueues();
    auto settled = m_neighbours.billing.waitForSettlementChain();
    co_await settled;
}

// The order matters: open turns' intents are stored under the project being left, then the turns
// are aborted and their settlements awaited, and just then are intents that are still open
// recovered.
QCoro::Task<void> AiAssistantStopPath::prepareForProjectSwitch()
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    m_neighbours.billing.persistOpenTurnIntents(project ? project->uid : QString());
    auto leaving = abortActiveTurnForWorkspaceLeave();
    co_await leaving;
    auto recovering = m_neighbours.billing.recoverOpenIntents();
    co_await recovering;
}

// --- Cancel at the sidecar ---------------------------------------------------------

QCoro::Task<void> AiAssistantStopPath::cancelActiveCursorRun(std::optional<QString> chatId)
{
    if (chatId && !chatId->isEmpty()) {
        auto cancelling = cancelCursorRunForChat(*chatId);
        co_await cancelling;
        co_return;
    }
    AiAssistantTurns& turns = m_pieces.turns;
    // Two turns that name the same run lead to one cancel. The bound turn is added afterwards, in
    // case the keys did not cover it.
    QStringList runIds;
    for (const QString& key : turns.turnKeys())
        if (const AiActiveTurnSession* session = turns.findTurn(key)) {
            const QString runId = trimmedOf(session->cursorRunId());
            if (!runId.isEmpty() && !runIds.contains(runId))
                runIds << runId;
        }
    if (const AiActiveTurnSession* bound = turns.boundTurn()) {
        const QString runId = trimmedOf(bound->cursorRunId());
        if (!runId.isEmpty() && !runIds.contains(runId))
            runIds << runId;
    }
    if (runIds.isEmpty())
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Cancels are awaited first and the sessions visited in a second pass, since sessions may
    // change during the waits. If A holds r1 and B holds r2, and just r1 is cancelled, A forgets
    // its run and B is made to use a fresh agent.
    QSet<QString> cancelled;
    AiStopSidecar* sidecar = &m_neighbours.sidecar;
    for (const QString& runId : runIds) {
        auto cancelling =
            AiCancelPolicyHelper::cancelRunWithDeadline([sidecar, runId] { return sidecar->cancelRun(runId); });
        if (co_await cancelling)
            cancelled.insert(runId);
        if (!alive)
            co_return;
    }
    for (const QString& key : turns.turnKeys()) {
        AiActiveTurnSession* session = turns.turnOrNull(key);
        const QString runId = session ? trimmedOf(session->cursorRunId()) : QString();
        if (runId.isEmpty())
            continue;
        if (cancelled.contains(runId))
            session->forgetRun();
        else
            m_neighbours.sidecar.forceFreshAgent(key);
    }
}

// The run id is copied before the wait, and the session pointer is not used after it, because the
// session may be gone by then.
QCoro::Task<void> AiAssistantStopPath::cancelCursorRunForChat(QString chatId)
{
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId);
    const QString runId = session ? trimmedOf(session->cursorRunId()) : QString();
    if (runId.isEmpty())
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    AiStopSidecar* sidecar = &m_neighbours.sidecar;
    auto cancelling =
        AiCancelPolicyHelper::cancelRunWithDeadline([sidecar, runId] { return sidecar->cancelRun(runId); });
    const bool cancelled = co_await cancelling;
    if (!alive)
        co_return;
    // A run that was not confirmed as cancelled may still be going, so the chat is given a fresh
    // agent and keeps the run id.
    if (!cancelled) {
        m_neighbours.sidecar.forceFreshAgent(chatId);
        co_return;
    }
    // The run the chat holds now may be a newer one; only this run is cleared.
    if (AiActiveTurnSession* now = m_pieces.turns.turnOrNull(chatId); now && trimmedOf(now->cursorRunId()) == runId)
        now->forgetRun();
}

// Cancels runs by id alone: no session is looked up or changed, and a cancel that does not succeed
// is passed over. Blank ids are skipped.
QCoro::Task<void> AiAssistantStopPath::cancelOrphanedCursorRunIds(QStringList runIds)
{
    AiStopSidecar* sidecar = &m_neighbours.sidecar;
    for (const QString& id : runIds) {
        const QString runId = id.trimmed();
        if (runId.isEmpty())
            continue;
        auto cancelling =
            AiCancelPolicyHelper::cancelRunWithDeadline([sidecar, runId] { return sidecar->cancelRun(runId); });
        co_await cancelling;
    }
}

// --- After a run ----------------------------------------------------------------------

QCoro::Task<bool> AiAssistantStopPath::abortTurnOnCursorStreamTransportFailure(AiTurnContext context, QString projectId,
                                                                                QString projectRoot)
{
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    const std::optional<QString> code = session ? session->composerErrorCode() : std::nullopt;
    // False tells the caller that nothing was done here and the turn is still to be finished in
    // another way.
    if (!AiCursorComposerError::isStreamTransportFailure(code))
        co_return false;
    // The cause is taken before the turn is finished, since finishing can release the session it
    // comes from.
    const QString cause = trimmedOf(code).isEmpty() ? transportFailureCause : trimmedOf(code);
    auto finishing = finishCursorTurnAfterStreamTransportFailure(context, projectId, projectRoot);
    co_await finishing;
    // The turn is finished before the recycle starts, and the caller does not wait for the
    // recycle.
    GuardedScope::start(recycleSidecarAfterStreamTransportDeath(cause));
    co_return true;
}

// Keeps what the broken stream delivered: with some text the turn is finished like a normal one,
// yet the user's message is marked failed; without any text the turn goes down the failure path.
QCoro::Task<void> AiAssistantStopPath::finishCursorTurnAfterStreamTransportFailure(AiTurnContext context,
                                                                                    QString projectId,
                                                                                    QString projectRoot)
{
    AiAssistantTurns& turns = m_pieces.turns;
    const QString chatId = context.chatId;
    if (turns.isUserAbortedTurn(chatId) || !turns.turnOrNull(chatId))
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The error is copied before the first await, because it is needed again after the session may
    // have been released.
    const std::optional<QString> rememberedError = turns.turnFor(context).composerError();
    auto flushing = m_neighbours.billing.flushStreamBilling(chatId);
    co_await flushing;
    auto refreshing = m_pieces.finish.refreshWorkspaceAfterCursorTurn(context, projectRoot);
    co_await refreshing;
    // A failed reload is logged and no more, so that the reply received so far can still be
    // stored.
    try {
        auto reloading = m_pieces.workspace.reloadDiskFileModels();
        co_await reloading;
    } catch (const std::exception& error) {
        logStopPath(QStringLiteral("ControllerAiAssistant._finishCursorTurnAfterStreamTransportFailure reloadDisk: ") +
              ErrorText::of(error));
    }
    if (!alive)
        co_return;
    AiActiveTurnSession* session = turns.turnOrNull(chatId);
    if (!session)
        co_return;

    // The streamed text is preferred. If it is blank and a tool was called, a summary of the
    // edited files stands in; if no tool was called, the agent's own summary does. The substitute
    // is appended to the stream and read back, so the session and the final text agree.
    QString finalText = session->streamingLegText().trimmed();
    if (finalText.isEmpty() && session->sawToolCall()) {
        session->appendStreamingChunk(AiCursorWhatChangedHelper::buildFallbackSummary(
            m_neighbours.steps.chatEditedFilePaths(chatId), session->cursorEditedPaths()));
        finalText = session->streamingLegText().trimmed();
    } else if (finalText.isEmpty() && !trimmedOf(session->agentSummaryText()).isEmpty()) {
        session->appendStreamingChunk(trimmedOf(session->agentSummaryText()));
        finalText = session->streamingLegText().trimmed();
    }

    if (finalText.isEmpty()) {
        // The error code is passed on if there is one, else the error text remembered at the
        // start.
        const QString failure =
            trimmedOf(session->composerErrorCode()).isEmpty() ? rememberedError.value_or(QString()) : *session->composerErrorCode();
        auto failing = finishCursorTurnAfterFailure(context, failure);
        co_await failing;
        co_return;
    }
    AiTurnFinishSteps& finish = m_pieces.finish;
    finish.storePlanBodyAfterTurn(context, finalText);
    m_neighbours.steps.applyPendingSdkModeSwitch(context);
    auto checkpoint = finish.persistHarnessCheckpointAfterTurn(context, finish.openHarnessTodosForTurn(context));
    co_await checkpoint;
    if (!alive)
        co_return;
    // The user message id is read before the finish releases the session.
    const QString userMessageId = trimmedOf(turns.turnFor(context).pendingTurnUserMessageId());
    keepComposerError(chatId);
    auto finishing = finish.finishAgentStream(context, projectId, finalText, false);
    co_await finishing;
    if (!alive || userMessageId.isEmpty())
        co_return;
    // This comes after the finish, so the failed state is the last one written to the user's
    // message here.
    auto failing = m_pieces.delivery.markPendingUserTurnFailed(rememberedError, userMessageId);
    co_await failing;
}

// Records the failure, flushes the stream's billing and then ends the turn through stopStreaming.
// An aborted or missing turn is left alone, as its abort has already dealt with it.
QCoro::Task<void> AiAssistantStopPath::finishCursorTurnAfterFailure(AiTurnContext context, QString failure)
{
    AiAssistantTurns& turns = m_pieces.turns;
    AiActiveTurnSession* session = turns.turnOrNull(context.chatId);
    if (!session || turns.isUserAbortedTurn(context.chatId))
        co_return;
    // An error that is already set is kept, so the first cause is the one shown.
    if (!session->composerError())
        AiCursorComposerError::setCursorComposerError(*session, failure);
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto flushing = m_neighbours.billing.flushStreamBilling(context.chatId);
    co_await flushing;
    if (!alive)
        co_return;
    // The pointer from before the flush may no longer be valid, so the session is fetched again.
    session = turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    m_neighbours.billing.clearTurnCredentials(*session);
    // The composer error becomes the failure text of the user's message; if it is empty, the abort
    // chooses the text.
    auto stopping = stopStreaming(context, session->composerError().value_or(QString()));
    co_await stopping;
}

// Ends a turn without touching billing, the run or the user's message; those must have been dealt
// with elsewhere.
void AiAssistantStopPath::finalizeAbortedOutgoingPipeline(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    m_pieces.turns.completeAgentTurn(chatId);
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantStopPath::recycleSidecarAfterStreamTransportDeath(QString cause)
{
    if (!m_sidecarRecycleInFlight) {
        SharedFuture<bool> mine;
        // The future is stored before the work starts: the work may end at once, and its reset
        // must find this future in the slot. Callers that arrive meanwhile join it instead of
        // starting a second recycle.
        m_sidecarRecycleInFlight = mine;
        // The lambda captures nothing and gets its values as parameters, because parameters are
        // copied into the coroutine's frame, while captures would vanish with the temporary
        // lambda.
        GuardedScope::start([](AiAssistantStopPath* self, LifetimeGuard::Token alive, QString cause,
                               SharedFuture<bool> done) -> QCoro::Task<void> {
            auto recycling = self->runRecycle(cause);
            co_await recycling;
            // The token is tested before self is used, and the slot is cleared just when it still
            // holds this very future.
            if (alive && self->m_sidecarRecycleInFlight && *self->m_sidecarRecycleInFlight == done)
                self->m_sidecarRecycleInFlight.reset();
            // Settling comes after the slot is cleared, so a waiter that resumes here can start a
            // new recycle. It also happens when the object is gone, so that waiters are released.
            done.settle(true);
        }(this, m_lifetime.token(), cause, mine));
    }
    if (!m_sidecarRecycleInFlight)
        co_return; // it ended at once
    // A copy is waited on, since the member is reset before the waiters resume.
    const SharedFuture<bool> inFlight = *m_sidecarRecycleInFlight;
    auto waiting = inFlight.wait();
    co_await waiting;
}

QCoro::Task<void> AiAssistantStopPath::runRecycle(QString cause)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    try {
        auto pause = AppClock::instance().delay(recycleDelay);
        co_await pause;
        if (!alive)
            co_return;
        // A timeout is reason enough to recycle. For any other cause two tests must agree: no
        // other chat is busy, and the sidecar looks wedged or busy. So "agent_run_timed_out"
        // recycles right after the delay, while another cause leaves the sidecar running as long
        // as another chat is at work.
        if (!containsTimeout(cause)) {
            if (anyOtherChatBusyForSidecarRecycle())
                co_return;
            auto probing = m_neighbours.sidecar.appearsWedgedOrBusy();
            const bool wedged = co_await probing;
            if (!wedged || !alive)
                co_return;
        }
        auto recycling = m_neighbours.sidecar.forceRecycle(cause);
        co_await recycling;
    } catch (const std::exception& error) {
        // The exception ends here, so the coroutine that started the recycle still clears the slot
        // and settles its waiters.
        logStopPath(QStringLiteral("ControllerAiAssistant._recycleSidecarAfterStreamTransportDeath: ") +
              ErrorText::of(error) + QStringLiteral("\n"));
    }
}

// Keys without a session are left out; AiTurnBinding decides from the remaining pairs whether a
// turn is busy.
bool AiAssistantStopPath::anyOtherChatBusyForSidecarRecycle() const
{
    const AiAssistantTurns& turns = m_pieces.turns;
    std::vector<std::pair<QString, const AiActiveTurnSession*>> sessions;
    for (const QString& key : turns.turnKeys())
        if (const AiActiveTurnSession* session = turns.findTurn(key))
            sessions.emplace_back(key, session);
    return AiTurnBinding::anyOtherTurnBusy(sessions);
}

// --- Seal ---------------------------------------------------------------------------------

bool AiAssistantStopPath::sealInFlightStreamForUserInterrupt(const QString& chatId,
                                                             const std::optional<ParsedAiChatDisplay>& display,
                                                             const QString& projectId, const QString& streamText)
{
    // Returns false, with nothing stored, for a blank text, a missing project or a text that is
    // itself a delivery error, which must not become an assistant message.
    if (streamText.trimmed().isEmpty() || projectId.isEmpty() || AiDeliveryErrorHelper::isDeliveryErrorText(streamText))
        return false;
    // Repeated prose is collapsed before the text is slimmed. The outcome may be blank although
    // the input was not, hence the second test.
    const QString content =
        AiChatHistorySlimHelper::slimForHistory(AiChatDisplayHelper::collapseRepeatedHarnessProse(streamText));
    if (content.trimmed().isEmpty())
        return false;
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Question answers and the plan were tied to the streaming reply; they are moved to the new id
    // before the message appears in a list.
    m_neighbours.questions.rebindStreamingQuestionAnswers(messageId);
    m_sealedInterruptMessageIds.insert(messageId);
    m_neighbours.questions.bindLastPlanMessageId(messageId, chatId);

    MessageModel message;
    message.uid = messageId;
    message.projectId = projectId;
    message.chatId = chatId;
    message.role = MessageRole::assistant;
    message.content = content;
    message.createdAt = AppClock::instance().nowUtc();

    AiMessageDisplayCache& displays = m_pieces.chats.messageDisplays();
    // The display parsed during streaming is reused for the sealed text if there is one; otherwise
    // the display is prefetched from the content.
    if (display)
        displays.store(AiAssistantStreamDisplay::sealedDisplayFromLiveStream(*display, content), {}, messageId,
                       content, false, true);
    else
        displays.prefetch({}, {}, messageId, m_pieces.chats.selectedProjectTypeId(), content);
    // The message goes into the chat's snapshot and the turn's context whether or not the chat is
    // on screen.
    m_pieces.chats.messageSnapshots().appendMessage(chatId, message);
    m_pieces.turns.turnFor({chatId}).appendContextMessage(message);

    AiAssistantChats& chats = m_pieces.chats;
    bool shown = false;
    // The visible list is extended just when this chat is selected and does not show the id yet,
    // so the message cannot appear twice.
    if (chats.selectedChatId() == chatId) {
        shown = true;
        for (const MessageModel& visible : chats.messages())
            if (visible.uid == messageId)
                shown = false;
    }
    if (shown) {
        QList<MessageModel> messages = chats.messages();
        messages.append(message);
        chats.setMessages(messages);
        // The snapshot is stored after the list was set, so that it includes the new message.
        chats.storeMessageSnapshotForSelectedChat();
        m_neighbours.composer.invalidateContextCaches();
        ++m_neighbours.marks.messageListRevision;
    } else {
        m_neighbours.marks.transcriptResyncPending = true;
    }
    // Saving runs in the background; the message is already in memory, so the stop does not wait
    // for the store.
    GuardedScope::start(persistInterruptedAssistantMessage(message, chatId));
    return true;
}

// Saves the sealed message and then puts the stored version in place of the provisional one. A
// failure is logged, and the message stays in the in-memory lists.
QCoro::Task<void> AiAssistantStopPath::persistInterruptedAssistantMessage(MessageModel message, QString chatId)
{
    AiStopMessageStore& store = m_neighbours.messages;
    if (store.isDeleted(message.uid))
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    try {
        const std::optional<QString> path = store.messagesPathForChat(chatId);
        if (!path || path->isEmpty())
            co_return;
        auto saving = store.saveMessage(*path, message);
        const std::optional<MessageModel> saved = co_await saving;
        if (!saved || !alive)
            co_return;
        auto remembering = m_pieces.chats.rememberLastMessageAt(message.createdAt, chatId);
        co_await remembering;
        if (!alive)
            co_return;
        // The message may have been deleted while it was being saved, after the first test. The
        // stored copy is then removed again, and the caches are left alone.
        if (store.isDeleted(message.uid)) {
            auto deleting = store.deleteMessage(*path, *saved);
            co_await deleting;
            co_return;
        }
        AiChatMessageSnapshotCache& cache = m_pieces.chats.messageSnapshots();
        // Entries with the saved id are replaced and none is added, so a message that has left the
        // snapshot does not come back.
        if (const std::optional<QList<MessageModel>> cached = cache.peek(chatId)) {
            QList<MessageModel> updated = *cached;
            for (MessageModel& entry : updated)
                if (entry.uid == saved->uid)
                    entry = *saved;
            cache.put(chatId, updated);
        }
        AiAssistantChats& chats = m_pieces.chats;
        // The visible list is updated just when the saved message points to a further part;
        // otherwise the entry on screen stays as it was sealed.
        if (chats.selectedChatId() == chatId && saved->overflowNextPartId) {
            QList<MessageModel> visible = chats.messages();
            bool replaced = false;
            for (MessageModel& entry : visible)
                if (entry.uid == saved->uid) {
                    entry = *saved;
                    replaced = true;
                }
            // If the message is no longer in the visible list, the list is not set again and no
            // snapshot is stored.
            if (replaced) {
                chats.setMessages(visible);
                chats.storeMessageSnapshotForSelectedChat();
            }
        }
    } catch (const std::exception& error) {
        logStopPath(QStringLiteral("ControllerAiAssistant._persistInterruptedAssistantMessage: ") +
              ErrorText::of(error) + QStringLiteral("\n"));
    }
}
