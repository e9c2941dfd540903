// The callable client end to end against the local backend's endpoint server:
// offline short-cut, the failure behaviours F, R, Q, M and P, bearer tokens,
// and the plain-POST fallback after a TLS failure.

#include "remote/services/services.h"
#include "remote_fixture.h"

#include "remote/services/orvane_callable_exception.h"
#include "support/console_capture.h"
#include "support/recording_http_server.h"
#include "remote/services/windows_firebase_callable_helper.h"

#include "firebase/functions/callable_error.h"

#include <nlohmann/json.hpp>

namespace {

using orvane::platform::firebase::CallableCall;
using orvane::platform::firebase::CallableError;
using orvane::platform::firebase::FirebaseFunctions;
using orvane::platform::firebase::FirebaseFunctionsException;

// A handler that remembers what it was called with and answers `reply` (or throws `error`).
struct Recorder {
    // Kept in order of arrival, so last() is the newest call.
    QList<CallableCall> calls;
    QVariant reply;
    // While set, this wins over the reply. It stays set until replaced, so a test that wants a
    // success afterwards has to reset it.
    std::optional<CallableError> error;

    // The returned handler points back to this object, so the recorder must stay in place and
    // alive for as long as requests can reach it. In return, a test can change the reply or error
    // later without registering the handler again.
    orvane::platform::firebase::CallableHandler handler()
    {
        // A lambda's captures live in the closure and not in the coroutine frame, so whoever holds
        // the handler must keep it until the task has finished.
        return [this](CallableCall call) -> QCoro::Task<QVariant> {
            // Noted before the error check, so failing calls are recorded too.
            calls.append(call);
            if (error)
                throw *error;
            co_return QVariant(reply); // a copy: g++ 12 moves members named in co_return
        };
    }
};

using CallableTest = LocalEndpointFixture;

TEST_F(CallableTest, OfflineMakesNoRequestAndGivesNone)
{
    setOnline(services, false);
    ConsoleCapture console;

    EXPECT_FALSE(runTask(services.createTokenCheckout(5)).has_value());     // F
    EXPECT_FALSE(runTask(services.recoverAiTurns()).has_value());           // R
    EXPECT_FALSE(runTask(services.deleteProjectRemote("p1")).has_value());  // P
    EXPECT_FALSE(runTask(services.sendVerificationEmail("a@b.co")).has_value());
    // These methods return a text where others return none, because for them an empty result means
    // success.
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("sub_1")), QString("Could not cancel subscription")); // M
    EXPECT_EQ(runTask(services.reactivateSubscriptionRenewal("sub_1")), QString("Could not reactivate subscription"));
    // There is no value to check; the call only has to return without throwing and without a
    // request.
    runTask(services.syncOrvaneSubscriptions("p1"));                         // Q
    EXPECT_EQ(server->requestCount(), 0);
    // The arrow is part of the line printed when a request starts, as the next test shows.
    EXPECT_FALSE(console.contains(QStringLiteral(" → "))) << "nothing is announced when offline";
}

TEST_F(CallableTest, RethrowingEndpointPrintsCallableFailures) // F
{
    ConsoleCapture console;
    try {
        // No handler is registered for this endpoint, so the server itself answers with
        // "unimplemented".
        runTask(services.createTokenCheckout(5));
        ADD_FAILURE() << "no failure";
    } catch (const FirebaseFunctionsException& error) {
        EXPECT_EQ(error.code(), "unimplemented");
    }
    EXPECT_TRUE(console.contains(QStringLiteral("createTokenCheckout → ") + server->endpointTemplate().replace("{name}", "create-token-checkout")));
    // The count matters: the failure is to be printed once, not again by each layer it passes
    // through.
    EXPECT_EQ(console.count(QStringLiteral("createTokenCheckout failed: unimplemented The endpoint create-token-checkout")), 1);

    Recorder domains;
    domains.reply = QVariantMap{{"registrarReady", true}, {"results", QVariantList{}}};
    server->setHandler("search-domains", domains.handler());
    const auto reply = runTask(services.searchDomains(" ", QString()));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("registrarReady"), QVariant(true));
    ASSERT_EQ(domains.calls.size(), 1);
    EXPECT_EQ(domains.calls[0].data, QVariant(QVariantMap())) << "blank and omitted keys are left out";

    // The registered handler reads the recorder at call time, so changing the reply is enough. A
    // string where a map is expected gives none and no exception.
    domains.reply = QStringLiteral("not a map");
    EXPECT_FALSE(runTask(services.searchDomains("shop")).has_value());
    EXPECT_EQ(domains.calls.last().data.toMap().value("query"), QVariant("shop"));
}

