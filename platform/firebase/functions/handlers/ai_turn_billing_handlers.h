#pragma once
// The local backend's AI turn billing endpoints, for a signed-in caller but
// the agent's run report:
//   begin-ai-turn         reserves the turn's estimate from the caller's wallet
//                         and answers the turn id, a run token, the agent key
//                         for the turn and the reserved amount.
//   report-ai-turn-usage  adds an increment ("billingDelta") to what the turn
//                         used; only what goes beyond what the turn already
//                         paid leaves the wallet. An "idempotencyKey" makes a
//                         repeated report count once.
//   settle-ai-turn        closes the turn: it pays what its reports recorded
//                         (the client's target may only raise that, up to the
//                         model's largest turn), the unused reservation goes
//                         back. A second settle changes nothing.
//   recover-ai-turns      settles the caller's open turns untouched for longer
//                         than abandonedTurnGraceMs.
//   report-ai-run-usage   the agent's report of one run's token counts at the
//                         run's end, without a sign-in: the turn's run token
//                         ("runToken") is the credential and names the open
//                         turn. The counts are priced at the turn's rates by
//                         the client's own rule (orvane/platform/
//                         ai_usage_billing.h) and recorded as a usage report
//                         under the run's key ("runId"), the key the client's
//                         report of that run carries: the run is paid once,
//                         whichever report comes first, at the larger of the
//                         two (a report under a run's key counts only what it
//                         has beyond the run's largest report so far). A
//                         missing, unknown, altered or settled turn's token
//                         gets one refusal.
//
// A turn the client never settles is not left to the client: AiTurnExpiry,
// which the backend runs itself, settles every user's abandoned turns. An
// abandoned turn pays its reservation (the estimate it was begun with, held
// to the model's largest turn) or what its reports recorded when that is
// more: its run token and agent key were handed out, so a turn that reported
// nothing has not shown that it cost nothing.
//
// Invariant: every change of a wallet comes with its ledger row in the same
// transaction, so a user's "tokenBalance" always equals the sum of the
// "amount" of that user's rows in Billing/commerce/TransactionHistory. Each
// turn has one ledger row (its id is the turn id) holding minus what the turn
// has paid so far.
//
// What a turn costs is the backend's to say: the rate and the largest turn
// come from its own model catalogue for the model the turn names (a
// client-sent rate that disagrees is refused), and what a turn used is what
// its usage reports recorded: the agent's, which need not pass through the
// client, and the client's. The client's amounts are checked, never
// trusted: a reservation is capped by the model's largest turn, a usage
// report is refused when it would take more than the turn has paid plus the
// wallet, and a settlement never charges more than that either, nor less
// than its reports recorded.
//
// Turn state lives in Billing/commerce/AiTurns/{turnId}, which no client rule
// grants. The run token is handed out once and only its SHA-256 is kept; the
// agent key is never stored or logged.

#include "firebase/functions/handlers/ai_turn_model_price.h"
#include "firebase/functions/handlers/endpoint_context.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform::firebase {

class CallableEndpointServer;

struct AiTurnBillingOptions {
    AiTurnModelCatalogue models;
    // The model endpoint's key (a secret), read at every begin; a user's own
    // personal agent key takes its place.
    std::function<QString()> modelApiKey;
};

// An open turn untouched for this long is abandoned: recover-ai-turns settles
// it, whatever grace the request names.
inline constexpr qint64 abandonedTurnGraceMs = 300000;

namespace AiTurnLedger {
inline const QString turnsCollection = QStringLiteral("Billing/commerce/AiTurns");
inline const QString historyCollection = QStringLiteral("Billing/commerce/TransactionHistory");
inline const QString statusOpen = QStringLiteral("open");
inline const QString statusSettled = QStringLiteral("settled");
} // namespace AiTurnLedger

void installAiTurnBillingHandlers(CallableEndpointServer& server, const EndpointContext& context,
                                  const AiTurnBillingOptions& options);

// Settles the open turns of every user untouched for longer than
// abandonedTurnGraceMs; answers how many it settled.
QCoro::Task<int> settleAbandonedAiTurns(EndpointContext context);

// The backend's own sweep of abandoned turns: once at start, then every
// sweepInterval on the backend's clock, until it is destroyed.
class AiTurnExpiry {
public:
    static constexpr std::chrono::milliseconds sweepInterval{60000};

    explicit AiTurnExpiry(EndpointContext context);
    ~AiTurnExpiry();
    AiTurnExpiry(const AiTurnExpiry&) = delete;
    AiTurnExpiry& operator=(const AiTurnExpiry&) = delete;

    void start();

private:
    void sweepAndScheduleNext();
    void scheduleNext();

    EndpointContext m_context;
    std::shared_ptr<void> m_timer;
    bool m_sweeping = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvane::platform::firebase
