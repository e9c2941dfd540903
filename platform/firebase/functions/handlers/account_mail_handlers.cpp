/*
 * Serves three mail endpoints that share one record per user and run alike: check the caller and
 * address, decide inside a store transaction, then act on the outcome. Sending a code stores its
 * salted hash, checking a code compares against that hash and uses it up, and the welcome mail
 * relies on the address and the sent mark in the same record. Each write merges, because the
 * endpoints keep their fields side by side. A refusal is carried out of the transaction in a local
 * variable and thrown afterwards. Mail is written after the commit, so an attempt that does not
 * commit mails nothing.
 */
#include "firebase/functions/handlers/account_mail_handlers.h"

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/common/mail_outbox.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/field_value.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace orvane::platform::firebase {

namespace {

// Counted in UTF-16 units, as QString counts.
constexpr int maxDisplayNameChars = 100;

QString normalizedMailto(const QString& email)
{
    return email.trimmed().toLower();
}

// Two 64-bit numbers from the system generator, in hex. Leading zeros are not written, so the
// length varies up to 32 digits and must not be relied on.
QString randomSalt()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16) +
           QString::number(QRandomGenerator::system()->generate64(), 16);
}

// Five decimal digits, 10000 to 99999, uniformly.
QString randomCode()
{
    // The bound itself is excluded: the largest draw, 89999, gives 99999. Starting at 10000 avoids
    // leading zeros, which a number would lose.
    return QString::number(10000 + QRandomGenerator::system()->bounded(90000));
}

// One line of at most 100 characters, without control characters.
QString displayLine(const QString& text)
{
    QString line;
    for (const QChar c : text) {
        // The line and paragraph separators are named on their own because Unicode does not class
        // them as control characters.
        const bool control = c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029);
        line += control ? QChar(QLatin1Char(' ')) : c;
    }
    // Runs of spaces collapse before the cut, so they don't use up the limit: "Ann\r\nLee" has two
    // spaces after the loop and ends as "Ann Lee".
    return line.simplified().left(maxDisplayNameChars);
}

// Context and call are taken by value so that the coroutine owns them across its suspensions; a
// reference could outlive the handler's arguments.
QCoro::Task<QVariant> sendVerificationEmail(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to verify your email address."));
    const QString mailto = normalizedMailto(textArgument(call.data, "mailto"));
    if (!MailOutbox::isMailAddress(mailto))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Enter a valid email address."));
    // The code is the backend's own: a code sent by the client is ignored, else
    // the caller would know the code without reading the mail.
    const QString code = randomCode();

    // Read once, so the window, "sentAt" and the new entry in "sendTimes" all agree on the time.
    const QDateTime now = context.now();
    const QString path = documentPathOf(EmailVerificationRecord::collection, uid);
    std::optional<CallableError> refusal;
    // Named, not built inside co_await: g++ 12 mishandles temporaries there.
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
            auto getTask = transaction.get(path);
            const StoreResult<platform::firebase::DocumentSnapshot> read = co_await getTask;
            if (!read)
                co_return read.error();
            QVariantList recent;
            // A send exactly 15 minutes old no longer counts. With sends at 11:46, 11:50 and
            // 11:58, a request at 12:00 finds three and is refused; at 12:01 the window starts at
            // 11:46, two remain and it goes through.
            const QDateTime windowStart = now.addSecs(-std::chrono::seconds(EmailVerificationRecord::sendWindow).count());
            for (const QVariant& sent : read.value().data.value(QStringLiteral("sendTimes")).toList())
                if (sent.toDateTime() > windowStart)
                    recent.append(sent);
            if (recent.size() >= EmailVerificationRecord::maxSendsPerWindow) {
                refusal = CallableError(QStringLiteral("RESOURCE_EXHAUSTED"),
                                        QStringLiteral("Too many attempts. Wait 15 minutes and try again."));
                co_return refusedInTransaction();
            }
            recent.append(now);
            const QString salt = randomSalt();
            // The new hash replaces the pending one, so an earlier code stops working, and the
            // count of wrong tries starts again at 0. Merging keeps "welcomeSentAt", without which
            // the welcome could go out twice.
            transaction.set(path,
                            QVariantMap{{QStringLiteral("email"), mailto},
                                        {QStringLiteral("codeHash"), EmailVerificationRecord::codeHash(salt, uid, mailto, code)},
                                        {QStringLiteral("codeSalt"), salt},
                                        {QStringLiteral("sentAt"), now},
                                        {QStringLiteral("sendTimes"), recent},
                                        {QStringLiteral("failedChecks"), 0}},
                            /*merge=*/true);
            co_return QVariant(true);
        };
    // The lambda refers to locals of this coroutine; awaiting the transaction here keeps them
    // alive for as long as it runs.
    auto runTransactionTask = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask;
    // Looked at before the store's result, because a refused attempt also ends in an error and the
    // caller would get a store failure instead of the reason.
    if (refusal)
        throw *refusal;
    if (!committed)
        throw storeFailure("sendVerificationEmail", committed.error());

    const QString text = verificationMailTitle + QStringLiteral("\n\n") + code + QLatin1Char('\n');
    const LocalResult<QString> sent = context.outbox->send(OutgoingMail{mailto, verificationMailSubject, text});
    // The cause goes to the log and the caller gets a general text. The transaction is already
    // committed, so this send still counts towards the limit.
    if (!sent.ok()) {
        qWarning().noquote() << "sendVerificationEmail: cannot write the mail:" << sent.error();
        throw CallableError(QStringLiteral("INTERNAL"), QStringLiteral("Could not send the verification email."));
    }
    co_return QVariantMap{{QStringLiteral("sent"), true}};
}

