// The local backend's own endpoints, called through the application's callable
// client: verification and welcome mail into the outbox, and referral codes.

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/handlers/account_mail_handlers.h"
#include "firebase/functions/mail_outbox.h"
#include "firebase/store/local_document_backend.h"
#include "local_backend_fixture.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/functions.h"
#include "remote/services/services.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/outbox_mails.h"
#include "support/process_wait.h"
#include "support/test_id_token_source.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::platform::PluginRegistry;
using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DocumentStore;
using orvane::platform::firebase::FirebaseFunctions;
using orvane::platform::firebase::FirebaseFunctionsException;
using orvane::platform::firebase::FirebaseIdTokenSource;
using orvane::platform::firebase::StoreErrorCode;

class BackendEndpointsTest : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
    }

    QStringList mails() const { return outboxMails(backend->outbox()->folder()); }

    // The callable code of a failed call, or "ok".
    template <class T>
    QString outcome(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
            return QStringLiteral("ok");
        } catch (const FirebaseFunctionsException& error) {
            return error.code();
        }
    }

    QVariantMap document(const QString& path)
    {
        return runTask(service->getDocument(path)).value().data;
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<DocumentStore> service;
};

TEST_F(BackendEndpointsTest, VerificationMailReachesTheOutboxWithinTheSendLimit)
{
    Services& services = Services::instance();
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com", "12345")), "unauthenticated")
        << "signed out: refused";
    EXPECT_TRUE(mails().isEmpty());

    const QString uid = signIn("ada@example.com");
    const auto sent = runTask(services.sendVerificationEmail(" Ada@Example.com ", "12345"));
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(mails().size(), 1);
    const QString mail = mails().first();
    EXPECT_TRUE(mail.contains("\r\nTo: ada@example.com\r\n"));
    EXPECT_TRUE(mail.contains("\r\nSubject: Your Orvane Rezidez verification code\r\n"));
    EXPECT_TRUE(mail.contains("\r\n\r\nYour verification code\r\n\r\n12345\r\n"));

    // The code is recorded for this user and this address, out of every client's reach.
    const QString recordPath = "EmailVerifications/" + uid;
    const QVariantMap record = document(recordPath);
    EXPECT_TRUE(orvane::firebase::EmailVerificationRecord::matches(record, uid, "ada@example.com", "12345"));
    EXPECT_FALSE(orvane::firebase::EmailVerificationRecord::matches(record, uid, "eve@example.com", "12345"));
    EXPECT_FALSE(orvane::firebase::EmailVerificationRecord::matches(record, uid, "ada@example.com", "54321"));
    EXPECT_FALSE(orvane::firebase::EmailVerificationRecord::matches(record, "other", "ada@example.com", "12345"));
    EXPECT_FALSE(record.values().contains(QVariant("12345"))) << "the code itself is not stored";
    const auto asUser = runTask(backend->documents()->storeActingAs(ActingUser::user(uid))->getDocument(recordPath));
    ASSERT_FALSE(asUser.ok());
    EXPECT_EQ(asUser.error().code, StoreErrorCode::PermissionDenied);

    // Three sends in 15 minutes; the fourth is refused until the first leaves the window.
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com", "22222")), "ok");
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com", "33333")), "ok");
    clock.advance(12min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com", "44444")), "resource-exhausted");
    EXPECT_EQ(mails().size(), 3);
    EXPECT_TRUE(orvane::firebase::EmailVerificationRecord::matches(document(recordPath), uid, "ada@example.com", "33333"));
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com", "44444")), "ok");
    EXPECT_EQ(mails().size(), 4);

    // The limit is per user.
    signIn("bob@example.com");
    EXPECT_EQ(outcome(services.sendVerificationEmail("bob@example.com", "55555")), "ok");
}

TEST_F(BackendEndpointsTest, VerificationMailCarriesOnlyACodeToOneAddress)
{
    signIn("ada@example.com");
    Services& services = Services::instance();
    for (const auto& [mailto, code] : std::vector<std::pair<QString, QString>>{
             {"ada@example.com", "1234"},
             {"ada@example.com", "12a45"},
             {"ada@example.com", "Buy now! http://spam"},
             {"ada@example.com\r\nBcc: all@example.com", "12345"},
             {"ada@example.com, eve@example.com", "12345"},
             {"", "12345"}}) {
        SCOPED_TRACE(mailto.toStdString() + " / " + code.toStdString());
        EXPECT_EQ(outcome(services.sendVerificationEmail(mailto, code)), "invalid-argument");
    }
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(BackendEndpointsTest, WelcomeMailGoesOnceToTheOwnAddress)
{
    Services& services = Services::instance();
    EXPECT_EQ(outcome(services.sendWelcomeEmail("ada@example.com", "Ada")), "unauthenticated");
    signIn("ada@example.com");
    EXPECT_EQ(outcome(services.sendWelcomeEmail("eve@example.com", "Ada")), "permission-denied");

    const auto first = runTask(services.sendWelcomeEmail("ada@example.com", " Ada\r\nBcc: x "));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->data.toMap().value("sent"), QVariant(true));
    const auto second = runTask(services.sendWelcomeEmail("ada@example.com", "Ada"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->data.toMap().value("sent"), QVariant(false));
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails().first().contains("\r\nSubject: Welcome to Orvane Rezidez\r\n"));
    EXPECT_TRUE(mails().first().contains("Welcome to Orvane Rezidez, Ada Bcc: x.")) << mails().first().toStdString();

    // A verified work address counts as the user's own.
    signIn("carl@example.com");
    ASSERT_TRUE(runTask(services.sendVerificationEmail("carl@work.example", "12345")).has_value());
    EXPECT_EQ(outcome(services.sendWelcomeEmail("carl@work.example", "Carl")), "ok");
    EXPECT_EQ(mails().size(), 3);
}

TEST_F(BackendEndpointsTest, ReferralCodeJoinsThePortfolioOnce)
{
    const QDateTime now = clock.nowUtc();
    auto user = [&](const QString& id, QVariantMap fields) {
        fields.insert("displayName", id);
        ASSERT_TRUE(runTask(service->setDocument("Users/" + id, fields)).ok());
    };
    user("rep", {{"salesReferralCode", "AB23CD45"}, {"salesReferralCodeExpiresAt", now.addDays(3)}});
    user("old", {{"salesReferralCode", "ZZ23ZZ45"}, {"salesReferralCodeExpiresAt", now.addSecs(-1)}});
    user("other", {{"salesReferralCode", "QQ23QQ45"}});
    const QString uid = signIn("new@example.com");
    user(uid, {});
    Services& services = Services::instance();

    EXPECT_EQ(outcome(services.applySalesReferralCode("  ")), "invalid-argument");
    EXPECT_EQ(outcome(services.applySalesReferralCode("NN23NN45")), "not-found");
    EXPECT_EQ(outcome(services.applySalesReferralCode("ZZ23ZZ45")), "failed-precondition");

    const auto applied = runTask(services.applySalesReferralCode(" ab23cd45 "));
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->value("ok"), QVariant(true));
    const QVariantMap member = document("Users/" + uid);
    EXPECT_EQ(member.value("salesPortfolioOwnerUid"), QVariant("rep"));
    EXPECT_EQ(member.value("salesReferralClaimedAt").toDateTime(), now);
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);

    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "ok") << "the same code again changes nothing";
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);
    EXPECT_EQ(outcome(services.applySalesReferralCode("QQ23QQ45")), "already-exists");

    // Nobody joins their own portfolio; a caller needs a user document; signed out, nothing applies.
    const QString repUid = signIn("rep@example.com");
    user(repUid, {{"salesReferralCode", "RR23RR45"}});
    EXPECT_EQ(outcome(services.applySalesReferralCode("RR23RR45")), "invalid-argument");
    signIn("fresh@example.com");
    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "failed-precondition");
    tokens->signedIn = false;
    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "unauthenticated");
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);
}

