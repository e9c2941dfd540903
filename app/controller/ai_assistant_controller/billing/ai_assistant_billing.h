#pragma once
// The money side of a turn: its price before it starts, the reservation at the
// backend when it begins, the debits while the agent works, the settlement
// when it ends or is stopped, and the durable billing intents that let a bill
// left open by a crash, a reload or a project switch be settled later.
//
// Invariants:
// - Every debit sends an increment (never a running total) with an
//   idempotency key of its own, kept across the retries of that debit, so
//   the backend counts each debit once.
// - The debits of one turn run one after another on the turn's billing chain;
//   every step runs bound to its chat and finds its session again after each
//   await (the session may be gone).
// - A turn or intent that shows no billable work settles at what it was
//   debited; the backend caps every amount the client names.
// - The run token and the agent key of a turn are never printed.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "infra/async/lifetime_guard.h"
#include "services/ai/billing/ai_turn_billing_accumulator.h"
#include "services/ai/billing/ai_turn_billing_intent.h"
#include "services/ai/billing/ai_turn_billing_intent_store.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantTurns;
struct AiActiveTurnSession;
struct AiModelOption;
struct AiVertexUsage;

// What a billed side call answers: the billing refusal, if any, and the text.
struct AiBilledMetaAnswer {
    std::optional<QString> billingError;
    std::optional<QString> text;
};

class AiAssistantBilling {
public:
    static constexpr std::chrono::seconds stoppedTurnGrace{2};

    static inline const QString turnNote = QStringLiteral("Orvane AI turn");
    static inline const QString estimateHoldNote = QStringLiteral("Orvane AI turn — estimate hold");
    static inline const QString reconcileNote = QStringLiteral("Orvane AI turn — usage reconcile");
    static inline const QString ratesMissingStopText =
        QStringLiteral("Billing rates are not configured for this model. Stopping.");
    static inline const QString ratesMissingText = QStringLiteral("Billing rates are not configured for this model.");
    static inline const QString startFailedText =
        QStringLiteral("Could not start this AI request. Check your token balance.");
    static inline const QString chargeFailedStopText =
        QStringLiteral("Could not charge tokens for this AI request. Stopping.");
    static inline const QString chargeFailedText = QStringLiteral("Could not charge tokens for this AI request.");
    static inline const QString promptOptimizationNote = QStringLiteral("Orvane AI — prompt optimization");
    static inline const QString conversationSummaryNote = QStringLiteral("Orvane AI — conversation summary");
    static inline const QString projectFolderNotReadyText = QStringLiteral("Project folder is not ready on disk.");
    static inline const QString signInText = QStringLiteral("Sign in to use Orvane AI.");

    AiAssistantBilling(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                       AiAssistantComposer& composer, AiAssistantDelivery& delivery, AiBillingNeighbours neighbours,
                       std::unique_ptr<AiTurnBillingIntentStore> intents = nullptr);
    ~AiAssistantBilling();
    AiAssistantBilling(const AiAssistantBilling&) = delete;
    AiAssistantBilling& operator=(const AiAssistantBilling&) = delete;

    // --- Prices and composer texts --------------------------------------------
    AiBillingSettings billingSettings() const;
    AiModelOption billingExecutionModel() const;
    // The bound turn's rate when set and above 0, else the composer model's.
    qint64 billingInputTokenPerCent();
    qint64 billingOutputTokenPerCent();
    QString billingCostBadge() const;
    // The wallet tokens a message is estimated to cost (0 without prices).
    qint64 estimateRequiredBillingTokens(const QString& text);
    // The refusal the composer shows before sending, or none.
    std::optional<QString> insufficientTokensMessage(const QString& text);
    // Each content is the texts of its parts; counted by the composer's model.
    qint64 estimateContentsTokens(const QList<QStringList>& contents) const;
    // The output tokens assumed for `inputTokens` input tokens.
    qint64 assumedOutputContextTokens(qint64 inputTokens) const;

    // --- Turn start -----------------------------------------------------------
    // True when the turn may run; else the refusal is the turn's composer error.
    QCoro::Task<bool> ensureSufficientBalanceForCursorTurn(QString chatId, QList<QStringList> contents,
                                                           QString projectId);
    void openBillingIntentForActiveTurn(const QString& chatId, qint64 floor, qint64 contextTokens,
                                        const QString& projectId);
    // The model's four rates, bound to the chat's turn.
    void bindTurnBillingRates(const QString& chatId, const AiModelOption& model);

    // --- During the stream (queued on the turn's billing chain) ---------------
    void enqueueBillableWorkFloorDebit(const QString& chatId);
    void enqueueCursorRunBilling(const QString& chatId, const QString& runId, const AiVertexUsage& usage);
    QCoro::Task<void> billCursorVertexUsage(AiTurnContext context, TurnBillingCategory category, AiVertexUsage usage,
                                            QString note = turnNote, QString runId = {});
    // The one way a debit reaches the backend during a turn; none when it was
    // not sent (nothing to charge, nobody signed in, the session is gone).
    // `idempotencyKey` (a fresh one when empty) is the key of every attempt:
    // the usage of an agent run goes under the run's key, which the agent's
    // own report of the run carries too, so the run is paid once.
    QCoro::Task<std::optional<UserTokenBillingResult>> applyTurnDebit(AiTurnContext context, qint64 amount,
                                                                      TurnBillingCategory category,
                                                                      qint64 contextTokens, QString note,
                                                                      QString idempotencyKey = {});

