// Turn billing before and during a turn: prices, the composer's refusals,
// the begin at the backend, the billing chain, the estimate hold and the
// usage debits. The settlement side is in ai_assistant_billing_settlement.cpp.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "model/ai/ai_vertex_usage.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/models/ai_model_pricing.h"
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"
#include "services/ai/billing/ai_turn_billing_settlement_helper.h"
#include "services/ai/turn/ai_turn_progressive_billing_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/billing/ai_access_helper.h"
#include "orvane/platform/ai_usage_billing.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>
#include <QUuid>

namespace {

// Shared by the composer's estimate and the check at turn start, so both price the same token
// counts alike.
qint64 billableCost(qint64 input, qint64 output, qint64 inputRate, qint64 outputRate)
{
    return UserTokenBillingHelper::billingTokensForVertexUsage(input, output, inputRate, outputRate);
}

// Gives each debit that brings no key of its own a fresh random one.
QString newDebitKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// A null intent store is replaced by one over the application's local key-value storage. The other
// objects are held by reference and must outlive the billing.
AiAssistantBilling::AiAssistantBilling(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                       AiAssistantComposer& composer, AiAssistantDelivery& delivery,
                                       AiBillingNeighbours neighbours, std::unique_ptr<AiTurnBillingIntentStore> intents)
    : m_host(host),
      m_chats(chats),
      m_turns(turns),
      m_composer(composer),
      m_delivery(delivery),
      m_neighbours(std::move(neighbours)),
      m_intents(intents ? std::move(intents) : std::make_unique<AiTurnBillingIntentStore>(appContainer().read(localKeyValueStore).getStorage()))
{
}

AiAssistantBilling::~AiAssistantBilling() = default;

// --- Prices and composer texts -------------------------------------------------

AiBillingSettings AiAssistantBilling::billingSettings() const
{
    return m_neighbours.environment->billingSettings();
}

AiModelOption AiAssistantBilling::composerModel() const
{
    return AiModelCatalog::resolveModel(m_composer.autoModel(), m_composer.selectedModelId());
}

// Follows the composer's present selection, not the rates bound to a running turn.
AiModelOption AiAssistantBilling::billingExecutionModel() const
{
    return composerModel();
}

// A rate bound to the current turn wins, so changing the model in the composer does not reprice
// that turn. A missing, zero or negative bound rate falls back to the composer's model and the
// present settings.
qint64 AiAssistantBilling::billingInputTokenPerCent()
{
    const std::optional<qint64> bound = m_turns.turn().m_billing.pendingTurnInputTokenPerCent;
    if (bound && *bound > 0)
        return *bound;
    return AiModelCatalog::effectiveInputTokenPerCentForModel(billingSettings(), composerModel());
}

// Follows the same choice as the input rate, but is decided on its own: one rate may be bound
// while the other falls back.
qint64 AiAssistantBilling::billingOutputTokenPerCent()
{
    const std::optional<qint64> bound = m_turns.turn().m_billing.pendingTurnOutputTokenPerCent;
    if (bound && *bound > 0)
        return *bound;
    return AiModelCatalog::effectiveOutputTokenPerCentForModel(billingSettings(), composerModel());
}

// Describes the composer's selection, so the badge may differ from the rates a running turn was
// bound to.
QString AiAssistantBilling::billingCostBadge() const
{
    return AiModelCatalog::formatCostBadgeForSelection(m_composer.autoModel(), billingSettings(), m_composer.maxMode(),
                                                       m_composer.selectedModelId());
}

// Output is unknown before the turn runs, so it is assumed as a percentage of the input.
qint64 AiAssistantBilling::assumedOutputContextTokens(qint64 inputTokens) const
{
    if (inputTokens <= 0)
        return 0;
    // With 1001 input tokens and a ratio of 25, the sum is (1001 × 125 + 99) / 100 = 1252, so 251
    // output tokens are assumed. Adding 99 before the division rounds up.
    const qint64 ratio = billingSettings().assumedOutputRatioPercent;
    // ceil(I × (1 + P / 100)) − I, in whole numbers.
    const qint64 withOutput = (inputTokens * (100 + ratio) + 99) / 100;
    // A negative ratio would make the total smaller than the input; the result then stays at zero.
    return std::max<qint64>(0, withOutput - inputTokens);
}

// Prices the outgoing context plus its assumed output. Zero also stands for a missing rate, which
// the composer's check reads as nothing to refuse; the turn start tests the bound rates itself.
qint64 AiAssistantBilling::estimateRequiredBillingTokens(const QString& text)
{
    const qint64 context = m_neighbours.environment->estimateOutgoingContextTokens(text);
    const qint64 in = billingInputTokenPerCent();
    const qint64 out = billingOutputTokenPerCent();
    if (in < 1 || out < 1)
        return 0;
    return billableCost(context, assumedOutputContextTokens(context), in, out);
}

// Returns the text to show when a message may not be sent, or nullopt when it may. Access is
// tested before the balance, so a locked account gets the access text whatever it holds.
std::optional<QString> AiAssistantBilling::insufficientTokensMessage(const QString& text)
{
    if (!m_neighbours.account->hasActiveAiAccess())
        return AiAccessHelper::lockedText;
    const qint64 needed = estimateRequiredBillingTokens(text);
    const qint64 balance = m_neighbours.account->tokenBalance();
    // A balance equal to the need is enough: 500 needed with 500 held passes, with 499 it does
    // not.
    if (needed <= 0 || balance >= needed)
        return std::nullopt;
    // The estimate above is in billing tokens; the message also shows model tokens, so the context
    // is counted again.
    const qint64 context = m_neighbours.environment->estimateOutgoingContextTokens(text);
    const qint64 modelTokens = context + assumedOutputContextTokens(context);
    return QStringLiteral("Insufficient tokens. This message needs %1 tokens (~%2 at %3), but you have %4.")
        .arg(formatGroupedNumber(needed), formatGroupedNumber(modelTokens), billingCostBadge(),
             formatGroupedNumber(balance));
}

// Parts of one entry are joined without a gap and each entry ends with a newline, so
// [["a","b"],["c"]] is counted as "ab\nc\n" in one go.
qint64 AiAssistantBilling::estimateContentsTokens(const QList<QStringList>& contents) const
{
    QString text;
    for (const QStringList& parts : contents)
        text += parts.join(QString()) + QLatin1Char('\n');
    return m_composer.contextTokens().estimateTokens(text);
}

// --- Turn start -----------------------------------------------------------------

void AiAssistantBilling::refuse(AiActiveTurnSession& session, const QString& text)
{
    // The error goes onto the session before the notification, so listeners that read it then find
    // it there.
    session.fail(text);
    m_host.notifyUi();
}

// Fixes the turn's prices from one reading of the settings, so the four rates belong together. It
// must run before ensureSufficientBalanceForCursorTurn, which treats an unbound input or output
// rate as zero and refuses the turn.
void AiAssistantBilling::bindTurnBillingRates(const QString& chatId, const AiModelOption& model)
{
    AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
    const AiBillingSettings settings = billingSettings();
    session.m_billing.pendingTurnInputTokenPerCent = AiModelCatalog::effectiveInputTokenPerCentForModel(settings, model);
    session.m_billing.pendingTurnOutputTokenPerCent = AiModelCatalog::effectiveOutputTokenPerCentForModel(settings, model);
    session.m_billing.pendingTurnCacheReadTokenPerCent = AiModelCatalog::effectiveCacheReadTokenPerCentForModel(settings, model);
    session.m_billing.pendingTurnTokenPerCent = AiModelCatalog::effectiveTokenPerCentForModel(settings, model);
}

// Decides whether a turn may go on and begins its session at the backend. False comes with an
// error on the session, except when billing was already halted, or when the billing object or the
// turn went away during the begin.
QCoro::Task<bool> AiAssistantBilling::ensureSufficientBalanceForCursorTurn(QString chatId, QList<QStringList> contents,
                                                                           QString projectId)
{
    AiActiveTurnSession* session = &m_turns.ensureTurn(chatId);
    // This test must come before the next one: a failed begin leaves its floor on the session, and
    // the floor alone would let the turn pass.
    if (session->m_billing.streamBillingHalted)
        co_return false;
    // A floor above zero shows that this turn has been through the estimate, so it is not begun a
    // second time.
    if (session->m_billing.estimateBillableFloor > 0)
        co_return true;
    AiBillingAccount& account = *m_neighbours.account;
    // With a personal key no backend session is begun. Marking the floor as applied makes the
    // first-work debit return early, and applyTurnDebit answers success without sending anything.
    if (account.usesPersonalAgentKey()) {
        session->m_billing.usesPersonalAgentKey = true;
        session->m_billing.estimateBillableFloor = 0;
        session->m_billing.floorDebitApplied = true;
        co_return true;
    }
    session->m_billing.usesPersonalAgentKey = false;
    if (!account.hasActiveAiAccess()) {
        refuse(*session, AiAccessHelper::lockedText);
        co_return false;
    }
    const qint64 in = session->m_billing.pendingTurnInputTokenPerCent.value_or(0);
    const qint64 out = session->m_billing.pendingTurnOutputTokenPerCent.value_or(0);
    // Without both rates no usage could be priced, so the turn is halted instead of running
    // uncharged.
    if (in < 1 || out < 1) {
        session->m_billing.streamBillingHalted = true;
        refuse(*session, ratesMissingStopText);
        co_return false;
    }
    // Counts the contents given for this turn, whereas the composer's check works from the typed
    // text.
    const qint64 context = estimateContentsTokens(contents);
    const qint64 output = assumedOutputContextTokens(context);
    const qint64 floor = billableCost(context, output, in, out);
    // With nothing to reserve, the turn goes on without a backend session and without a billing
    // intent.
    if (floor < 1)
        co_return true;
    const qint64 balance = account.tokenBalance();
    if (balance < floor) {
        session->m_billing.streamBillingHalted = true;
        refuse(*session, QStringLiteral("Insufficient tokens to start this AI request. Need %1 tokens (~%2 at %3), "
                                        "but you have %4.")
                             .arg(formatGroupedNumber(floor), formatGroupedNumber(context + output),
                                  billingCostBadge(), formatGroupedNumber(balance)));
        co_return false;
    }
    session->m_billing.estimateBillableFloor = floor;
    session->m_billing.estimatedContextTokens = context + output;
    // The single rate sent with the begin falls back to the input rate when none was bound.
    const qint64 tokenPerCent = session->m_billing.pendingTurnTokenPerCent.value_or(in);
    // Taken before the await, since afterwards even reading a member needs proof that this object
    // still lives.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto beginning = m_neighbours.client->beginAiTurnSession(chatId, floor, session->pendingTurnUserMessageId(),
                                                             session->pendingTurnModelTier(), projectId, tokenPerCent);
    const UserTokenBillingResult result = co_await beginning;
    if (!alive)
        co_return false;
    // The turn may have ended during the begin, so the earlier pointer is replaced before anything
    // is written through it.
    session = m_turns.turnOrNull(chatId);
    if (!session)
        co_return false;
    if (!result.ok) {
        // The floor set above stays, and the halt flag is what keeps later billing steps from
        // running.
        session->m_billing.streamBillingHalted = true;
        refuse(*session, result.error.value_or(startFailedText));
        co_return false;
    }
    session->m_billing.billingTurnId = result.turnId;
    session->m_billing.runToken = result.runToken;
    session->m_billing.turnAgentKey = result.cursorApiKey;
    // A reply that names no reservation counts as the whole floor reserved. An explicit zero
    // leaves floorDebitApplied false, so the estimate can still be debited at the first work.
    session->m_billing.reservedBillable = result.reservedBillable.value_or(floor);
    session->m_billing.floorDebitApplied = session->m_billing.reservedBillable > 0;
    if (result.balanceAfter)
        account.applyTokenBalance(*result.balanceAfter);
    // Comes after the session has its billing turn id, because the intent copies that id.
    openBillingIntentForActiveTurn(chatId, floor, context + output, projectId);
    co_return true;
}

