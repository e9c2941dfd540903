// The local backend's own endpoints, called through the application's callable
// client: verification and welcome mail into the outbox, and referral codes.

#include "controller/app_controllers/app_controllers.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/handlers/account_mail_handlers.h"
#include "firebase/common/mail_outbox.h"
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
#include "infra/clock/app_store_clock.h"
#include "orvane/platform/firebase/store_clock.h"
#include "firebase/functions/callable_endpoint_server.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using orvane::platform::PluginRegistry;
using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DocumentStore;
using orvane::platform::firebase::FirebaseFunctions;
using orvane::platform::firebase::FirebaseFunctionsException;
using orvane::platform::firebase::FirebaseIdTokenSource;
using orvane::platform::firebase::StoreErrorCode;

// Runs the backend on a fake clock and calls it as a user whose sign-in the tests can switch. Mail
// is checked by reading the outbox folder, and stored data through a document store acting as the
// service, which can read records that users are denied. The clock members exist before SetUp
// runs, so the backend is set up with the fake time in place.
class BackendEndpointsTest : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only leaves that function. The wrapper ends this
        // one too, so backend is not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
    }

    QStringList mails() const { return outboxMails(backend->outbox()->folder()); }

    // The code the last verification mail carries.
    QString lastMailedCode() { return newestCode.of(mails()); }
    NewestMailedCode newestCode;

    // The callable code of a failed call, or "ok".
    template <class T>
    QString outcome(QCoro::Task<T> task)
    {
        // Only the callable exception becomes a code. Any other exception leaves the helper and
        // fails the test, so it cannot pass for an expected refusal.
        try {
            runTask(std::move(task));
            return QStringLiteral("ok");
        } catch (const FirebaseFunctionsException& error) {
            return error.code();
        }
    }

    // Takes the value without checking for an error, so the path must name a document that exists.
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
    Services& services = appContainer().read(backendServices);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com")), "unauthenticated") << "signed out: refused";
    EXPECT_TRUE(mails().isEmpty());

    const QString uid = signIn("ada@example.com");
    // The padded, mixed-case address must come out trimmed and in lower case, both in the To
    // header and in the stored record.
    const auto sent = runTask(services.sendVerificationEmail(" Ada@Example.com "));
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(mails().size(), 1);
    const QString mail = mails().first();
    EXPECT_TRUE(mail.contains("\r\nTo: ada@example.com\r\n"));
    EXPECT_TRUE(mail.contains("\r\nSubject: Your Orvane Rezidez verification code\r\n"));
    const QString code = lastMailedCode();
    EXPECT_TRUE(QRegularExpression("^[0-9]{5}$").match(code).hasMatch()) << code.toStdString();

    // The code is recorded for this user and this address, out of every client's reach.
    const QString recordPath = "EmailVerifications/" + uid;
    const QVariantMap record = document(recordPath);
    // Picks a code that differs from the mailed one whatever that is: 54320 if the mail says
    // 54321, otherwise 54321.
    const QString wrong = code == "54321" ? "54320" : "54321";
    // The record ties the code to one user and one address. The checks below change one of the
    // three at a time, and each change alone must break the match.
    EXPECT_TRUE(orvane::platform::firebase::EmailVerificationRecord::matches(record, uid, "ada@example.com", code));
    EXPECT_FALSE(orvane::platform::firebase::EmailVerificationRecord::matches(record, uid, "eve@example.com", code));
    EXPECT_FALSE(orvane::platform::firebase::EmailVerificationRecord::matches(record, uid, "ada@example.com", wrong));
    EXPECT_FALSE(orvane::platform::firebase::EmailVerificationRecord::matches(record, "other", "ada@example.com", code));
    // Looks through the record's top-level values for the code as plain text.
    EXPECT_FALSE(record.values().contains(QVariant(code))) << "the code itself is not stored";
    // The service has just read this document, so the refusal comes from the access rules and not
    // from a missing record. Even the user it belongs to may not read it.
    const auto asUser = runTask(backend->documents()->storeActingAs(ActingUser::user(uid))->getDocument(recordPath));
    ASSERT_FALSE(asUser.ok());
    EXPECT_EQ(asUser.error().code, StoreErrorCode::PermissionDenied);

    // Three sends in 15 minutes; the fourth is refused until the first leaves the window.
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com")), "ok");
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com")), "ok");
    const QString third = lastMailedCode();
    // The sends stand at minutes 0, 1 and 2, and this brings the clock to minute 14. All three
    // still lie within the last 15 minutes, so the next one is refused.
    clock.advance(12min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com")), "resource-exhausted");
    EXPECT_EQ(mails().size(), 3);
    // A refused send must leave the record alone. Otherwise the code in the user's latest mail
    // would stop working although no new one was sent.
    EXPECT_TRUE(orvane::platform::firebase::EmailVerificationRecord::matches(document(recordPath), uid, "ada@example.com", third));
    // At minute 15 the first send is exactly 15 minutes old and no longer counts, which frees one
    // place.
    clock.advance(1min);
    EXPECT_EQ(outcome(services.sendVerificationEmail("ada@example.com")), "ok");
    EXPECT_EQ(mails().size(), 4);

    // The limit is per user.
    signIn("bob@example.com");
    // Ada's window is full again with the sends at minutes 1, 2 and 15, so a count shared between
    // users would refuse Bob here.
    EXPECT_EQ(outcome(services.sendVerificationEmail("bob@example.com")), "ok");
}

