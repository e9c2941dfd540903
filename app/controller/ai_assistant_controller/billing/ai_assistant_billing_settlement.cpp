// Turn billing after a turn: the flush of a turn that ended, the settlement
// of a stopped one, the durable intents and their recovery, the reset of a
// turn's billing and the change of the personal agent key.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "services/ai/billing/ai_turn_billing_settlement_helper.h"
#include "services/ai/turn/ai_turn_progressive_billing_helper.h"

#include <QDebug>

#include <algorithm>

namespace {

void warnBilling(const QString& line)
{
    qWarning().noquote() << line;
}

// Gives an empty string when the result carries no error text, so a failed call without a message
// still produces a log line that names the method.
QString errorText(const UserTokenBillingResult& result)
{
    return result.error.value_or(QString());
}

// Takes the future by value: the coroutine then holds its own handle, and the wait goes on even if
// the session that owns the chain is dropped meanwhile. The chain's bool is ignored, as callers
// need only the end of the queued debits and not their outcome.
QCoro::Task<void> waitForChain(SharedFuture<bool> chain)
{
    auto waiting = chain.wait();
    co_await waiting;
}

// One key per settlement of an intent at a given billed amount: a settlement
// that reached the backend but whose answer was lost is not counted twice
// when it is tried again.
QString settlementKey(const AiTurnBillingIntent& intent, qint64 billed)
{
    // Intent "a1" with 300 already billed gives "intent-a1-300", and repeating that settlement
    // gives the same key. Once 450 is billed the key becomes "intent-a1-450", so a later,
    // different debit is not taken for a repeat of the first.
    return QStringLiteral("intent-%1-%2").arg(intent.id).arg(billed);
}

} // namespace

// Copies plain values out of the session and changes nothing. The snapshot can therefore be kept
// across suspensions and used after the session has moved on or been reset.
AiTurnBillingWorkSnapshot AiAssistantBilling::captureTurnBillingWorkSnapshot(const AiActiveTurnSession& session) const
{
    return {.estimateBillableFloor = session.m_billing.estimateBillableFloor,
            .estimatedContextTokens = session.m_billing.estimatedContextTokens,
            .billedTotal = session.m_billing.turnBillingAccumulator.billedSum(),
            .hadBillableWork = AiTurnProgressiveBillingHelper::sessionShowsBillableWork(session)};
}

// Merges the snapshot into the session's stored intent without lowering what is already recorded.
// With 500 stored as billed and a snapshot of 300, 500 stays; with a snapshot of 700, 700 is
// written. Nothing happens when the session has no live intent.
void AiAssistantBilling::persistBillingWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                                            const AiActiveTurnSession& session)
{
    const std::optional<AiTurnBillingIntent> live = liveIntentOf(session);
    if (!live)
        return;
    const QString turnId = session.m_billing.billingTurnId.value_or(QString()).trimmed();
    // Empty or zero values in the session do not erase stored ones: a blank turn id, or an
    // estimate below 1, keeps the intent's own. The work flag can only go from false to true. The
    // status becomes settling, and a failed settlement sets it back to open.
    updateIntent(*live,
                 {.aiTurnSessionId = turnId.isEmpty() ? live->aiTurnSessionId : std::optional(turnId),
                  .alreadyBilled = std::max(live->alreadyBilled, snapshot.billedTotal),
                  .alreadyBilledContextTokens =
                      std::max(live->alreadyBilledContextTokens, session.m_billing.turnBillingAccumulator.contextTokenSum()),
                  .estimateBillableFloor =
                      snapshot.estimateBillableFloor >= 1 ? snapshot.estimateBillableFloor : live->estimateBillableFloor,
                  .estimateContextTokens = snapshot.estimatedContextTokens >= 1 ? snapshot.estimatedContextTokens
                                                                                : live->estimateContextTokens,
                  .hadBillableWork = live->hadBillableWork || snapshot.hadBillableWork,
                  .status = AiTurnBillingIntentStatus::settling});
}

// --- The end of a turn ----------------------------------------------------------

QCoro::Task<void> AiAssistantBilling::maybeFlushStreamBilling(QString chatId)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        co_return;
    // Taken before the first suspension. After a co_await this object may be gone, so the token is
    // tested before any member is touched; the coroutines below follow the same pattern.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto waiting = waitForChain(session->m_billing.billingChain);
    co_await waiting;
    // The turn can be retired while the queued debits finish, so it is looked up again and not
    // assumed to exist.
    if (!alive || !m_turns.turnOrNull(chatId))
        co_return;
    auto flushing = m_turns.runWithTurn(chatId, [this](AiTurnContext context) { return flushStreamUsageDelta(context); });
    co_await flushing;
}

