/*
 * Mails users through the backend's callables, and counts each verification send against a
 * per-user allowance first. That allowance is read from the store, judged on network time and
 * written back before the backend call, so the order of the awaits matters.
 */
#include "utils/helper/account/email_sender_helper.h"

#include "remote/services/services.h"
#include "utils/helper/account/email_verification_code_store.h"
#include "utils/helper/network_time/network_time_helper.h"


QString EmailSenderHelper::normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QCoro::Task<EmailVerificationSendResult> EmailSenderHelper::sendVerificationEmail(QString uid, QString email)
{
    const QString address = normalizedEmail(email);
    if (address.isEmpty() || uid.isEmpty())
        co_return EmailVerificationSendResult::failed;
    const StoredEmailVerification stored = co_await EmailVerificationCodeStore::load(uid);
    // With no usable stored count the user has all 3 sends: the stored count then goes 2, 1, 0,
    // and the fourth request meets the pause.
    int sendsLeft = stored.sendsLeft.value_or(sendsBeforePause);
    const QDateTime now = co_await NetworkTimeHelper::nowUtc();
    if (sendsLeft < 1) {
        // Whole minutes, truncated; no stored time counts as 0 minutes.
        const qint64 minutes = stored.sentAt ? stored.sentAt->msecsTo(now) * 1000 / 60'000'000 : 0;
        // After 14 min 59 s, 899,000 ms truncate to 14 and the send is refused; from 15 min on,
        // the count starts again at 3.
        if (minutes < pause.count())
            co_return EmailVerificationSendResult::rateLimited;
        sendsLeft = sendsBeforePause;
    }
    // Stored before the send: a send that gets no reply still uses up one.
    co_await EmailVerificationCodeStore::storeSend(uid, address, sendsLeft - 1, now);

    const std::optional<OrvaneCallableResult> reply = co_await Services::instance().sendVerificationEmail(address);
    // Any reply counts as sent; its content is not looked at.
    co_return reply ? EmailVerificationSendResult::sent : EmailVerificationSendResult::failed;
}

QCoro::Task<bool> EmailSenderHelper::sendWelcomeEmail(QString displayName, QString email)
{
    const QString address = normalizedEmail(email);
    if (address.isEmpty())
        co_return false;
    const std::optional<OrvaneCallableResult> reply = co_await Services::instance().sendWelcomeEmail(address, displayName);
    co_return reply.has_value();
}