void AiAssistantBilling::openBillingIntentForActiveTurn(const QString& chatId, qint64 floor, qint64 contextTokens,
                                                        const QString& projectId)
{
    // Writes a local record of what the turn is expected to cost. Without a floor, a signed-in
    // user or a positive rate there is nothing to record.
    AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
    const QString uid = m_neighbours.account->signedInUid();
    if (floor <= 0 || uid.isEmpty() || session.m_billing.pendingTurnTokenPerCent.value_or(0) <= 0)
        return;
    const QString turnId = session.m_billing.billingTurnId.value_or(QString()).trimmed();
    // A turn keeps one live intent: an existing one gets the new figures, and a blank turn id does
    // not overwrite the id it already holds.
    if (const std::optional<AiTurnBillingIntent> live = liveIntentOf(session)) {
        updateIntent(*live, {.aiTurnSessionId = turnId.isEmpty() ? live->aiTurnSessionId : std::optional(turnId),
                             .estimateBillableFloor = floor,
                             .estimateContextTokens = contextTokens});
        return;
    }
    // One reading of the clock serves both times, so a new intent starts with equal created and
    // updated times.
    const QDateTime now = AppClock::instance().nowUtc().toLocalTime();
    AiTurnBillingIntent intent;
    intent.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    intent.uid = uid;
    intent.projectId = projectId;
    intent.chatId = chatId;
    intent.messageId = session.pendingTurnUserMessageId();
    intent.modelTier = session.pendingTurnModelTier();
    if (!turnId.isEmpty())
        intent.aiTurnSessionId = turnId;
    intent.estimateBillableFloor = floor;
    intent.estimateContextTokens = contextTokens;
    intent.tokenPerCent = *session.m_billing.pendingTurnTokenPerCent;
    intent.createdAt = now;
    intent.updatedAt = now;
    m_intents->upsert(intent);
    // The session keeps only the id; liveIntentOf uses it with the user's id to read the record
    // back.
    session.m_billing.billingIntentId = intent.id;
}