// Closes the bill in two steps: the reconcile charges what is missing up to the estimate, then the
// finalizing call reports the total to the backend. A halted turn skips the first step but still
// takes the second, which also drops the turn's credentials.
QCoro::Task<void> AiAssistantBilling::flushStreamUsageDelta(AiTurnContext context)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    if (!session->m_billing.streamBillingHalted) {
        auto reconciling = applyBillingReconcile(context, captureTurnBillingWorkSnapshot(*session));
        co_await reconciling;
        if (!alive)
            co_return;
    }
    auto finalizing = finalizeTurnBillingSettlement(context);
    co_await finalizing;
}

// Brings a turn's charges up to its estimated floor, by one of two ways. A turn with a live intent
// goes through the durable settlement; any other is debited directly for the difference. A turn
// already settled or halted is left alone, so a second call does not charge again.
QCoro::Task<void> AiAssistantBilling::applyBillingReconcile(AiTurnContext context, AiTurnBillingWorkSnapshot snapshot)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session || session->m_billing.billingSettled || session->m_billing.streamBillingHalted)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    if (liveIntentOf(*session)) {
        persistBillingWorkSnapshotToIntent(snapshot, *session);
        // Read again because the persist above has just changed the stored record; the settlement
        // must work from the merged values.
        const std::optional<AiTurnBillingIntent> intent = liveIntentOf(*session);
        if (!intent)
            co_return;
        // False keeps an intent that has no backend turn id yet, so that it can be tried again
        // later. The live sums are passed so that debits already made by this session are counted.
        auto settling = settleDurableBillingIntent(*intent, false, session->m_billing.turnBillingAccumulator.billedSum(),
                                                   session->m_billing.turnBillingAccumulator.contextTokenSum());
        const bool settled = co_await settling;
        if (!alive)
            co_return;
        // A session pointer from before the suspension may be stale, so it is fetched anew before
        // its flags are written.
        session = m_turns.turnOrNull(context.chatId);
        if (!session)
            co_return;
        // The link to the intent is cut only on success. On failure the halt flag stops further
        // reconciling of this session until clearPendingTurnBilling lifts it.
        if (settled) {
            session->m_billing.billingSettled = true;
            session->m_billing.billingIntentId.reset();
        } else {
            session->m_billing.streamBillingHalted = true;
        }
        co_return;
    }
    const qint64 billed = session->m_billing.turnBillingAccumulator.billedSum();
    // The floor is a minimum for turns that did billable work. With a floor of 1000 and 700
    // billed, 300 is missing; with 1200 billed, nothing is. A turn without billable work owes
    // nothing here, whatever its floor.
    const qint64 missing = snapshot.hadBillableWork && snapshot.estimateBillableFloor > 0
                               ? std::max<qint64>(0, snapshot.estimateBillableFloor - billed)
                               : 0;
    if (missing > 0) {
        const qint64 contextTokens = snapshot.estimatedContextTokens >= 1 ? snapshot.estimatedContextTokens : missing;
        auto debiting = applyTurnDebit(context, missing, TurnBillingCategory::reconcile, contextTokens, reconcileNote);
        const std::optional<UserTokenBillingResult> result = co_await debiting;
        // An empty result means that no answer of a debit is at hand, so the turn is marked
        // neither settled nor halted.
        if (!result || !alive)
            co_return;
        session = m_turns.turnOrNull(context.chatId);
        if (!session)
            co_return;
        if (!result->ok) {
            session->m_billing.streamBillingHalted = true;
            warnBilling(QStringLiteral("ControllerAiAssistant._applyBillingReconcile: ") + errorText(*result));
            co_return;
        }
    }
    // Reached when nothing was missing or when the debit succeeded.
    session->m_billing.billingSettled = true;
}

