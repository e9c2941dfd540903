// The billing client of AI turns.
#include "services/ai/billing/user_token_billing_helper.h"

#include "remote/services/callable_failure.h"
#include "remote/services/services.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "orvane/platform/ai_usage_billing.h"

#include <QDebug>
#include <QVariant>


namespace {

void warnTokenBilling(const QString& line)
{
    // QDebug would otherwise wrap the text in quotes and escape special characters.
    qCWarning(lcBilling).noquote() << line;
}

// "code message" of a callable failure, else the error's text.
QString describe(const std::exception& error)
{
    // The code goes first because the branches below choose by it, for example
    // "failed-precondition Balance too low". The callers log a fixed prefix and this text, with no
    // field taken from a reply.
    if (const auto failure = CallableFailure::inspect(error))
        return failure->code + QLatin1Char(' ') + failure->message;
    return ErrorText::of(error);
}

// Takes a number only when the variant holds one of the listed types. A missing key or a text such
// as "12" gives none, so an unknown balance stays apart from a balance of 0.
std::optional<qint64> optionalIntegerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// A missing key and a value of another type both give an empty text, which beginAiTurnSession
// treats as a missing credential.
QString textOf(const QVariantMap& reply, const char* key)
{
    const QVariant value = reply.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The answer of a wallet call (a usage report or a settlement): the balance
// when a reply came, else `failed`.
UserTokenBillingResult walletReply(const Services::Map& reply, const QString& failed)
{
    if (!reply)
        return UserTokenBillingResult::failure(failed);
    // A reply without a numeric balance is still a success: the call was answered, and the balance
    // stays unset.
    return UserTokenBillingResult::success(optionalIntegerOf(reply->value(QStringLiteral("balanceAfter"))));
}

// A refused wallet call: the backend's "failed-precondition" message (or the
// insufficient-tokens text), every other failure as `failed`.
UserTokenBillingResult walletFailure(const QString& line, const std::exception& error, const QString& failed)
{
    warnTokenBilling(line + describe(error));
    const auto failure = CallableFailure::inspect(error);
    // This is the one code whose own message reaches the user. When that message is empty, the
    // fallback contains "Insufficient tokens", which debitWithRetry takes as final. The general
    // charge text has neither of its final phrases, so it can be tried again.
    if (failure && failure->code == QLatin1String("failed-precondition"))
        return UserTokenBillingResult::failure(failure->message.isEmpty() ? UserTokenBillingHelper::insufficientTokensText
                                                                          : failure->message);
    return UserTokenBillingResult::failure(failed);
}

// The answer is true after a failure too, so it tells waiters only that the attempt has ended.
// Catching here keeps a failed call from reaching the callers that share the future.
QCoro::Task<bool> recoverOnce(Services& services)
{
    try {
        QCoro::Task<Services::Map> calling = services.recoverAiTurns();
        co_await calling;
    } catch (const std::exception& error) {
        // Transient failures pass without a line. Nothing is retried here; a later
        // recoverAiTurnSessions call can start a new attempt.
        if (!CallableFailure::isTransient(error))
            warnTokenBilling(QStringLiteral("UserTokenBillingHelper.recoverAiTurnSessions: ") + describe(error));
    }
    co_return true;
}

// The slot is one for the whole process, whichever Services a caller passes. It has no lock, so
// its users must stay on one thread.
std::optional<SharedFuture<bool>>& runningRecovery()
{
    static std::optional<SharedFuture<bool>> running;
    return running;
}

} // namespace

// A missing balance means that none was reported, not that the wallet is empty.
UserTokenBillingResult UserTokenBillingResult::success(std::optional<qint64> balanceAfter)
{
    UserTokenBillingResult result;
    result.ok = true;
    result.balanceAfter = balanceAfter;
    return result;
}

// Only the error is set: ok keeps its default of false, and the balance and the turn fields stay
// unset.
UserTokenBillingResult UserTokenBillingResult::failure(QString error)
{
    UserTokenBillingResult result;
    result.error = std::move(error);
    return result;
}

// The strings are taken by value so that they live in the coroutine while it waits; `services` is
// only a reference. The turn id in the result is what debitForAiTurn and settleAiTurnSession take.
QCoro::Task<UserTokenBillingResult> UserTokenBillingHelper::beginAiTurnSession(Services& services, QString chatId,
                                                                               qint64 estimateBillableFloor,
                                                                               std::optional<QString> messageId,
                                                                               std::optional<QString> modelTier,
                                                                               QString projectId, qint64 tokenPerCent)
{
    // No turn exists after this success, and its turn fields are unset. Callers must therefore not
    // read ok alone as proof of a turn id.
    if (estimateBillableFloor <= 0)
        co_return UserTokenBillingResult::success();
    try {
        QCoro::Task<Services::Map> calling = services.beginAiTurn(estimateBillableFloor, tokenPerCent,
                                                                              modelTier, projectId, chatId, messageId);
        const Services::Map reply = co_await calling;
        if (!reply)
            co_return UserTokenBillingResult::failure(beginFailedText);
        const QString turnId = textOf(*reply, "turnId");
        const QString runToken = textOf(*reply, "runToken");
        const QString agentKey = textOf(*reply, "cursorApiKey").trimmed();
        // All three values are required, so a partial reply counts as a failed begin. The agent
        // key was trimmed first, so a key of blanks counts as missing too.
        if (turnId.isEmpty() || runToken.isEmpty() || agentKey.isEmpty())
            co_return UserTokenBillingResult::failure(beginFailedText);
        UserTokenBillingResult result =
            UserTokenBillingResult::success(optionalIntegerOf(reply->value(QStringLiteral("balanceAfter"))));
        result.turnId = turnId;
        result.runToken = runToken;
        result.cursorApiKey = agentKey;
        // The backend's figure wins, even when it is 0. With an estimate of 500 and no numeric
        // "reservedBillable", the result says 500.
        result.reservedBillable =
            optionalIntegerOf(reply->value(QStringLiteral("reservedBillable"))).value_or(estimateBillableFloor);
        co_return result;
    } catch (const std::exception& error) {
        warnTokenBilling(QStringLiteral("UserTokenBillingHelper.beginAiTurnSession: ") + describe(error));
        const auto failure = CallableFailure::inspect(error);
        // An error that is no callable failure has only a technical text, which goes to the log
        // while the user gets the general one.
        if (!failure)
            co_return UserTokenBillingResult::failure(beginFailedText);
        // The code matters only when the message is empty, since a message from the backend is
        // shown as it is in both cases.
        if (failure->code == QLatin1String("resource-exhausted"))
            co_return UserTokenBillingResult::failure(failure->message.isEmpty() ? tooManyRequestsText
                                                                                 : failure->message);
        co_return UserTokenBillingResult::failure(failure->message.isEmpty() ? beginFailedText : failure->message);
    }
}

QCoro::Task<UserTokenBillingResult> UserTokenBillingHelper::debitForAiTurn(Services& services, QString turnId, qint64 billingAmount,
                                                                           qint64 contextTokens, QString note,
                                                                           QString idempotencyKey)
{
    // Checked before the turn id: an amount of 0 succeeds even without a turn, because there is
    // nothing to charge.
    if (billingAmount < 1)
        co_return UserTokenBillingResult::success();
    if (turnId.trimmed().isEmpty())
        co_return UserTokenBillingResult::failure(sessionNotReadyText);
    try {
        // The key passes through unchanged. A caller that repeats a report must give the same key
        // each time, or a report whose answer was lost could count twice.
        QCoro::Task<Services::Map> calling = services.reportAiTurnUsage(
            turnId.trimmed(), billingAmount, contextTokens, note, idempotencyKey);
        const Services::Map reply = co_await calling;
        co_return walletReply(reply, chargeFailedText);
    } catch (const std::exception& error) {
        co_return walletFailure(QStringLiteral("UserTokenBillingHelper._debitViaCloudFunction: "), error,
                                chargeFailedText);
    }
}

// Unlike debitForAiTurn, this has no early answer: a target of 0 still goes to the backend, and
// the turn id is sent as given, without trimming.
QCoro::Task<UserTokenBillingResult> UserTokenBillingHelper::settleAiTurnSession(Services& services, QString turnId, qint64 targetBillable,
                                                                                bool hadBillableWork,
                                                                                qint64 contextTokens)
{
    try {
        QCoro::Task<Services::Map> calling =
            services.settleAiTurn(turnId, targetBillable, hadBillableWork, contextTokens);
        const Services::Map reply = co_await calling;
        co_return walletReply(reply, settleFailedText);
    } catch (const std::exception& error) {
        co_return walletFailure(QStringLiteral("UserTokenBillingHelper.settleAiTurnSession: "), error,
                                settleFailedText);
    }
}

QCoro::Task<void> UserTokenBillingHelper::recoverAiTurnSessions(Services& services, bool knownOffline)
{
    std::optional<SharedFuture<bool>>& running = runningRecovery();
    // Joining comes before the offline check, so a caller that knows it is offline still waits for
    // a recovery already under way. Nothing suspends between this test and the assignment below,
    // so a second call cannot slip in between.
    if (!running || running->isSettled()) {
        if (knownOffline)
            co_return;
        running = startShared(recoverOnce(services));
    }
    // A copy, because a later call may replace the shared slot once this recovery has settled,
    // while this coroutine is still waiting to resume.
    const SharedFuture<bool> outcome = *running;
    auto waiting = outcome.wait();
    co_await waiting;
}

qint64 UserTokenBillingHelper::billingTokensForVertexUsage(qint64 inputTokens, qint64 outputTokens,
                                                           qint64 inputTokenPerCent, qint64 outputTokenPerCent,
                                                           qint64 cacheReadTokens, qint64 cacheReadTokenPerCent)
{
    using namespace orvane::platform;
    // Both structs are filled by position with values of one type, so a swapped pair would compile
    // and bill wrongly. For 1500 input tokens at rate 3 and 250 output tokens at rate 15, the
    // parts are 45 and 38 (37.5 rounded up).
    return AiUsageBilling::billableTokens(AiRunTokenCounts{inputTokens, outputTokens, cacheReadTokens},
                                          AiUsageRates{inputTokenPerCent, outputTokenPerCent, cacheReadTokenPerCent});
}