TEST_F(BackendEndpointsTest, TheCallerCannotChooseTheCode)
{
    const QString uid = signIn("ada@example.com");
    // Signing in creates no user document, so the test writes one. A successful verification
    // updates the userProvider map in it.
    ASSERT_TRUE(runTask(service->setDocument("Users/" + uid,
                                             {{"userProvider", QVariantMap{{"uid", uid}, {"email", "ada@example.com"}}}}))
                    .ok());
    // An old client's request, with the code it wants mailed.
    auto functions = PluginRegistry::instance().service<FirebaseFunctions>();
    // The request goes straight to the endpoint's address because the Services method has no
    // parameter for a code and could not send this one.
    const QString url = backend->endpointTemplate().replace("{name}", "send-verification-email");
    runTask(functions->httpsCallableFromUrl(url, {{"mailto", "victim@example.com"}, {"code", "12345"}}, 10s));
    ASSERT_EQ(mails().size(), 1);
    const QString mailed = lastMailedCode();
    // The backend may by chance mail 12345 itself. The caller's code would then rightly verify, so
    // the check is skipped in that case.
    if (mailed != "12345") {
        const auto reply = runTask(appContainer().read(backendServices).verifyEmailCode("victim@example.com", "12345"));
        ASSERT_TRUE(reply);
        // A wrong code is answered with a normal reply that does not say verified, not with an
        // exception. This single wrong try leaves the pending code usable for the check below.
        EXPECT_NE(reply->value("verified"), QVariant(true)) << "only the mailed code verifies";
    }
    const auto reply = runTask(appContainer().read(backendServices).verifyEmailCode("victim@example.com", mailed));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("verified"), QVariant(true));
}

TEST_F(BackendEndpointsTest, VerificationMailCarriesOnlyACodeToOneAddress)
{
    signIn("ada@example.com");
    Services& services = appContainer().read(backendServices);
    // The line break would start a header of its own in the mail, the comma would add a second
    // recipient, and the last value is empty. Each must be refused before anything is written to
    // the outbox.
    for (const QString& mailto : {QStringLiteral("ada@example.com\r\nBcc: all@example.com"),
                                  QStringLiteral("ada@example.com, eve@example.com"), QString()}) {
        SCOPED_TRACE(mailto.toStdString());
        EXPECT_EQ(outcome(services.sendVerificationEmail(mailto)), "invalid-argument");
    }
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(BackendEndpointsTest, WelcomeMailGoesOnceToTheOwnAddress)
{
    Services& services = appContainer().read(backendServices);
    EXPECT_EQ(outcome(services.sendWelcomeEmail("ada@example.com", "Ada")), "unauthenticated");
    signIn("ada@example.com");
    // Being signed in is not enough: the address must belong to the caller, or anyone could have
    // welcome mail sent to strangers.
    EXPECT_EQ(outcome(services.sendWelcomeEmail("eve@example.com", "Ada")), "permission-denied");

    // The name ends up in the mail text, so its line break is turned into a space and its ends are
    // trimmed. The mail then greets "Ada Bcc: x" on one line.
    const auto first = runTask(services.sendWelcomeEmail("ada@example.com", " Ada\r\nBcc: x "));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->data.toMap().value("sent"), QVariant(true));
    const auto second = runTask(services.sendWelcomeEmail("ada@example.com", "Ada"));
    ASSERT_TRUE(second.has_value());
    // A repeated request is not an error. It succeeds with sent set to false, and the outbox still
    // holds one mail.
    EXPECT_EQ(second->data.toMap().value("sent"), QVariant(false));
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails().first().contains("\r\nSubject: Welcome to Orvane Rezidez\r\n"));
    EXPECT_TRUE(mails().first().contains("Welcome to Orvane Rezidez, Ada Bcc: x.")) << mails().first().toStdString();

    // A verified work address counts as the user's own.
    signIn("carl@example.com");
    ASSERT_TRUE(runTask(services.sendVerificationEmail("carl@work.example")).has_value());
    EXPECT_EQ(outcome(services.sendWelcomeEmail("carl@work.example", "Carl")), "ok");
    // Ada's welcome mail, Carl's verification mail and Carl's welcome mail.
    EXPECT_EQ(mails().size(), 3);
}

