// The small rules of settling a turn's bill.
#include "services/ai/billing/ai_turn_billing_settlement_helper.h"

#include "infra/clock/app_clock.h"
#include "services/ai/billing/ai_turn_billing_intent.h"

bool AiTurnBillingSettlementHelper::isRetryable(const UserTokenBillingResult& result)
{
    // The decision rests on the error text, so the phrases below must stay in lower case to match.
    // A failure without text counts as retryable.
    const QString text = result.error.value_or(QString()).toLower();
    return !text.contains(QLatin1String("insufficient tokens")) && !text.contains(QLatin1String("sign in"));
}

QCoro::Task<UserTokenBillingResult>
AiTurnBillingSettlementHelper::debitWithRetry(std::function<QCoro::Task<UserTokenBillingResult>()> attempt)
{
    std::chrono::milliseconds wait = firstRetryDelay;
    for (int round = 1;; ++round) {
        auto calling = attempt();
        UserTokenBillingResult result = co_await calling;
        // The round is checked before the pause, so the last failure is returned at once.
        if (result.ok || round >= debitAttempts || !isRetryable(result))
            co_return result;
        auto pause = AppClock::instance().delay(wait);
        co_await pause;
        // The pauses run firstRetryDelay, twice that, four times that, and so on.
        wait *= 2;
    }
}

qint64 AiTurnBillingSettlementHelper::settleDeltaForIntent(const AiTurnBillingIntent& intent,
                                                           std::optional<qint64> liveBilled)
{
    // A live count, when given, wins over the one saved in the intent.
    const qint64 billed = liveBilled.value_or(intent.alreadyBilled);
    // An intent that shows no billable work owes nothing beyond its debits.
    if (intent.estimateBillableFloor < 1 || billed >= intent.estimateBillableFloor || !intent.hadBillableWork)
        return 0;
    // With a floor of 500 and 200 billed, 300 is still due; with 500 or more billed the check
    // above has returned 0, so the result is never negative.
    return intent.estimateBillableFloor - billed;
}
