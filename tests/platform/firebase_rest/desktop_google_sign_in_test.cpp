/*
 * Runs the desktop Google sign-in against a scripted browser, a local token server and a fake
 * clock, so no real Google page is involved. The plugin hands its consent address to the fake
 * browser, which reads the loopback redirect address out of it and sends back the answers a test
 * has listed. An accepted code goes on to the token server, whose queued reply decides the
 * outcome. The browser and token server belong to the fixture, so the recorded consent, statuses
 * and requests carry over between sign-ins within one test.
 */
#include "auth_emulator.h"

#include "firebase_rest/cloud_firebase_auth.h"
#include "firebase_rest/desktop_google_sign_in.h"

#include "infra/clock/app_store_clock.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/recording_http_server.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

using orvane::platform::GoogleSignInAccount;
using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;
using orvane::platform::firebase::rest::CloudFirebaseAuth;
using orvane::platform::firebase::rest::DesktopGoogleSignIn;
using orvane::platform::firebase::rest::GoogleOAuthEndpoints;
using namespace rest_test;

namespace {

// Stands for the user's browser: remembers the consent address and, on cue,
// follows the redirect to the loopback listener with the given query.
class FakeBrowser {
public:
    QUrl consent;
    QList<int> statuses; // of the redirects it followed

    // The returned function keeps `this`, so the browser must outlive the plugin that holds it.
    // With `opens` false the address is still recorded, but no redirect is scheduled.
    DesktopGoogleSignIn::OpenBrowser opener(QList<QUrlQuery> redirects, bool opens = true)
    {
        return [this, redirects, opens](const QUrl& url) {
            consent = url;
            if (!opens)
                return false;
            // Deferred to the event loop so that the opener returns to the sign-in before any
            // redirect is sent.
            QTimer::singleShot(0, [this, redirects] { follow(redirects); });
            return true;
        };
    }

    // Read from the latest consent address, so it is empty until a sign-in has called the opener.
    QString state() const { return QUrlQuery(consent).queryItemValue(QStringLiteral("state")); }

private:
    void follow(QList<QUrlQuery> redirects)
    {
        const QString redirectUri = QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        for (QUrlQuery query : redirects) {
            // A test cannot know the state when it lists its redirects, so "{state}" marks where
            // the real one goes. Any other value, such as "guess", is sent unchanged.
            if (query.queryItemValue(QStringLiteral("state")) == QLatin1String("{state}")) {
                // Removed first because addQueryItem appends and would leave two state items in
                // the query.
                query.removeQueryItem(QStringLiteral("state"));
                query.addQueryItem(QStringLiteral("state"), state());
            }
            QUrl target(redirectUri);
            target.setQuery(query);
            QNetworkReply* reply = m_network.get(QNetworkRequest(target));
            // Redirects go out one at a time, so `statuses` keeps their order. A reply with no
            // HTTP status is recorded as 0.
            processEventsWhile([reply] { return !reply->isFinished(); }, 30000);
            statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            delete reply;
        }
    }

    QNetworkAccessManager m_network;
};

QUrlQuery query(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery q;
    for (const auto& [key, value] : items)
        q.addQueryItem(key, value);
    return q;
}

} // namespace

class DesktopGoogle : public ::testing::Test {
protected:
    // Returns a plugin whose initialization has already finished. An empty client id gets through
    // here too; the refusal appears only at authenticate().
    std::unique_ptr<DesktopGoogleSignIn> signIn(DesktopGoogleSignIn::OpenBrowser opener, QString clientId = "client-1")
    {
        GoogleOAuthEndpoints endpoints;
        endpoints.authorization = QUrl(QStringLiteral("https://accounts.example.test/auth"));
        endpoints.token = QUrl(tokenServer.url(QStringLiteral("/token")));
        auto plugin = std::make_unique<DesktopGoogleSignIn>(std::move(opener), QStringLiteral("desktop-secret"),
                                                            endpoints, appStoreClock());
        runTask(plugin->initialize(clientId, QString()));
        return plugin;
    }

    GoogleSignInErrorCode failureOf(DesktopGoogleSignIn& plugin, bool advanceClock = false)
    {
        auto task = plugin.authenticate(nullptr);
        try {
            runTaskWaiting(std::move(task), [&](bool& done) {
                if (advanceClock) {
                    processEventsWhile([&] { return !done && browser.consent.isEmpty(); }, 5000);
                    // Moves the fake clock by the whole consent timeout, so the test need not wait
                    // it out in real time.
                    clock.advance(DesktopGoogleSignIn::consentTimeout);
                }
                return processEventsWhile([&] { return !done; }, 30000);
            });
        } catch (const GoogleSignInException& error) {
            return error.code();
        }
        // Recorded explicitly because the value returned below is also a legitimate expectation:
        // without this, a sign-in that succeeded would pass for one that failed with `failed`.
        ADD_FAILURE() << "the sign-in did not fail";
        return GoogleSignInErrorCode::failed;
    }