TEST_F(BackendEndpointsTest, VerifyingACodeMarksOnlyItsAddressAndUsesItUp)
{
    Services& services = Services::instance();
    const QString uid = signIn("ada@example.com");
    ASSERT_TRUE(runTask(service->setDocument("Users/" + uid,
                                             {{"userProvider", QVariantMap{{"uid", uid}, {"email", "ada@example.com"}}}}))
                    .ok());
    ASSERT_TRUE(runTask(services.sendVerificationEmail("ada@work.example", "12345")).has_value());

    auto verified = [&](const QString& mailto, const QString& code) {
        const auto reply = runTask(services.verifyEmailCode(mailto, code));
        return reply && reply->value("verified").toBool();
    };
    EXPECT_FALSE(verified("eve@evil.example", "12345")) << "the code was mailed to another address";
    EXPECT_FALSE(verified("ada@work.example", "54321"));
    QVariantMap identity = document("Users/" + uid).value("userProvider").toMap();
    EXPECT_EQ(identity.value("email"), QVariant("ada@example.com"));
    EXPECT_FALSE(identity.contains("emailVerified"));

    EXPECT_TRUE(verified(" ADA@work.example ", " 12345 "));
    identity = document("Users/" + uid).value("userProvider").toMap();
    EXPECT_EQ(identity.value("email"), QVariant("ada@work.example"));
    EXPECT_EQ(identity.value("emailVerified"), QVariant(true));
    EXPECT_EQ(identity.value("uid"), QVariant(uid)) << "the rest of the identity stays";
    EXPECT_FALSE(verified("ada@work.example", "12345")) << "a code verifies once";

    // Five wrong codes void the pending one.
    ASSERT_TRUE(runTask(services.sendVerificationEmail("ada@home.example", "67890")).has_value());
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_FALSE(verified("ada@home.example", QString::number(11111 + attempt)));
    EXPECT_FALSE(verified("ada@home.example", "67890"));

    tokens->signedIn = false;
    EXPECT_EQ(outcome(services.verifyEmailCode("ada@work.example", "12345")), "unauthenticated");
}

TEST_F(BackendEndpointsTest, EveryReplyStatesTheBackendClock)
{
    clock.advance(3723s);
    const QDateTime expected = clock.nowUtc();
    const QString root = backend->serverRootUrl();
    QNetworkAccessManager manager;
    for (const QByteArray& verb : {QByteArray("HEAD"), QByteArray("GET")}) {
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(QNetworkRequest(QUrl(root)), verb));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); })) << verb.constData();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        EXPECT_EQ(status, verb == "HEAD" ? 204 : 404) << verb.constData();
        const QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(reply->rawHeader("Date")),
                                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        EXPECT_EQ(QDateTime(date.date(), date.time(), Qt::UTC), expected.addMSecs(-expected.time().msec()))
            << verb.constData() << " " << reply->rawHeader("Date").constData();
    }
}

TEST_F(BackendEndpointsTest, OtherEndpointsAreUnimplemented)
{
    signIn("ada@example.com");
    EXPECT_EQ(outcome(Services::instance().rotateSalesReferralCode()), "unimplemented");
    EXPECT_EQ(outcome(Services::instance().deleteProjectRemote("p1")), "unimplemented");
}

} // namespace