// --- The billing chain ----------------------------------------------------------

void AiAssistantBilling::enqueueBillingStep(const QString& chatId, const char* operation,
                                            std::function<QCoro::Task<void>(AiTurnContext)> step)
{
    // Runs a chat's billing steps one after another without making the caller wait. Each step
    // waits for the future of the step before it and settles its own at the end, so with A, B and
    // C queued, C waits for B and B for A.
    AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
    // The old tail must be read before the new one is stored, or the step would wait for itself.
    const SharedFuture<bool> previous = session.m_billing.billingChain;
    SharedFuture<bool> mine;
    session.m_billing.billingChain = mine;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    auto running = [](AiAssistantBilling* self, LifetimeGuard::Token alive, SharedFuture<bool> previous,
                      SharedFuture<bool> mine, QString chatId, QString operation,
                      std::function<QCoro::Task<void>(AiTurnContext)> step) -> QCoro::Task<void> {
        // Settles this step's future on each way out, early returns and exceptions included;
        // otherwise the steps queued behind would wait forever.
        struct Release {
            SharedFuture<bool> done;
            ~Release() { done.settle(true); }
        } release{mine};
        auto before = previous.wait();
        co_await before;
        // The wait may outlast the billing object or the turn. The token is read first because
        // self may be dangling.
        if (!alive || !self->m_turns.turnOrNull(chatId))
            co_return;
        try {
            // Binds the step to its own chat's turn, since another chat may be current by the time
            // the step runs.
            auto bound = self->m_turns.runWithTurn(chatId, step);
            co_await bound;
        } catch (const std::exception& error) {
            // A step's failure is printed and the chain goes on.
            qWarning().noquote() << QStringLiteral("ControllerAiAssistant.%1: %2").arg(operation, ErrorText::of(error));
        }
    }(this, alive, previous, mine, chatId, QString::fromLatin1(operation), std::move(step));
    GuardedScope::start(std::move(running));
}