// Reports the final amount to the backend and ends the session's hold on its credentials. It does
// not look at billingSettled, because the reconcile that runs before it may already have set that
// flag while the backend's turn still has to be closed.
QCoro::Task<void> AiAssistantBilling::finalizeTurnBillingSettlement(AiTurnContext context)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    session->m_billing.pendingLegVertexUsage.reset();
    // The user's own key paid for the turn, so there is no amount to settle with the backend. The
    // turn is marked settled and its credentials are dropped at once.
    if (session->m_billing.usesPersonalAgentKey) {
        session->m_billing.billingSettled = true;
        clearTurnCredentialSecrets(*session);
        co_return;
    }
    const QString turnId = session->m_billing.billingTurnId.value_or(QString()).trimmed();
    // The backend's settlement is addressed by turn id; without one there is no turn to close.
    if (turnId.isEmpty())
        co_return;
    const AiTurnBillingWorkSnapshot snapshot = captureTurnBillingWorkSnapshot(*session);
    const AiTurnBillingAccumulator& accumulator = session->m_billing.turnBillingAccumulator;
    // What was really billed wins over the estimate: with 1200 billed and a floor of 800 the
    // target is 1200. Only when nothing was billed is the floor sent, together with the flag that
    // says whether billable work was done.
    const qint64 target = accumulator.billedSum() >= 1 ? accumulator.billedSum() : snapshot.estimateBillableFloor;
    const qint64 contextTokens =
        accumulator.contextTokenSum() >= 1 ? accumulator.contextTokenSum() : snapshot.estimatedContextTokens;
    // The accumulator reference above points into the session. It must not be used after the wait
    // below, as the session may be gone by then.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto settling = m_neighbours.client->settleAiTurnSession(turnId, target, snapshot.hadBillableWork, contextTokens);
    const UserTokenBillingResult result = co_await settling;
    if (!alive)
        co_return;
    session = m_turns.turnOrNull(context.chatId);
    if (result.ok) {
        if (session)
            session->m_billing.billingSettled = true;
        // The balance belongs to the account and not to the turn, so it is applied even if the
        // session has been retired in the meantime.
        if (result.balanceAfter)
            m_neighbours.account->applyTokenBalance(*result.balanceAfter);
    } else {
        if (session)
            session->m_billing.streamBillingHalted = true;
        warnBilling(QStringLiteral("ControllerAiAssistant._finalizeTurnBillingSettlement: ") + errorText(result));
    }
    // Done after success and failure alike. This also empties billingTurnId, so a second call for
    // the same turn ends at the turn id check above and sends no further settlement.
    if (session)
        clearTurnCredentialSecrets(*session);
}

// --- A stopped turn -------------------------------------------------------------

QCoro::Task<void> AiAssistantBilling::scheduleTurnBillingSettlement(QString chatId,
                                                                    std::optional<AiTurnBillingWorkSnapshot> snapshot)
{
    // The chain is shared with the intent recovery below. The chat id and the snapshot are
    // captured by value because the work may start after this caller's state has changed.
    auto scheduled = m_delivery.enqueueOnSettlementChain(
        [this, chatId, snapshot]() { return runTurnBillingSettlement(chatId, snapshot); });
    co_await scheduled;
}