QCoro::Task<QVariant> verifyEmailCode(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to verify your email address."));
    const QString mailto = normalizedMailto(textArgument(call.data, "mailto"));
    if (!MailOutbox::isMailAddress(mailto))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Enter a valid email address."));
    const QString code = textArgument(call.data, "code").trimmed();

    const QDateTime now = context.now();
    const QString recordPath = documentPathOf(EmailVerificationRecord::collection, uid);
    const QString userPath = documentPathOf(QStringLiteral("Users"), uid);
    std::optional<CallableError> refusal;
    bool verified = false;
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
            // Cleared at the start of the attempt, so a result left by an earlier run of the
            // lambda cannot be reported.
            verified = false;
            auto getTask2 = transaction.get(recordPath);
            const StoreResult<platform::firebase::DocumentSnapshot> record = co_await getTask2;
            if (!record)
                co_return record.error();
            auto getTask3 = transaction.get(userPath);
            const StoreResult<platform::firebase::DocumentSnapshot> user = co_await getTask3;
            if (!user)
                co_return user.error();
            // Tested before the code, so a user without a profile neither spends a try nor uses up
            // the code.
            if (!user.value().exists) {
                refusal = CallableError(QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("The user has no profile."));
                co_return refusedInTransaction();
            }
            const QVariantMap data = record.value().data;
            // A different address fails just like a wrong code, since the record is bound to both.
            if (!EmailVerificationRecord::matches(data, uid, mailto, code)) {
                // A wrong code counts against the code that is pending; after
                // too many the code is void and a new one must be requested.
                if (data.contains(QStringLiteral("codeHash"))) {
                    // A missing count reads as 0. The fifth failure makes 4 + 1 = 5 and removes
                    // hash and salt; later tries find no "codeHash" and are no longer counted.
                    const int failed = data.value(QStringLiteral("failedChecks")).toInt() + 1;
                    QVariantMap change{{QStringLiteral("failedChecks"), failed}};
                    if (failed >= EmailVerificationRecord::maxFailedChecks) {
                        change.insert(QStringLiteral("codeHash"), platform::firebase::FieldValue::deleteField());
                        change.insert(QStringLiteral("codeSalt"), platform::firebase::FieldValue::deleteField());
                    }
                    transaction.set(recordPath, change, /*merge=*/true);
                }
                // A plain value rather than an error, so that the transaction commits the raised
                // count; the caller is answered with "verified" false.
                co_return QVariant(false);
            }
            verified = true;
            // Removing the hash makes the code good for one use. "email" and "sendTimes" stay: the
            // welcome mail checks the first, and the send limit goes on counting with the second.
            transaction.set(recordPath,
                            QVariantMap{{QStringLiteral("codeHash"), platform::firebase::FieldValue::deleteField()},
                                        {QStringLiteral("codeSalt"), platform::firebase::FieldValue::deleteField()},
                                        {QStringLiteral("failedChecks"), platform::firebase::FieldValue::deleteField()},
                                        {QStringLiteral("verifiedAt"), now}},
                            /*merge=*/true);
            // Written in the same transaction as the record, so a code cannot be used up without
            // the address being marked, nor the reverse.
            transaction.set(userPath,
                            QVariantMap{{QStringLiteral("userProvider"),
                                         QVariantMap{{QStringLiteral("email"), mailto},
                                                     {QStringLiteral("emailVerified"), true}}}},
                            /*merge=*/true);
            co_return QVariant(true);
        };
    auto runTransactionTask2 = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask2;
    if (refusal)
        throw *refusal;
    if (!committed)
        throw storeFailure("verifyEmailCode", committed.error());
    co_return QVariantMap{{QStringLiteral("verified"), verified}};
}