void AiAssistantBilling::enqueueBillableWorkFloorDebit(const QString& chatId)
{
    // Queued rather than run at once, so the estimate hold and the usage debits of a chat cannot
    // overlap.
    enqueueBillingStep(chatId, "_enqueueBillableWorkFloorDebit",
                       [this](AiTurnContext context) { return maybeDebitEstimateFloorOnFirstWork(context); });
}

void AiAssistantBilling::enqueueCursorRunBilling(const QString& chatId, const QString& runId, const AiVertexUsage& usage)
{
    // The run id and usage are captured by value because the step may start long after the caller
    // has returned.
    enqueueBillingStep(chatId, "_enqueueCursorRunBilling", [this, runId, usage](AiTurnContext context) {
        return billCursorVertexUsage(context, TurnBillingCategory::output, usage, turnNote, runId);
    });
}

// Answers a rejected debit: halts billing, shows the error and stops the stream. A result without
// an error text falls back to the general charge failure text.
QCoro::Task<void> AiAssistantBilling::haltAndStop(AiTurnContext context, const std::optional<QString>& error)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    // Set before the stop is awaited, so the debit steps queued behind this one return without
    // charging.
    session->m_billing.streamBillingHalted = true;
    const QString text = error.value_or(chargeFailedStopText);
    refuse(*session, text);
    auto stopping = m_neighbours.stopper->stopStreaming(context, text);
    co_await stopping;
}

