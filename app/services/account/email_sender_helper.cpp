// Sends the verification and welcome e-mails through the backend's callable endpoints.
#include "services/account/email_sender_helper.h"

#include "remote/services/services.h"
#include "services/account/email_verification_code_store.h"
#include "infra/network_time/network_time_helper.h"


QString EmailSenderHelper::normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QCoro::Task<EmailVerificationSendResult> EmailSenderHelper::sendVerificationEmail(Services& services, QString uid, QString email)
{
    const QString address = normalizedEmail(email);
    if (address.isEmpty() || uid.isEmpty())
        co_return EmailVerificationSendResult::failed;
    auto loadTask = EmailVerificationCodeStore::load(uid);
    const StoredEmailVerification stored = co_await loadTask;
    int sendsLeft = stored.sendsLeft.value_or(sendsBeforePause);
    auto nowUtcTask = NetworkTimeHelper::nowUtc();
    const QDateTime now = co_await nowUtcTask;
    if (sendsLeft < 1) {
        // Whole minutes, truncated; no stored time counts as 0 minutes.
        const qint64 minutes = stored.sentAt ? stored.sentAt->msecsTo(now) * 1000 / 60'000'000 : 0;
        if (minutes < pause.count())
            co_return EmailVerificationSendResult::rateLimited;
        sendsLeft = sendsBeforePause;
    }
    // Stored before the send: a send that gets no reply still uses up one.
    auto storeSendTask = EmailVerificationCodeStore::storeSend(uid, address, sendsLeft - 1, now);
    co_await storeSendTask;

    auto sendVerificationEmailTask = services.sendVerificationEmail(address);
    const std::optional<OrvaneCallableResult> reply = co_await sendVerificationEmailTask;
    co_return reply ? EmailVerificationSendResult::sent : EmailVerificationSendResult::failed;
}

QCoro::Task<bool> EmailSenderHelper::sendWelcomeEmail(Services& services, QString displayName, QString email)
{
    const QString address = normalizedEmail(email);
    if (address.isEmpty())
        co_return false;
    auto sendWelcomeEmailTask = services.sendWelcomeEmail(address, displayName);
    const std::optional<OrvaneCallableResult> reply = co_await sendWelcomeEmailTask;
    co_return reply.has_value();
}