// Closes the bill of a stopped turn: it lets late debits finish, ends the stream, settles by the
// intent or directly, and then releases the session. The session is looked up again after the
// waits, since each of them can outlive it.
QCoro::Task<void> AiAssistantBilling::runTurnBillingSettlement(QString chatId,
                                                               std::optional<AiTurnBillingWorkSnapshot> snapshot)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    try {
        if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId)) {
            // Debits queued by late events finish before the bill is closed.
            auto first = waitForChain(session->m_billing.billingChain);
            co_await first;
            // Events still on their way when the turn was stopped get this time to arrive and
            // queue their debits. The chain is then waited for a second time, because the first
            // wait covered only what was queued before.
            auto grace = AppClock::instance().delay(stoppedTurnGrace);
            co_await grace;
            if (!alive)
                co_return;
            if ((session = m_turns.turnOrNull(chatId))) {
                auto again = waitForChain(session->m_billing.billingChain);
                co_await again;
            }
            if (!alive)
                co_return;
            if ((session = m_turns.turnOrNull(chatId))) {
                // Cancelled only after the grace period and the second wait. Cancelling earlier
                // would cut off the late usage events that those steps are there to bill.
                auto cancelling = session->cancelStreamSubscription();
                co_await cancelling;
                if (!alive)
                    co_return;
            }
        }
        AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
        const QString uid = m_neighbours.account->signedInUid();
        const QString intentId = session ? session->m_billing.billingIntentId.value_or(QString()).trimmed() : QString();
        // Prefers the snapshot handed in by the caller, then the one stored on the session, and
        // only then takes a new one. Figures taken at the stop thus win over the session's present
        // state.
        const auto chosenSnapshot = [&](const AiActiveTurnSession& of) {
            return snapshot ? *snapshot : of.m_billing.billingWorkSnapshot.value_or(captureTurnBillingWorkSnapshot(of));
        };
        // A non-empty intent id implies a session, as it is read from one; that is why the session
        // is used here without a null check.
        if (!uid.isEmpty() && !intentId.isEmpty()) {
            if (liveIntentOf(*session)) {
                m_turns.runWithTurnSync(chatId, [&](const AiTurnContext&) {
                    persistBillingWorkSnapshotToIntent(chosenSnapshot(*session), *session);
                });
                // Read by id and uid after the persist, so that the settlement sees the merged
                // amounts and touches only an intent of the signed-in account.
                if (const std::optional<AiTurnBillingIntent> intent = m_intents->read(intentId, uid)) {
                    auto settling = settleDurableBillingIntent(*intent, false, session->m_billing.turnBillingAccumulator.billedSum(),
                                                               session->m_billing.turnBillingAccumulator.contextTokenSum());
                    co_await settling;
                }
            }
        } else if (session) {
            // Without a signed-in account or an intent the bill is closed directly. The chosen
            // snapshot is frozen first, so the reconcile works with fixed figures even if the
            // session changes while it waits.
            session->m_billing.billingWorkSnapshot = chosenSnapshot(*session);
            const AiTurnBillingWorkSnapshot frozen = *session->m_billing.billingWorkSnapshot;
            auto closing = m_turns.runWithTurn(chatId, [this, frozen](AiTurnContext context) -> QCoro::Task<void> {
                auto reconciling = applyBillingReconcile(context, frozen);
                co_await reconciling;
                // Comes last because it clears the turn id and the credentials of the session.
                auto finalizing = finalizeTurnBillingSettlement(context);
                co_await finalizing;
            });
            co_await closing;
        }
    } catch (const std::exception& error) {
        // An error is logged and goes no further, so the session below is released even when the
        // settlement failed and the chat does not stay marked as pending.
        warnBilling(QStringLiteral("ControllerAiAssistant._runTurnBillingSettlement: ") + ErrorText::of(error));
    }
    if (alive)
        releaseSettledSession(chatId);
}

// Makes the chat's session ready for another turn, or lets it be retired. Only the session's link
// to its intent is cut: an intent that could not be settled stays in the store, where the recovery
// can find it.
void AiAssistantBilling::releaseSettledSession(const QString& chatId)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        return;
    clearPendingTurnBilling(*session);
    session->setBillingSettlementPending(false);
    session->m_billing.billingWorkSnapshot.reset();
    session->m_billing.billingIntentId.reset();
    // Comes after the resets, which clear the pending mark first. The session pointer is not used
    // past this call, as the turn may no longer exist.
    m_turns.retireIdleTurn(chatId);
    if (m_chats.selectedChatId() == chatId)
        m_host.notifyUi();
}

// --- Durable intents ------------------------------------------------------------

std::optional<QString> AiAssistantBilling::resolveBillingIntentTurnId(const AiTurnBillingIntent& intent)
{
    // The id stored in the intent goes first, since a session of the same chat may by now carry
    // another turn. The live session is asked only when the intent has none, and blank ids count
    // as missing.
    const QString own = intent.aiTurnSessionId.value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    if (const AiActiveTurnSession* session = m_turns.turnOrNull(intent.chatId)) {
        const QString live = session->m_billing.billingTurnId.value_or(QString()).trimmed();
        if (!live.isEmpty())
            return live;
    }
    return std::nullopt;
}