TEST_F(BackendEndpointsTest, ReferralCodeJoinsThePortfolioOnce)
{
    const QDateTime now = clock.nowUtc();
    // Writes a user document as the service, with the id as display name. A failed assertion in
    // here leaves only the lambda, not the test.
    auto user = [&](const QString& id, QVariantMap fields) {
        fields.insert("displayName", id);
        ASSERT_TRUE(runTask(service->setDocument("Users/" + id, fields)).ok());
    };
    // The owners differ in their expiry: one code is good for three more days, one ran out a
    // second ago, and one has no expiry field.
    user("rep", {{"salesReferralCode", "AB23CD45"}, {"salesReferralCodeExpiresAt", now.addDays(3)}});
    user("old", {{"salesReferralCode", "ZZ23ZZ45"}, {"salesReferralCodeExpiresAt", now.addSecs(-1)}});
    user("other", {{"salesReferralCode", "QQ23QQ45"}});
    const QString uid = signIn("new@example.com");
    // The caller needs a user document of its own to join a portfolio; further down, a user
    // without one gets failed-precondition.
    user(uid, {});
    Services& services = appContainer().read(backendServices);

    // A blank code, an unknown one and an expired one each have their own error. None of them may
    // tie the caller to an owner, or the valid code below could no longer be applied.
    EXPECT_EQ(outcome(services.applySalesReferralCode("  ")), "invalid-argument");
    EXPECT_EQ(outcome(services.applySalesReferralCode("NN23NN45")), "not-found");
    EXPECT_EQ(outcome(services.applySalesReferralCode("ZZ23ZZ45")), "failed-precondition");

    // The code is trimmed and matched in upper case, so " ab23cd45 " finds AB23CD45.
    const auto applied = runTask(services.applySalesReferralCode(" ab23cd45 "));
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->value("ok"), QVariant(true));
    const QVariantMap member = document("Users/" + uid);
    EXPECT_EQ(member.value("salesPortfolioOwnerUid"), QVariant("rep"));
    // The clock has not moved since now was read, so the claim time can be compared exactly.
    EXPECT_EQ(member.value("salesReferralClaimedAt").toDateTime(), now);
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);

    // Repeating the call, for instance after a lost reply, must not count the member twice on the
    // owner's document.
    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "ok") << "the same code again changes nothing";
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);
    // The code belongs to a real owner, but the caller already has one. The first owner stays.
    EXPECT_EQ(outcome(services.applySalesReferralCode("QQ23QQ45")), "already-exists");

    // Nobody joins their own portfolio; a caller needs a user document; signed out, nothing applies.
    const QString repUid = signIn("rep@example.com");
    // The code sits on the caller's own document, so the lookup finds the caller as the owner.
    user(repUid, {{"salesReferralCode", "RR23RR45"}});
    EXPECT_EQ(outcome(services.applySalesReferralCode("RR23RR45")), "invalid-argument");
    signIn("fresh@example.com");
    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "failed-precondition");
    tokens->signedIn = false;
    EXPECT_EQ(outcome(services.applySalesReferralCode("AB23CD45")), "unauthenticated");
    // The refused calls above included the owner's valid code twice, once without a user document
    // and once signed out. Neither may have raised the count.
    EXPECT_EQ(document("Users/rep").value("salesPortfolioMemberCount").toLongLong(), 1);
}