// Debits the estimate as a hold once the turn shows billable work, unless a reservation already
// covers it. The floor flag is set only at the end, so a debit that was not sent can be tried by a
// later call.
QCoro::Task<void> AiAssistantBilling::maybeDebitEstimateFloorOnFirstWork(AiTurnContext context)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session || session->m_billing.streamBillingHalted || session->m_billing.floorDebitApplied)
        co_return;
    if (session->m_billing.reservedBillable > 0) {
        // The backend's reservation covers the estimate: no hold is debited.
        session->m_billing.floorDebitApplied = true;
        co_return;
    }
    if (!AiTurnProgressiveBillingHelper::sessionShowsBillableWork(*session))
        co_return;
    const qint64 amount = AiTurnProgressiveBillingHelper::estimateFloorDebitDelta(*session);
    if (amount > 0) {
        // An estimate below one token is replaced by the amount, so the debit carries a positive
        // token count.
        const qint64 contextTokens = session->m_billing.estimatedContextTokens >= 1 ? session->m_billing.estimatedContextTokens : amount;
        auto debiting = applyTurnDebit(context, amount, TurnBillingCategory::input, contextTokens, estimateHoldNote);
        const std::optional<UserTokenBillingResult> result = co_await debiting;
        // No result means that nothing was sent, which is not a failure: the turn goes on with the
        // floor still open.
        if (!result)
            co_return;
        if (!result->ok) {
            auto stopping = haltAndStop(context, result->error);
            co_await stopping;
            co_return;
        }
        // The debit was awaited, so the turn must be looked up again before its flag is written.
        session = m_turns.turnOrNull(context.chatId);
        if (!session)
            co_return;
    }
    // Also reached when the delta was zero or less, where nothing is left to hold.
    session->m_billing.floorDebitApplied = true;
}

