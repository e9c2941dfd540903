/*
 * Keeps a user's send state as separate text entries in secure storage and turns them back into
 * typed values on load. A count or time that does not parse loads as absent instead of failing the
 * load.
 */
#include "utils/helper/account/email_verification_code_store.h"

#include "locale/get_secure_storage_helper.h"

QString EmailVerificationCodeStore::userKey(const QString& key, const QString& uid)
{
    return key + QLatin1Char('.') + uid;
}

QCoro::Task<StoredEmailVerification> EmailVerificationCodeStore::load(QString uid)
{
    GetSecureStorageHelper& secure = GetSecureStorageHelper::instance();
    StoredEmailVerification stored;
    stored.email = co_await secure.read(userKey(emailKey, uid));
    const std::optional<QString> count = co_await secure.read(userKey(countKey, uid));
    if (count) {
        bool ok = false;
        const int value = count->toInt(&ok);
        if (ok)
            stored.sendsLeft = value;
    }
    const std::optional<QString> sentAt = co_await secure.read(userKey(sentAtKey, uid));
    if (sentAt) {
        // Must match the format storeSend writes: ISO text with milliseconds, in UTC.
        const QDateTime parsed = QDateTime::fromString(*sentAt, Qt::ISODateWithMs);
        if (parsed.isValid())
            stored.sentAt = parsed.toUTC();
    }
    co_return stored;
}

QCoro::Task<void> EmailVerificationCodeStore::storeSend(QString uid, QString email, int sendsLeft, QDateTime sentAt)
{
    GetSecureStorageHelper& secure = GetSecureStorageHelper::instance();
    co_await secure.remove(userKey(legacyCodeKey, uid));
    // Each write is awaited before the next, so one that throws leaves the later entries as they
    // were, such as a new count beside the previous send time.
    co_await secure.write(userKey(emailKey, uid), email);
    co_await secure.write(userKey(countKey, uid), QString::number(sendsLeft));
    co_await secure.write(userKey(sentAtKey, uid), sentAt.toUTC().toString(Qt::ISODateWithMs));
}

// Leaves the count and send time in place, so dropping the address does not end a running pause.
QCoro::Task<void> EmailVerificationCodeStore::removeAddress(QString uid)
{
    GetSecureStorageHelper& secure = GetSecureStorageHelper::instance();
    co_await secure.remove(userKey(legacyCodeKey, uid));
    co_await secure.remove(userKey(emailKey, uid));
}
