#pragma once
// Sends the verification and welcome e-mails through the backend's callable
// endpoints. The backend makes the verification code, mails it and checks it;
// kept here, in the secure key store under the signed-in user's uid
// (EmailVerificationCodeStore), are the address it was sent to, the sends left
// and the send time: 3 sends, then a pause of 15 whole minutes after the last
// one, on the network clock.

#include <QString>

#include <chrono>

#include <QCoro/QCoroTask>

enum class EmailVerificationSendResult { sent, rateLimited, failed };

class Services;

class EmailSenderHelper {
public:
    static constexpr int sendsBeforePause = 3;
    static constexpr std::chrono::minutes pause{15};

    // Has the backend mail a new code to the address for the user `uid`: `sent`
    // when the backend replied, `failed` without a reply (offline) or for an
    // empty address, `rateLimited` while paused. The address and the count are
    // stored before the send. Failures of the backend and the stores pass through.
    static QCoro::Task<EmailVerificationSendResult> sendVerificationEmail(Services& services, QString uid, QString email);
    // True when the backend replied; false for an empty address or without a reply.
    static QCoro::Task<bool> sendWelcomeEmail(Services& services, QString displayName, QString email);

    // An address as codes are bound to it: trimmed, in lower case.
    static QString normalizedEmail(const QString& email);

    EmailSenderHelper() = delete;
};
