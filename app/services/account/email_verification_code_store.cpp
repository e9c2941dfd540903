#include "services/account/email_verification_code_store.h"

#include "infra/locale/get_secure_storage_helper.h"

QString EmailVerificationCodeStore::userKey(const QString& key, const QString& uid)
{
    return key + QLatin1Char('.') + uid;
}

QCoro::Task<StoredEmailVerification> EmailVerificationCodeStore::load(QString uid)
{
    StoredEmailVerification stored;
    auto readEmailTask = GetSecureStorageHelper::read(userKey(emailKey, uid));
    stored.email = co_await readEmailTask;
    auto readTask = GetSecureStorageHelper::read(userKey(countKey, uid));
    const std::optional<QString> count = co_await readTask;
    if (count) {
        bool ok = false;
        const int value = count->toInt(&ok);
        if (ok)
            stored.sendsLeft = value;
    }
    auto readTask2 = GetSecureStorageHelper::read(userKey(sentAtKey, uid));
    const std::optional<QString> sentAt = co_await readTask2;
    if (sentAt) {
        const QDateTime parsed = QDateTime::fromString(*sentAt, Qt::ISODateWithMs);
        if (parsed.isValid())
            stored.sentAt = parsed.toUTC();
    }
    co_return stored;
}

QCoro::Task<void> EmailVerificationCodeStore::storeSend(QString uid, QString email, int sendsLeft, QDateTime sentAt)
{
    auto removeTask = GetSecureStorageHelper::remove(userKey(legacyCodeKey, uid));
    co_await removeTask;
    auto writeTask = GetSecureStorageHelper::write(userKey(emailKey, uid), email);
    co_await writeTask;
    auto writeTask2 = GetSecureStorageHelper::write(userKey(countKey, uid), QString::number(sendsLeft));
    co_await writeTask2;
    auto writeTask3 = GetSecureStorageHelper::write(userKey(sentAtKey, uid), sentAt.toUTC().toString(Qt::ISODateWithMs));
    co_await writeTask3;
}

QCoro::Task<void> EmailVerificationCodeStore::removeAddress(QString uid)
{
    auto removeTask2 = GetSecureStorageHelper::remove(userKey(legacyCodeKey, uid));
    co_await removeTask2;
    auto removeTask3 = GetSecureStorageHelper::remove(userKey(emailKey, uid));
    co_await removeTask3;
}
