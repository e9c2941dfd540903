#pragma once
// The pending e-mail verification code of one signed-in user, in the secure key
// store: the code of the last send, the address it went to, the sends left
// before the pause and the time of the last send. Every key carries the user's
// uid, so accounts that share this computer never share a code or a limit.

#include <QDateTime>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

struct StoredEmailVerification {
    std::optional<QString> code;
    std::optional<QString> email;    // trimmed, lower case
    std::optional<int> sendsLeft;    // none when missing or not a number
    std::optional<QDateTime> sentAt; // none when missing or not an ISO-8601 time
};

class EmailVerificationCodeStore {
public:
    static inline const QString codeKey = QStringLiteral("email_verification_code");
    static inline const QString countKey = QStringLiteral("email_verification_code_count");
    static inline const QString sentAtKey = QStringLiteral("email_verification_code_recived_at");
    static inline const QString emailKey = QStringLiteral("email_verification_code_email");

    // "<key>.<uid>"
    static QString userKey(const QString& key, const QString& uid);

    static QCoro::Task<StoredEmailVerification> load(QString uid);
    // Stores, in this order, the code with its address, the sends left and the send time.
    static QCoro::Task<void> storeSend(QString uid, QString code, QString email, int sendsLeft, QDateTime sentAt);
    // Removes the code and its address; the sends left and the time stay.
    static QCoro::Task<void> removeCode(QString uid);

    EmailVerificationCodeStore() = delete;
};