TEST_F(CallableTest, RecoveryEndpointIsQuietAboutTransientFailures) // R
{
    Recorder recover;
    server->setHandler("recover-ai-turns", recover.handler());
    ConsoleCapture console;

    // A transient failure still reaches the caller as an exception; only the console line is left
    // out.
    recover.error = CallableError("UNAVAILABLE", "billing store busy");
    EXPECT_THROW(runTask(services.recoverAiTurns()), FirebaseFunctionsException);
    // Checked before the second failure, because the capture keeps collecting and would then
    // contain such a line.
    EXPECT_FALSE(console.contains(QStringLiteral("recoverAiTurns failed:")));

    // This code is not transient, so the same method now prints the failure as well as throwing
    // it.
    recover.error = CallableError("PERMISSION_DENIED", "not yours");
    EXPECT_THROW(runTask(services.recoverAiTurns()), FirebaseFunctionsException);
    EXPECT_TRUE(console.contains(QStringLiteral("recoverAiTurns failed: permission-denied not yours")));
    EXPECT_EQ(recover.calls.last().data.toMap().value("graceMs").toLongLong(), 300000);
}

TEST_F(CallableTest, QuietEndpointNeverThrows) // Q
{
    Recorder sync;
    // The server side names codes in upper case; the client reports this one as "internal".
    sync.error = CallableError("INTERNAL", "sync broke");
    server->setHandler("sync-orvane-subscriptions", sync.handler());
    ConsoleCapture console;
    EXPECT_NO_THROW(runTask(services.syncOrvaneSubscriptions(" p1 ")));
    EXPECT_TRUE(console.contains(QStringLiteral("syncOrvaneSubscriptions failed: internal sync broke")));
    EXPECT_EQ(sync.calls.last().data.toMap(), (QVariantMap{{"projectId", "p1"}}));

    // With the server gone the failure is a transport one; still nothing is thrown.
    setSetting(SettingKey::endpointTemplate, QStringLiteral("http://127.0.0.1:1/{name}"));
    // Empties the capture so that the next check sees just the output of the second call.
    console.clear();
    EXPECT_NO_THROW(runTask(services.syncOrvaneSubscriptions()));
    EXPECT_TRUE(console.contains(QStringLiteral("syncOrvaneSubscriptions failed: unavailable")));
}

TEST_F(CallableTest, MessageEndpointsAnswerTextsForTheUser) // M
{
    Recorder cancel;
    server->setHandler("cancel-subscription-renewal", cancel.handler());

    cancel.reply = QVariantMap{{"ok", true}};
    // An empty optional means the renewal was cancelled; a text is the reason to show to the user.
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal(" sub_1 ")), std::nullopt);
    EXPECT_EQ(cancel.calls.last().data.toMap().value("subscriptionId"), QVariant("sub_1"));

    // Only a real bool counts as confirmation. The string "true" and the missing key below both
    // end in the general text, although the request itself succeeded.
    cancel.reply = QVariantMap{{"ok", "true"}};
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("sub_1")), QString("Could not cancel subscription"));
    cancel.reply = QVariantMap{};
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("sub_1")), QString("Could not cancel subscription"));

    ConsoleCapture console;
    // From here the error overrides the reply. The server's own message is handed to the user
    // unchanged, and the general text steps in when that message is empty.
    cancel.error = CallableError("FAILED_PRECONDITION", "Renewal is already off");
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("sub_1")), QString("Renewal is already off"));
    EXPECT_TRUE(console.contains(QStringLiteral("cancelSubscriptionRenewal failed: failed-precondition Renewal is already off")));
    cancel.error = CallableError("INTERNAL", "");
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("sub_1")), QString("Could not cancel subscription"));

    // Earlier calls have already raised the counter, so the blank id is measured against its
    // current value.
    const int before = server->requestCount();
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("  ")), QString("Subscription not found"));
    EXPECT_EQ(server->requestCount(), before);
}