// Charges a run's usage against the turn's running total. With a hold of 300 already debited, a
// first run costing 200 brings the total to 200 and debits nothing; a second costing 250 brings it
// to 450 and debits the missing 150.
QCoro::Task<void> AiAssistantBilling::billCursorVertexUsage(AiTurnContext context, TurnBillingCategory category,
                                                            AiVertexUsage usage, QString note, QString runId)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session || session->m_billing.streamBillingHalted)
        co_return;
    const QString runKey = runId.trimmed();
    // A blank run id becomes no run at all, so the helper has only the turn-wide flag to tell
    // whether usage was billed.
    const std::optional<QString> run = runKey.isEmpty() ? std::nullopt : std::optional(runKey);
    if (!AiCursorUsageBillingHelper::shouldBillRunUsage(session->m_billing.billedVertexUsageKeys,
                                                        [session] { return session->m_billing.vertexUsageBilled; }, run))
        co_return;
    const qint64 in = session->m_billing.pendingTurnInputTokenPerCent.value_or(0);
    const qint64 out = session->m_billing.pendingTurnOutputTokenPerCent.value_or(0);
    if (in < 1 || out < 1)
        co_return;
    const qint64 cost = AiCursorUsageBillingHelper::billableTokensForUsage(
        session->m_billing.pendingTurnCacheReadTokenPerCent.value_or(0), in, out, usage);
    // Usage that costs nothing returns before the run is marked, so later figures for the same run
    // can still be charged.
    if (cost == 0)
        co_return;
    // Takes the session as an argument because it may be a freshly looked-up one after the debit.
    // The captured run lives in the coroutine's frame and is still valid then.
    const auto markBilled = [&run](AiActiveTurnSession& billed) {
        AiCursorUsageBillingHelper::markRunUsageBilled(billed.m_billing.billedVertexUsageKeys, run,
                                                       [&billed](bool done) { billed.m_billing.vertexUsageBilled = done; });
    };
    session->m_billing.billedVertexUsageTotal += cost;
    // Usage is charged only beyond what the turn has paid, its hold included.
    const qint64 missing = session->m_billing.billedVertexUsageTotal - session->m_billing.turnBillingAccumulator.billedSum();
    // What was paid already covers the usage, so the run counts as billed without a debit.
    if (missing <= 0) {
        markBilled(*session);
        co_return;
    }
    if (!runKey.isEmpty())
        note += QStringLiteral(" · ") + runKey;
    const qint64 modelTokens = usage.inputTokens + usage.outputTokens + usage.cacheReadTokens;
    // Only the missing part is debited, under a key built from the run id, while the token count
    // sent is that of the whole run.
    auto debiting = applyTurnDebit(context, missing, category, modelTokens, note,
                                   orvane::platform::AiUsageBilling::runUsageKey(runKey));
    const std::optional<UserTokenBillingResult> result = co_await debiting;
    if (!result)
        co_return; // not sent: the run stays unbilled
    // A refused charge stops the turn and leaves the run unmarked.
    if (!result->ok) {
        auto stopping = haltAndStop(context, result->error);
        co_await stopping;
        co_return;
    }
    // The turn may have ended while the debit was under way; then there is no session left to
    // mark.
    if (AiActiveTurnSession* billed = m_turns.turnOrNull(context.chatId))
        markBilled(*billed);
}