QCoro::Task<QVariant> sendWelcomeEmail(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in first."));
    const QString mailto = normalizedMailto(textArgument(call.data, "mailto"));
    if (!MailOutbox::isMailAddress(mailto))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Enter a valid email address."));
    const QString displayName = displayLine(textArgument(call.data, "displayName"));
    const std::optional<LocalAccount> account = context.accounts ? context.accounts->account(uid) : std::nullopt;

    const QDateTime now = context.now();
    const QString path = documentPathOf(EmailVerificationRecord::collection, uid);
    std::optional<CallableError> refusal;
    bool alreadySent = false;
    const platform::firebase::TransactionFunction attempt =
        [&](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
            auto getTask4 = transaction.get(path);
            const StoreResult<platform::firebase::DocumentSnapshot> read = co_await getTask4;
            if (!read)
                co_return read.error();
            const QVariantMap record = read.value().data;
            // Without an account registry or a known account, only the address in the record can
            // match.
            const bool ownAddress = (account && account->email == mailto) ||
                                    record.value(QStringLiteral("email")).toString() == mailto;
            if (!ownAddress) {
                refusal = CallableError(QStringLiteral("PERMISSION_DENIED"),
                                        QStringLiteral("The welcome email goes only to your own address."));
                co_return refusedInTransaction();
            }
            // Checking and setting the mark in one transaction, before the mail is written, keeps
            // two calls at the same time from both sending.
            alreadySent = record.contains(QStringLiteral("welcomeSentAt"));
            if (!alreadySent)
                transaction.set(path, QVariantMap{{QStringLiteral("welcomeSentAt"), now}}, /*merge=*/true);
            co_return QVariant(true);
        };
    auto runTransactionTask3 = context.serviceStore->runTransaction(attempt);
    const StoreResult<QVariant> committed = co_await runTransactionTask3;
    if (refusal)
        throw *refusal;
    if (!committed)
        throw storeFailure("sendWelcomeEmail", committed.error());
    // A repeated request is no error: it gets "sent" false and no mail.
    if (alreadySent)
        co_return QVariantMap{{QStringLiteral("sent"), false}};

    const QString greeting = displayName.isEmpty() ? QStringLiteral("Welcome to Orvane Rezidez.")
                                                   : QStringLiteral("Welcome to Orvane Rezidez, ") + displayName +
                                                         QLatin1Char('.');
    const LocalResult<QString> sent = context.outbox->send(OutgoingMail{mailto, welcomeMailSubject, greeting + QLatin1Char('\n')});
    if (!sent.ok()) {
        qWarning().noquote() << "sendWelcomeEmail: cannot write the mail:" << sent.error();
        throw CallableError(QStringLiteral("INTERNAL"), QStringLiteral("Could not send the welcome email."));
    }
    co_return QVariantMap{{QStringLiteral("sent"), true}};
}

} // namespace

namespace EmailVerificationRecord {

// Sending and checking must build the same text, so changing the order or the separators would
// void every pending code. The uid and address are part of it, so a hash made for one user or
// address does not fit another.
QString codeHash(const QString& salt, const QString& uid, const QString& email, const QString& code)
{
    const QString material = salt + QLatin1Char(':') + uid + QLatin1Char(':') + email + QLatin1Char(':') + code;
    return QString::fromLatin1(QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool matches(const QVariantMap& record, const QString& uid, const QString& email, const QString& code)
{
    const QString address = normalizedMailto(email);
    if (record.value(QStringLiteral("email")).toString() != address)
        return false;
    // A used or voided code has left no hash or salt, and both then read as empty; the tests for
    // that make the answer false whatever was typed.
    const QString expected = record.value(QStringLiteral("codeHash")).toString();
    const QString salt = record.value(QStringLiteral("codeSalt")).toString();
    return !expected.isEmpty() && !salt.isEmpty() && codeHash(salt, uid, address, code.trimmed()) == expected;
}

} // namespace EmailVerificationRecord

// Each handler captures its own copy of the context, so the caller's object need not outlive this
// call.
void installAccountMailHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    server.setHandler(QStringLiteral("send-verification-email"),
                      [context](CallableCall call) { return sendVerificationEmail(context, std::move(call)); });
    server.setHandler(QStringLiteral("verify-email-code"),
                      [context](CallableCall call) { return verifyEmailCode(context, std::move(call)); });
    server.setHandler(QStringLiteral("send-welcome-email"),
                      [context](CallableCall call) { return sendWelcomeEmail(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