TEST_F(CallableTest, PassThroughEndpointPrintsNothing) // P
{
    Recorder remove;
    server->setHandler("delete-project-remote", remove.handler());
    remove.reply = QVariantMap{{"ok", true}};
    const auto reply = runTask(services.deleteProjectRemote("p1"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("ok"), QVariant(true));

    ConsoleCapture console;
    // Code and message have to reach the caller intact, since this endpoint prints nothing that
    // would otherwise record the failure.
    remove.error = CallableError("PERMISSION_DENIED", "Only the owner deletes");
    try {
        runTask(services.deleteProjectRemote("p1"));
        ADD_FAILURE() << "no failure";
    } catch (const FirebaseFunctionsException& error) {
        EXPECT_EQ(error.code(), "permission-denied");
        EXPECT_EQ(error.message(), "Only the owner deletes");
    }
    EXPECT_FALSE(console.contains(QStringLiteral("failed:")));
}

TEST_F(CallableTest, BearerTokenIsCheckedByTheServer)
{
    Recorder whoami;
    whoami.reply = QVariantMap{{"ok", true}};
    // This endpoint takes no arguments, so the token is the one thing that changes between the
    // calls.
    server->setHandler("rotate-sales-referral-code", whoami.handler());

    // Signed out: the handler runs for nobody.
    ASSERT_TRUE(runTask(services.rotateSalesReferralCode()).has_value());
    EXPECT_TRUE(whoami.calls.last().callerUid.isEmpty());

    // signIn returns the user's uid; the server has to arrive at the same one from the bearer
    // token.
    const QString uid = signIn(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(runTask(services.rotateSalesReferralCode()).has_value());
    EXPECT_EQ(whoami.calls.last().callerUid, uid);

    // A forged token never reaches the handler.
    tokens->token = QStringLiteral("forged-token-value");
    // Taken before the refused call, so the comparison at the end shows that the handler didn't
    // run.
    const int handled = whoami.calls.size();
    try {
        runTask(services.rotateSalesReferralCode());
        ADD_FAILURE() << "no failure";
    } catch (const FirebaseFunctionsException& error) {
        EXPECT_EQ(error.code(), "unauthenticated");
    }
    EXPECT_EQ(whoami.calls.size(), handled);
}

TEST_F(CallableTest, PlainPostCarriesTheTokenOnlyWhenSignedIn)
{
    // A plain recording server is used because the test looks at raw headers and body. The helper
    // is called directly, without going through the services.
    RecordingHttpServer recording;
    recording.setDefaultReply({200, R"({"result":{"ok":true}})"});
    // The keys are deliberately out of alphabetical order: the body check below expects "b" before
    // "a", which a sorting JSON type would turn round.
    nlohmann::ordered_json data = {{"b", 1}, {"a", "x"}};

    // The blanks around the address must be trimmed, or the request would not arrive.
    const OrvaneCallableResult signedOut =
        runTask(WindowsFirebaseCallableHelper::invokeUrl(data, std::chrono::seconds(5), "  " + recording.url("/x") + " "));
    EXPECT_EQ(signedOut.data.toMap().value("ok"), QVariant(true));
    ASSERT_EQ(recording.requests().size(), 1);
    const RecordingHttpServer::Request& first = recording.requests().first();
    EXPECT_EQ(first.method, "POST");
    EXPECT_FALSE(first.hasHeader("Authorization"));
    EXPECT_EQ(first.header("Content-Type"), "application/json; charset=utf-8");
    // The arguments travel inside a "data" object, in their original order.
    EXPECT_EQ(first.body, R"({"data":{"b":1,"a":"x"}})");

    // Signed in: a refreshed token, and the unforced one when refreshing fails.
    tokens->signedIn = true;
    tokens->token = QStringLiteral("tok-1");
    runTask(WindowsFirebaseCallableHelper::invokeUrl(data, std::chrono::seconds(5), recording.url("/x")));
    EXPECT_EQ(recording.requests().last().header("Authorization"), "Bearer tok-1");
    tokens->refreshFails = true;
    runTask(WindowsFirebaseCallableHelper::invokeUrl(data, std::chrono::seconds(5), recording.url("/x")));
    EXPECT_EQ(recording.requests().last().header("Authorization"), "Bearer tok-1");
    // Both signed-in calls asked for a refreshed token first, the second one in vain, while the
    // signed-out call asked for none.
    EXPECT_EQ(tokens->forcedRequests, 2);

    // An empty token sends no header.
    tokens->refreshFails = false;
    tokens->token.clear();
    runTask(WindowsFirebaseCallableHelper::invokeUrl(data, std::chrono::seconds(5), recording.url("/x")));
    EXPECT_FALSE(recording.requests().last().hasHeader("Authorization"));

    try {
        runTask(WindowsFirebaseCallableHelper::invokeUrl(data, std::chrono::seconds(5), "   "));
        ADD_FAILURE() << "no failure";
    } catch (const OrvaneCallableException& error) {
        EXPECT_EQ(error.code(), "invalid-argument");
        EXPECT_EQ(error.message(), "Callable URL is empty");
    }
    // Four calls have been sent by now: one signed out and three signed in. The blank address was
    // refused before anything went out.
    EXPECT_EQ(recording.requests().size(), 4);
}

// A functions client whose secure connection always fails.
class TlsFailingFunctions final : public FirebaseFunctions {
public:
    // The text is what marks this as a TLS failure; the code "unavailable" alone would not set off
    // the plain retry.
    QString message = QStringLiteral("Secure connection failed: SSL handshake failed");
    QString code = QStringLiteral("unavailable");
    int calls = 0;
    QCoro::Task<QVariant> httpsCallableFromUrl(QString, nlohmann::ordered_json, std::chrono::milliseconds) override
    {
        ++calls;
        throw FirebaseFunctionsException(code, message);
        // Never reached, but a co_return makes this function a coroutine. Without it the exception
        // would leave at the call itself and not when the task is awaited.
        co_return QVariant();
    }
};

TEST_F(CallableTest, TlsFailureIsRetriedOnceAsPlainPost)
{
    auto failing = std::make_shared<TlsFailingFunctions>();
    // Has to be in place before the first request, which then fails here and moves on to the plain
    // POST.
    orvane::platform::PluginRegistry::instance().registerService<FirebaseFunctions>(failing);
    Recorder checkout;
    checkout.reply = QVariantMap{{"url", "https://pay.example/1"}};
    // The local server stands behind the plain route, so a recorded call proves that the retry
    // arrived.
    server->setHandler("create-token-checkout", checkout.handler());
    const QString uid = signIn(QStringLiteral("ada@example.com"));

    ConsoleCapture console;
    const auto reply = runTask(services.createTokenCheckout(5));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("url"), QVariant("https://pay.example/1"));
    EXPECT_TRUE(console.contains(QStringLiteral("createTokenCheckout: native TLS failed, retrying over HTTP")));
    EXPECT_EQ(checkout.calls.last().callerUid, uid) << "the fallback carries the user's token";

    // The fallback's own refusal reaches the caller as the client's own failure.
    tokens->token = QStringLiteral("forged");
    // The exception type tells the two routes apart: the functions client throws
    // FirebaseFunctionsException, the plain helper throws OrvaneCallableException.
    EXPECT_THROW(runTask(services.createTokenCheckout(5)), OrvaneCallableException);

    // Any other failure of the functions client is not retried.
    failing->message = QStringLiteral("quota exhausted");
    // Message and code are both replaced, so nothing in the failure points to TLS any longer.
    failing->code = QStringLiteral("resource-exhausted");
    const int before = server->requestCount();
    EXPECT_THROW(runTask(services.createTokenCheckout(5)), FirebaseFunctionsException);
    // An unchanged counter shows that no plain POST was tried for this failure.
    EXPECT_EQ(server->requestCount(), before);
}

} // namespace
