#pragma once
// The pending e-mail verification of one signed-in user, in the secure key
// store: the address the last code went to, the sends left before the pause
// and the time of the last send. The code itself is made, mailed and checked by
// the backend only. Every key carries the user's uid, so accounts that share
// this computer never share a limit.

#include <QDateTime>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

struct StoredEmailVerification {
    std::optional<QString> email;    // trimmed, lower case
    std::optional<int> sendsLeft;    // none when missing or not a number
    std::optional<QDateTime> sentAt; // none when missing or not an ISO-8601 time
};

class EmailVerificationCodeStore {
public:
    // Where earlier versions kept the code; removed whenever the store is written.
    static inline const QString legacyCodeKey = QStringLiteral("email_verification_code");
    static inline const QString countKey = QStringLiteral("email_verification_code_count");
    static inline const QString sentAtKey = QStringLiteral("email_verification_code_recived_at");
    static inline const QString emailKey = QStringLiteral("email_verification_code_email");

    // "<key>.<uid>"
    static QString userKey(const QString& key, const QString& uid);

    static QCoro::Task<StoredEmailVerification> load(QString uid);
    // Stores, in this order, the address, the sends left and the send time.
    static QCoro::Task<void> storeSend(QString uid, QString email, int sendsLeft, QDateTime sentAt);
    // Removes the address (the verification is over); the sends left and the time stay.
    static QCoro::Task<void> removeAddress(QString uid);

    EmailVerificationCodeStore() = delete;
};
