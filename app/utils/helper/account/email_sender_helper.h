#pragma once
// Sends the verification and welcome e-mails through the backend's callable
// endpoints. The verification code is made here and kept, with the address it
// was sent to, the sends left and the send time, in the secure key store under
// the signed-in user's uid (EmailVerificationCodeStore): 3 sends, then a pause
// of 15 whole minutes after the last one, on the network clock.

#include <QString>

#include <chrono>

#include <QCoro/QCoroTask>

enum class EmailVerificationSendResult { sent, rateLimited, failed };

class EmailSenderHelper {
public:
    static constexpr int sendsBeforePause = 3;
    static constexpr std::chrono::minutes pause{15};

    // Mails a new code to the address for the user `uid`: `sent` when the
    // backend replied, `failed` without a reply (offline) or for an empty
    // address, `rateLimited` while paused. The code and the count are stored
    // before the send. Failures of the backend and the stores pass through.
    static QCoro::Task<EmailVerificationSendResult> sendVerificationEmail(QString uid, QString email);
    // True when the backend replied; false for an empty address or without a reply.
    static QCoro::Task<bool> sendWelcomeEmail(QString displayName, QString email);

    // Five decimal digits, 10000 to 99999, uniformly.
    static QString makeCode();
    // An address as codes are bound to it: trimmed, in lower case.
    static QString normalizedEmail(const QString& email);

    EmailSenderHelper() = delete;
};