TEST_F(BackendEndpointsTest, VerifyingACodeMarksOnlyItsAddressAndUsesItUp)
{
    Services& services = appContainer().read(backendServices);
    const QString uid = signIn("ada@example.com");
    ASSERT_TRUE(runTask(service->setDocument("Users/" + uid,
                                             {{"userProvider", QVariantMap{{"uid", uid}, {"email", "ada@example.com"}}}}))
                    .ok());
    // The code goes to an address other than the one in the user document, so a change of the
    // stored address can be told apart from a mere mark on it.
    ASSERT_TRUE(runTask(services.sendVerificationEmail("ada@work.example")).has_value());
    const QString code = lastMailedCode();
    const QString wrong = code == "54321" ? "54320" : "54321";

    // A missing reply, a missing field and a false one all count as not verified. Exceptions are
    // not caught here, which is why the signed-out call at the end goes through outcome instead.
    auto verified = [&](const QString& mailto, const QString& typed) {
        const auto reply = runTask(services.verifyEmailCode(mailto, typed));
        return reply && reply->value("verified").toBool();
    };
    EXPECT_FALSE(verified("eve@evil.example", code)) << "the code was mailed to another address";
    EXPECT_FALSE(verified("ada@work.example", wrong));
    // After two failed tries the identity must be as it was written, with the old address and no
    // emailVerified field at all.
    QVariantMap identity = document("Users/" + uid).value("userProvider").toMap();
    EXPECT_EQ(identity.value("email"), QVariant("ada@example.com"));
    EXPECT_FALSE(identity.contains("emailVerified"));

    // The two failures so far stay below the limit of five, so the code still works. Spaces around
    // the address and the code are dropped, and the case of the address is ignored.
    EXPECT_TRUE(verified(" ADA@work.example ", " " + code + " "));
    identity = document("Users/" + uid).value("userProvider").toMap();
    EXPECT_EQ(identity.value("email"), QVariant("ada@work.example"));
    EXPECT_EQ(identity.value("emailVerified"), QVariant(true));
    EXPECT_EQ(identity.value("uid"), QVariant(uid)) << "the rest of the identity stays";
    EXPECT_FALSE(verified("ada@work.example", code)) << "a code verifies once";

    // Five wrong codes void the pending one.
    ASSERT_TRUE(runTask(services.sendVerificationEmail("ada@home.example")).has_value());
    const QString homeCode = lastMailedCode();
    int wrongTries = 0;
    // Counts only tries that are really wrong. If the mailed code were 11113, the loop would try
    // 11111, 11112, 11114, 11115 and 11116, so the right code is not used up by accident.
    for (int candidate = 11111; wrongTries < 5; ++candidate)
        if (QString::number(candidate) != homeCode) {
            EXPECT_FALSE(verified("ada@home.example", QString::number(candidate)));
            ++wrongTries;
        }
    // The code is the right one, but after the fifth wrong try it no longer counts, which keeps
    // the five digits from being guessed by trying them all.
    EXPECT_FALSE(verified("ada@home.example", homeCode));

    tokens->signedIn = false;
    EXPECT_EQ(outcome(services.verifyEmailCode("ada@work.example", code)), "unauthenticated");
}

TEST_F(BackendEndpointsTest, TheCallTimeOutRunsOnTheInjectedClock)
{
    auto storeClock = appStoreClock();
    backend->endpoints().setHandler("slow", [storeClock](orvane::platform::firebase::CallableCall) -> QCoro::Task<QVariant> {
        // The handler waits an hour on the same fake clock, far beyond the 30 seconds the caller
        // allows, so the time-out is what ends the call.
        orvane::platform::firebase::ClockDelay wait{*storeClock, std::chrono::hours(1), {}};
        co_await wait;
        co_return QVariant(true);
    });
    auto functions = PluginRegistry::instance().service<FirebaseFunctions>();
    const QString url = backend->endpointTemplate().replace("{name}", "slow");
    // The coroutine below runs on after its statement ends, while the lambda itself is a temporary
    // and is gone by then. It therefore captures nothing and takes everything as parameters, which
    // are kept in the coroutine's own frame. The result is shared with the test for the same
    // reason.
    auto code = std::make_shared<QString>();
    (void)[](std::shared_ptr<FirebaseFunctions> client, QString address, std::shared_ptr<QString> out) -> QCoro::Task<void> {
        try {
            auto calling = client->httpsCallableFromUrl(address, nlohmann::ordered_json::object(), 30s);
            co_await calling;
            *out = "ok";
        } catch (const FirebaseFunctionsException& error) {
            *out = error.code();
        }
    }(functions, url, code);
    // Waits until the server has the request. If the clock moved earlier, the seconds could pass
    // before the call had begun and would not count towards its time-out.
    ASSERT_TRUE(waitUntil([&] { return backend->endpoints().requestCount() == 1; }));
    // 29 seconds are short of the 30 allowed, so the call must still be open. Two more make 31 and
    // end it, though hardly any real time has passed.
    clock.advance(29s);
    EXPECT_TRUE(code->isEmpty());
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return !code->isEmpty(); }));
    EXPECT_EQ(*code, "deadline-exceeded");
}