    // --- Billed side calls (first: the instructions, second: the text) ------
    qint64 estimatePromptOptimizationBillingTokens(const QString& first, const QString& second);
    QString promptOptimizationCostBadge() const;
    QString promptOptimizationChargeSummary(const QString& first, const QString& second);
    std::optional<QString> insufficientTokensMessageForPromptOptimization(const QString& first, const QString& second);
    // One model answer, its usage billed to the selected (else the streaming)
    // chat's turn under `meta`. When no turn holds a run token (and no
    // personal agent key pays), the call begins a turn of its own at the
    // backend, is carried by that turn's credentials, and settles it.
    QCoro::Task<AiBilledMetaAnswer> cursorMetaGenerateBilled(QString note, QString first, QString second);
    // The billing error with an empty response, else the text (empty without one).
    QCoro::Task<std::pair<std::optional<QString>, QString>> billedPromptOptimizationCall(QString second, QString first);

    // --- Settlement -----------------------------------------------------------
    // A turn that ended normally or failed: waits for its chain, tops the
    // bill up, settles it and clears the credentials.
    QCoro::Task<void> maybeFlushStreamBilling(QString chatId);
    QCoro::Task<void> flushActiveLegBilling(QString chatId) { return maybeFlushStreamBilling(std::move(chatId)); }
    // Puts the stopped turn's settlement on the controller's settlement chain.
    QCoro::Task<void> scheduleTurnBillingSettlement(QString chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot);
    // The settlement of a stopped turn (run from the settlement chain).
    QCoro::Task<void> runTurnBillingSettlement(QString chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot);
    AiTurnBillingWorkSnapshot captureTurnBillingWorkSnapshot(const AiActiveTurnSession& session) const;
    void persistBillingWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot, const AiActiveTurnSession& session);
    void clearPendingTurnBilling(AiActiveTurnSession& session);
    void clearTurnCredentialSecrets(AiActiveTurnSession& session);

    // --- Durable intents ------------------------------------------------------
    // True when the intent was settled or removed.
    QCoro::Task<bool> settleDurableBillingIntent(AiTurnBillingIntent intent, bool discardWhenSessionMissing = false,
                                                 std::optional<qint64> liveAlreadyBilled = std::nullopt,
                                                 std::optional<qint64> liveContextTokens = std::nullopt);
    QCoro::Task<void> recoverOpenBillingIntents();
    // Recovery on the settlement chain, so it never overlaps a settlement.
    QCoro::Task<void> scheduleOpenBillingIntentRecovery();
    void persistOpenTurnBillingIntentsBeforeReload(const QString& projectId);
    // The user's personal agent key changed: every turn's credentials go.
    void onPersonalCursorApiKeyUpdated();

    AiTurnBillingIntentStore& intentStore() { return *m_intents; }

private:
    void refuse(AiActiveTurnSession& session, const QString& text);
    QCoro::Task<AiBilledMetaAnswer> metaGenerateInOwnTurn(QString note, QString first, QString second, QString root,
                                                          QString agentMode, AiCursorTurnModelParams params);
    void enqueueBillingStep(const QString& chatId, const char* operation,
                            std::function<QCoro::Task<void>(AiTurnContext)> step);
    QCoro::Task<void> maybeDebitEstimateFloorOnFirstWork(AiTurnContext context);
    QCoro::Task<void> haltAndStop(AiTurnContext context, const std::optional<QString>& error);
    void syncBillingIntentAfterDebit(const AiActiveTurnSession& session);
    QCoro::Task<void> flushStreamUsageDelta(AiTurnContext context);
    QCoro::Task<void> applyBillingReconcile(AiTurnContext context, AiTurnBillingWorkSnapshot snapshot);
    QCoro::Task<void> finalizeTurnBillingSettlement(AiTurnContext context);
    std::optional<AiTurnBillingIntent> liveIntentOf(const AiActiveTurnSession& session) const;
    std::optional<QString> resolveBillingIntentTurnId(const AiTurnBillingIntent& intent);
    void updateIntent(const AiTurnBillingIntent& intent, const AiTurnBillingIntent::Changes& changes);
    void releaseSettledSession(const QString& chatId);
    AiModelOption composerModel() const;

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantComposer& m_composer;
    AiAssistantDelivery& m_delivery;
    AiBillingNeighbours m_neighbours;
    std::unique_ptr<AiTurnBillingIntentStore> m_intents;
    // Tells a resumed step whether this object still exists.
    LifetimeGuard m_lifetime;
};