// Charges what an intent still owes. True means that nothing is left to charge and the intent is
// removed; false means that it was not charged, and was either kept open for another attempt or,
// on request, dropped. Live amounts, when given, take the place of the stored ones.
QCoro::Task<bool> AiAssistantBilling::settleDurableBillingIntent(AiTurnBillingIntent intent,
                                                                 bool discardWhenSessionMissing,
                                                                 std::optional<qint64> liveAlreadyBilled,
                                                                 std::optional<qint64> liveContextTokens)
{
    const qint64 billed = liveAlreadyBilled.value_or(intent.alreadyBilled);
    const qint64 delta = AiTurnBillingSettlementHelper::settleDeltaForIntent(intent, liveAlreadyBilled);
    // Nothing is owed, so the intent is finished without a call to the backend and without needing
    // a turn id.
    if (delta == 0) {
        m_intents->remove(intent.id, intent.uid);
        co_return true;
    }
    // The intent's estimate goes first, then the live or stored context count, and last the debit
    // itself: with all counts at 0 and 250 to charge, 250 is sent. A live count of 0 counts as
    // given, so the stored count is not consulted then.
    qint64 contextTokens = intent.estimateContextTokens;
    if (contextTokens < 1)
        contextTokens = liveContextTokens.value_or(intent.alreadyBilledContextTokens);
    if (contextTokens < 1)
        contextTokens = delta;
    const std::optional<QString> turnId = resolveBillingIntentTurnId(intent);
    // Puts the intent back to open with one more attempt counted, so that the recovery can pick it
    // up. The billed amount is written too, which keeps the key of the next attempt the same as
    // long as nothing more is billed.
    const auto keepOpen = [&] {
        updateIntent(intent, {.alreadyBilled = billed,
                              .settleAttempts = intent.settleAttempts + 1,
                              .status = AiTurnBillingIntentStatus::open});
    };
    if (!turnId) {
        // Set only by the recovery, which has asked the backend to recover its sessions before it
        // comes here. The other callers keep the intent, as the turn id may still arrive.
        if (discardWhenSessionMissing) {
            warnBilling(QStringLiteral("ControllerAiAssistant._settleDurableBillingIntent: dropping intent %1 without "
                                 "aiTurnSessionId (server recover already ran)")
                      .arg(intent.id));
            m_intents->remove(intent.id, intent.uid);
        } else {
            keepOpen();
            warnBilling(QStringLiteral("ControllerAiAssistant._settleDurableBillingIntent: ") +
                  UserTokenBillingHelper::sessionNotReadyText);
        }
        co_return false;
    }
    const std::shared_ptr<AiTurnBillingClient> client = m_neighbours.client;
    // Built once, outside the retried call, so that repeated attempts carry the same key. The
    // lambda owns copies of the client, the id and the key, and so does not depend on this object
    // while it retries.
    const QString key = settlementKey(intent, billed);
    const QString backendTurnId = *turnId;
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto debiting = AiTurnBillingSettlementHelper::debitWithRetry([client, backendTurnId, delta, contextTokens, key]() {
        return client->debitForAiTurn(backendTurnId, delta, contextTokens, reconcileNote, key);
    });
    const UserTokenBillingResult result = co_await debiting;
    // With this object gone only the outcome is handed back; neither the store nor the account may
    // be touched through it.
    if (!alive)
        co_return result.ok;
    if (!result.ok) {
        keepOpen();
        warnBilling(QStringLiteral("ControllerAiAssistant._settleDurableBillingIntent: ") + errorText(result));
        co_return false;
    }
    if (result.balanceAfter)
        m_neighbours.account->applyTokenBalance(*result.balanceAfter);
    const std::optional<QString>& bound = m_turns.boundTurnId();
    // The debit enters a session's sum only when its chat is the currently bound turn. Otherwise
    // the intent is settled without changing the session's figures.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(intent.chatId); session && bound == intent.chatId) {
        session->m_billing.turnBillingAccumulator.record(delta, TurnBillingCategory::reconcile, contextTokens);
        session->m_billing.billingSettled = true;
    }
    // Removed only after the backend has confirmed the debit. Removing it earlier would lose the
    // open amount if the call failed.
    m_intents->remove(intent.id, intent.uid);
    co_return true;
}

