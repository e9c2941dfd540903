#pragma once
// The billing client of AI turns: begins a turn at the backend (which reserves
// its estimate and issues the turn's credentials), reports usage, settles the
// turn and asks the backend to settle abandoned turns. Every operation answers
// a UserTokenBillingResult whose error is the text the user reads; none throws.
//
// The run token and the agent key of a begun turn are secrets: no line printed
// here carries them.

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class Services;

struct UserTokenBillingResult {
    bool ok = false;
    std::optional<qint64> balanceAfter;
    std::optional<QString> error;
    // Of a begun turn only.
    std::optional<QString> turnId;
    std::optional<QString> runToken;     // secret
    std::optional<QString> cursorApiKey; // secret
    std::optional<qint64> reservedBillable;

    static UserTokenBillingResult success(std::optional<qint64> balanceAfter = std::nullopt);
    static UserTokenBillingResult failure(QString error);
};

class UserTokenBillingHelper {
public:
    static constexpr qint64 recoverGraceMs = 300000;

    static inline const QString beginFailedText = QStringLiteral("Could not start AI billing. Please try again.");
    static inline const QString tooManyRequestsText =
        QStringLiteral("Too many AI requests. Please wait and try again.");
    static inline const QString sessionNotReadyText =
        QStringLiteral("AI billing session is not ready. Retry your message.");
    static inline const QString chargeFailedText = QStringLiteral("Could not charge tokens. Please try again.");
    static inline const QString insufficientTokensText =
        QStringLiteral("Insufficient tokens. Add tokens to your account to continue.");
    static inline const QString settleFailedText = QStringLiteral("Could not settle AI billing. Please try again.");
    static inline const QString settleNote = QStringLiteral("Orvane AI turn");

    // With a floor of 0 or less: ok without a call.
    // Each call goes to the backend through `services`, which must outlive it.
    static QCoro::Task<UserTokenBillingResult> beginAiTurnSession(Services& services, QString chatId,
                                                                  qint64 estimateBillableFloor,
                                                                  std::optional<QString> messageId,
                                                                  std::optional<QString> modelTier, QString projectId,
                                                                  qint64 tokenPerCent);
    // Reports `billingAmount` more tokens of use. A report made again with the
    // same `idempotencyKey` counts once at the backend.
    static QCoro::Task<UserTokenBillingResult> debitForAiTurn(Services& services, QString turnId, qint64 billingAmount,
                                                              qint64 contextTokens, QString note = {},
                                                              QString idempotencyKey = {});
    static QCoro::Task<UserTokenBillingResult> settleAiTurnSession(Services& services, QString turnId,
                                                                   qint64 targetBillable,
                                                                   bool hadBillableWork, qint64 contextTokens);
    // Single-flight: a call during a recovery joins it. A new recovery is
    // skipped when the caller knows the computer is offline (`knownOffline`:
    // the connectivity controller knows a status and it is not connected).
    // Never throws.
    static QCoro::Task<void> recoverAiTurnSessions(Services& services, bool knownOffline);

    // The wallet tokens of a usage: for input, output and cache reads,
    // ceil(rate × tokens / 100), a part counting only when both its rate and
    // its token count are at least 1.
    static qint64 billingTokensForVertexUsage(qint64 inputTokens, qint64 outputTokens, qint64 inputTokenPerCent,
                                              qint64 outputTokenPerCent, qint64 cacheReadTokens = 0,
                                              qint64 cacheReadTokenPerCent = 0);

    UserTokenBillingHelper() = delete;
};