    FakeClock clock;
    // Declared after `clock`, which it refers to: members are destroyed in reverse order, so the
    // scope ends first.
    FakeClockScope clockScope{clock};
    RecordingHttpServer tokenServer;
    FakeBrowser browser;
};

// The consent page gets a PKCE challenge and a state; a return with another
// state is refused and the flow waits on; the code is exchanged with the
// verifier; Google's ID token then signs in to the project's Auth.
TEST_F(DesktopGoogle, LoopbackFlowWithPkceEndsInTheProjectSignIn)
{
    const QString idToken = fakeGoogleIdToken(QStringLiteral("g-42"), QStringLiteral("dee@example.test"), QStringLiteral("Dee"));
    tokenServer.queueReply({200, QStringLiteral(R"({"id_token":"%1","access_token":"a"})").arg(idToken).toUtf8()});
    auto plugin = signIn(browser.opener({query({{"code", "stolen"}, {"state", "guess"}}),
                                         query({{"code", "code-7"}, {"state", "{state}"}})}));
    const GoogleSignInAccount account = runTask(plugin->authenticate(nullptr));
    EXPECT_EQ(account.id, QStringLiteral("g-42"));
    EXPECT_EQ(account.email, QStringLiteral("dee@example.test"));
    EXPECT_EQ(account.displayName, QStringLiteral("Dee"));
    EXPECT_EQ(account.idToken, idToken);
    // The sign-in can finish before the browser has noted the reply to its second redirect, so
    // wait for both statuses.
    ASSERT_TRUE(processEventsWhile([&] { return browser.statuses.size() < 2; }, 30000));
    EXPECT_EQ(browser.statuses, (QList<int>{400, 200}));

    const QUrlQuery consent(browser.consent);
    EXPECT_EQ(consent.queryItemValue("client_id"), QStringLiteral("client-1"));
    EXPECT_EQ(consent.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_TRUE(consent.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
    // One request also proves that the code "stolen" was never exchanged.
    ASSERT_EQ(tokenServer.requests().size(), 1);
    const QUrlQuery exchange(QString::fromUtf8(tokenServer.requests()[0].body));
    EXPECT_EQ(exchange.queryItemValue("code"), QStringLiteral("code-7"));
    EXPECT_EQ(exchange.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(exchange.queryItemValue("client_secret"), QStringLiteral("desktop-secret"));
    // OAuth requires the exchange to repeat the redirect address used for consent.
    EXPECT_EQ(exchange.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              consent.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    const QByteArray verifier = exchange.queryItemValue("code_verifier").toLatin1();
    // 43 characters is the PKCE minimum, the length of 32 bytes in unpadded base64url.
    EXPECT_GE(verifier.size(), 43);
    EXPECT_EQ(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              consent.queryItemValue("code_challenge").toLatin1());

    // Placed last so that the checks above do not depend on the emulator.
    REQUIRE_AUTH_EMULATOR();
    CloudFirebaseAuth auth(emulatorOptions(authEmulator().emulators->host(QStringLiteral("auth"))), nullptr, appStoreClock());
    const auto user = runTask(auth.signInWithGoogleIdToken(account.idToken));
    EXPECT_EQ(user.email, QStringLiteral("dee@example.test"));
    EXPECT_EQ(user.providerData.value(0).uid, QStringLiteral("g-42"));
}

TEST_F(DesktopGoogle, FailuresComeBackAsTheirKinds)
{
    {
        SCOPED_TRACE("the user declines");
        auto plugin = signIn(browser.opener({query({{"error", "access_denied"}, {"state", "{state}"}})}));
        EXPECT_EQ(failureOf(*plugin), GoogleSignInErrorCode::canceled);
        // Holds only while this case comes first, since the server's request list is shared with
        // the exchange in the next one.
        EXPECT_TRUE(tokenServer.requests().isEmpty());
    }
    {
        SCOPED_TRACE("Google refuses the code");
        tokenServer.queueReply({400, R"({"error":"invalid_grant"})"});
        auto plugin = signIn(browser.opener({query({{"code", "c"}, {"state", "{state}"}})}));
        EXPECT_EQ(failureOf(*plugin), GoogleSignInErrorCode::failed);
    }
    {
        SCOPED_TRACE("no client id configured");
        // The browser would open here, so `unavailable` can come only from the empty client id.
        auto plugin = signIn(browser.opener({}), QString());
        EXPECT_EQ(failureOf(*plugin), GoogleSignInErrorCode::unavailable);
    }
    {
        SCOPED_TRACE("no browser opens");
        auto plugin = signIn(browser.opener({}, false));
        EXPECT_EQ(failureOf(*plugin), GoogleSignInErrorCode::unavailable);
    }
    {
        SCOPED_TRACE("the browser never comes back");
        auto plugin = signIn(browser.opener({}));
        EXPECT_EQ(failureOf(*plugin, true), GoogleSignInErrorCode::canceled);
    }
}
