#pragma once
// The small rules of settling a turn's bill: a debit retried on passing
// failures, and what a settlement of a billing intent still has to charge.

#include "services/ai/billing/user_token_billing_helper.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct AiTurnBillingIntent;

class AiTurnBillingSettlementHelper {
public:
    static constexpr int debitAttempts = 3;
    // The wait after the first failure; it doubles after each further one.
    static constexpr std::chrono::milliseconds firstRetryDelay{250};

    // Calls `attempt` up to three times, waiting 250 ms after the first
    // failure and 500 ms after the second (on the app clock). A failure whose
    // text contains "insufficient tokens" or "sign in" (any case) is final.
    // Answers the first success or the last failure; what `attempt` throws
    // passes on to the caller.
    static QCoro::Task<UserTokenBillingResult> debitWithRetry(std::function<QCoro::Task<UserTokenBillingResult>()> attempt);

    // Whether a debit failure is worth another attempt.
    static bool isRetryable(const UserTokenBillingResult& result);

    // The wallet tokens a settlement still has to debit: the floor minus what
    // was billed (`liveBilled` when given, else the intent's), and 0 when the
    // floor is below 1, when the billed amount reaches the floor, or when the
    // intent did no billable work.
    static qint64 settleDeltaForIntent(const AiTurnBillingIntent& intent, std::optional<qint64> liveBilled);

    AiTurnBillingSettlementHelper() = delete;
};