TEST_F(BackendEndpointsTest, EveryReplyStatesTheBackendClock)
{
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so hours, minutes and seconds all change
    // and a date left at the starting time would show.
    clock.advance(3723s);
    const QDateTime expected = clock.nowUtc();
    const QString root = backend->serverRootUrl();
    QNetworkAccessManager manager;
    for (const QByteArray& verb : {QByteArray("HEAD"), QByteArray("GET")}) {
        // The reply is owned here and deleted at the end of each pass, before the manager that
        // made it goes away.
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(QNetworkRequest(QUrl(root)), verb));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); })) << verb.constData();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Neither request reaches an endpoint, yet both answers must carry the date: HEAD has an
        // empty success and GET is not found.
        EXPECT_EQ(status, verb == "HEAD" ? 204 : 404) << verb.constData();
        // HTTP dates use English day and month names, so the C locale parses them whatever the
        // machine's language is. GMT is matched as plain text and sets no time zone, which is why
        // the date and time are rebuilt as UTC below.
        const QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(reply->rawHeader("Date")),
                                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        // The header has whole seconds, so the milliseconds are taken off the expected time;
        // 13:02:03.250 would be compared as 13:02:03.
        EXPECT_EQ(QDateTime(date.date(), date.time(), Qt::UTC), expected.addMSecs(-expected.time().msec()))
            << verb.constData() << " " << reply->rawHeader("Date").constData();
        // What the program reads without a request is what the header states.
        EXPECT_EQ(backend->statedNowUtc(), QDateTime(date.date(), date.time(), Qt::UTC)) << verb.constData();
    }
}

TEST_F(BackendEndpointsTest, OtherEndpointsAreUnimplemented)
{
    // Signed in first, so that the refusal cannot be mistaken for a missing sign-in.
    signIn("ada@example.com");
    EXPECT_EQ(outcome(appContainer().read(backendServices).getSiteHostingStatus("p1")), "unimplemented");
}

// Publishing and purchases need the cloud: with the embedded backend their
// endpoints refuse, and the screens say so.
TEST_F(BackendEndpointsTest, HostingAndCheckoutEndpointsAreUnimplemented)
{
    signIn("ada@example.com");
    Services& services = appContainer().read(backendServices);
    // The calls run one after another while the array is filled. The answers are checked
    // afterwards, so one wrong answer does not hide the others.
    const std::pair<const char*, QString> cases[] = {
        {"publishProjectSite", outcome(services.publishProjectSite("p1", "r1", QString(64, QLatin1Char('a')), 10))},
        {"unpublishProjectSite", outcome(services.unpublishProjectSite("p1"))},
        {"rollbackProjectSite", outcome(services.rollbackProjectSite("p1"))},
        {"getSiteHostingStatus", outcome(services.getSiteHostingStatus("p1"))},
        {"searchDomains", outcome(services.searchDomains("shop"))},
        {"transferOwnedDomainOut", outcome(services.transferOwnedDomainOut("p1"))},
        {"createTokenCheckout", outcome(services.createTokenCheckout(20))},
        {"createAiSubscriptionCheckout", outcome(services.createAiSubscriptionCheckout("pro", "monthly"))},
        {"createHostingCheckout", outcome(services.createHostingCheckout("p1", "Shop", "monthly"))},
    };
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(answer, "unimplemented") << name;
}

} // namespace