// The backend's recovery runs first, and the local intents follow. The order matters: an intent
// without a turn id is discarded in the second step on the ground that the first has already run.
QCoro::Task<void> AiAssistantBilling::recoverOpenBillingIntents()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const bool offline = m_neighbours.environment->knownOffline();
    auto recovering = m_neighbours.client->recoverAiTurnSessions(offline);
    co_await recovering;
    // Connectivity may have changed during the wait, so it is asked again. When offline, the
    // intents stay untouched and no attempts are counted against them.
    if (!alive || m_neighbours.environment->knownOffline())
        co_return;
    const QString uid = m_neighbours.account->signedInUid();
    if (uid.isEmpty())
        co_return;
    for (const AiTurnBillingIntent& intent : m_intents->listOpenForUid(uid)) {
        // Caught for each intent separately, so that one failure does not keep the rest from being
        // tried.
        try {
            auto settling = settleDurableBillingIntent(intent, true);
            co_await settling;
        } catch (const std::exception& error) {
            warnBilling(QStringLiteral("ControllerAiAssistant.recoverOpenBillingIntents: ") + ErrorText::of(error));
        }
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> AiAssistantBilling::scheduleOpenBillingIntentRecovery()
{
    auto scheduled = m_delivery.enqueueOnSettlementChain([this]() -> QCoro::Task<void> {
        try {
            auto recovering = recoverOpenBillingIntents();
            co_await recovering;
        } catch (const std::exception&) {
            // The recovery prints its own failures; the chain goes on.
        }
    });
    co_await scheduled;
}

// Saves what running turns owe before their sessions are lost to a reload. There is no suspension
// in it, so the loop has gone through all turns when it returns. Without a project id nothing is
// saved.
void AiAssistantBilling::persistOpenTurnBillingIntentsBeforeReload(const QString& projectId)
{
    if (projectId.isEmpty())
        return;
    for (const QString& chatId : m_turns.turnKeys()) {
        AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
        if (!session)
            continue;
        // A turn counts as running in any of these states, including one whose settlement is still
        // pending. An idle turn is passed over unless it still holds an intent, which is then
        // brought up to date.
        const bool running = session->isStreaming() || session->isActiveTurn() || session->agentTurnCompleter().has_value() ||
                             session->billingSettlementPending();
        if (!running && !session->m_billing.billingIntentId)
            continue;
        const AiTurnBillingWorkSnapshot snapshot = captureTurnBillingWorkSnapshot(*session);
        session->m_billing.billingWorkSnapshot = snapshot;
        if (!session->m_billing.billingIntentId) {
            // With neither an estimate nor billable work there is nothing to owe, so no intent is
            // opened.
            if (snapshot.estimateBillableFloor < 1 && !snapshot.hadBillableWork)
                continue;
            // An intent needs a floor to settle against. If no estimate is known but 420 were
            // billed, the floor becomes 420, which stands for what is already paid.
            const qint64 floor = snapshot.estimateBillableFloor >= 1 ? snapshot.estimateBillableFloor : snapshot.billedTotal;
            const qint64 contextTokens =
                snapshot.estimatedContextTokens >= 1 ? snapshot.estimatedContextTokens : snapshot.billedTotal;
            m_turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
                openBillingIntentForActiveTurn(context.chatId, floor, contextTokens, projectId);
            });
        }
        // Also done for an intent opened just above, so that the billed amount and the work flag
        // are stored with it and not only its floor.
        persistBillingWorkSnapshotToIntent(snapshot, *session);
    }
}

// --- Reset and credentials ------------------------------------------------------

void AiAssistantBilling::clearPendingTurnBilling(AiActiveTurnSession& session)
{
    // These values belong to a single turn; any left behind would be counted towards the next one.
    // The credentials and billingSettled are not changed here.
    session.m_billing.pendingTurnInputTokenPerCent.reset();
    session.m_billing.pendingTurnOutputTokenPerCent.reset();
    session.m_billing.pendingTurnTokenPerCent.reset();
    session.billAtModelTier(std::nullopt);
    // A running turn still needs the user message it answers, so the link is cut only when the
    // session is idle.
    if (!session.isStreaming() && !session.isActiveTurn() && !session.agentTurnCompleter())
        session.answerUserMessage(std::nullopt);
    session.rewriteStreamingText(QString());
    // Lifts the halt set by a failed charge; otherwise the next turn in this chat would skip its
    // reconcile.
    session.m_billing.streamBillingHalted = false;
    session.m_billing.turnBillingAccumulator.clear();
    session.m_billing.floorDebitApplied = false;
    session.m_billing.billedVertexUsageTotal = 0;
    session.m_billing.mergedRunUsageKeys.clear();
    session.m_billing.billedVertexUsageKeys.clear();
    session.m_billing.runUsageMerged = false;
    session.m_billing.vertexUsageBilled = false;
}

// The backend's turn id goes together with the credentials, so afterwards the session can neither
// authorise a call with them nor settle that turn again.
void AiAssistantBilling::clearTurnCredentialSecrets(AiActiveTurnSession& session)
{
    session.m_billing.runToken.reset();
    session.m_billing.turnAgentKey.reset();
    session.m_billing.billingTurnId.reset();
}

void AiAssistantBilling::onPersonalCursorApiKeyUpdated()
{
    // Credentials held by existing sessions date from before the key change. They are dropped, and
    // the personal key mark is cleared, so that no session goes on with the old key.
    for (const QString& chatId : m_turns.turnKeys()) {
        if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId)) {
            clearTurnCredentialSecrets(*session);
            session->m_billing.usesPersonalAgentKey = false;
        }
    }
}