// Sends one debit for the turn and keeps the local sums in step with it. The result has three
// readings: nullopt when nothing was sent, a failure the callers answer by stopping the turn, and
// a success.
QCoro::Task<std::optional<UserTokenBillingResult>> AiAssistantBilling::applyTurnDebit(AiTurnContext context,
                                                                                      qint64 amount,
                                                                                      TurnBillingCategory category,
                                                                                      qint64 contextTokens,
                                                                                      QString note,
                                                                                      QString idempotencyKey)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (amount <= 0 || !session)
        co_return std::nullopt;
    // Either the turn's own flag or the account's present setting is enough to skip the charge.
    // The success is not recorded in the accumulator, since nothing was paid.
    if (session->m_billing.usesPersonalAgentKey || m_neighbours.account->usesPersonalAgentKey())
        co_return UserTokenBillingResult::success();
    if (m_neighbours.account->signedInUid().isEmpty())
        co_return std::nullopt;
    // The missing rate or turn id halts billing already here, before the caller gets the failure
    // and stops the stream.
    if (!session->m_billing.pendingTurnTokenPerCent) {
        session->m_billing.streamBillingHalted = true;
        co_return UserTokenBillingResult::failure(ratesMissingText);
    }
    const QString turnId = session->m_billing.billingTurnId.value_or(QString()).trimmed();
    if (turnId.isEmpty()) {
        session->m_billing.streamBillingHalted = true;
        co_return UserTokenBillingResult::failure(UserTokenBillingHelper::sessionNotReadyText);
    }
    // The increment itself, under one key for all attempts of this debit.
    const QString key = idempotencyKey.isEmpty() ? newDebitKey() : idempotencyKey;
    // The retry callback holds its own share of the client and copies of the values, and does not
    // capture this, so an attempt can still run after the billing object is gone.
    const std::shared_ptr<AiTurnBillingClient> client = m_neighbours.client;
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto debiting = AiTurnBillingSettlementHelper::debitWithRetry([client, turnId, amount, contextTokens, note, key]() {
        return client->debitForAiTurn(turnId, amount, contextTokens, note, key);
    });
    const UserTokenBillingResult result = co_await debiting;
    // The result still reaches the awaiting caller, but no member may be touched any more.
    if (!alive)
        co_return result;
    session = m_turns.turnOrNull(context.chatId);
    // Only a successful debit enters the sums, and only while the turn still has a session to hold
    // them.
    if (result.ok && session) {
        session->m_billing.turnBillingAccumulator.record(amount, category, contextTokens);
        if (result.balanceAfter)
            m_neighbours.account->applyTokenBalance(*result.balanceAfter);
        // Must follow the record call above, because it copies the accumulator's new sums.
        syncBillingIntentAfterDebit(*session);
    }
    co_return result;
}

void AiAssistantBilling::syncBillingIntentAfterDebit(const AiActiveTurnSession& session)
{
    // Writes the accumulator's full sums rather than the last amount, so repeating the update does
    // not count a debit twice. Without a live intent there is nothing to keep in step.
    const std::optional<AiTurnBillingIntent> live = liveIntentOf(session);
    if (!live)
        return;
    const QString turnId = session.m_billing.billingTurnId.value_or(QString()).trimmed();
    updateIntent(*live, {.aiTurnSessionId = turnId.isEmpty() ? live->aiTurnSessionId : std::optional(turnId),
                         .alreadyBilled = session.m_billing.turnBillingAccumulator.billedSum(),
                         .alreadyBilledContextTokens = session.m_billing.turnBillingAccumulator.contextTokenSum(),
                         .hadBillableWork = true});
}

// Reads the intent afresh from the store on each call. A blank id, no signed-in user, no stored
// record and a record that is no longer live all give nullopt.
std::optional<AiTurnBillingIntent> AiAssistantBilling::liveIntentOf(const AiActiveTurnSession& session) const
{
    const QString id = session.m_billing.billingIntentId.value_or(QString()).trimmed();
    const QString uid = m_neighbours.account->signedInUid();
    if (id.isEmpty() || uid.isEmpty())
        return std::nullopt;
    std::optional<AiTurnBillingIntent> intent = m_intents->read(id, uid);
    if (!intent || !intent->isLive())
        return std::nullopt;
    return intent;
}

void AiAssistantBilling::updateIntent(const AiTurnBillingIntent& intent, const AiTurnBillingIntent::Changes& changes)
{
    // Stores a changed copy stamped with the present time; the caller's own intent object keeps
    // its old values.
    m_intents->upsert(intent.copyWith(AppClock::instance().nowUtc().toLocalTime(), changes));
}
