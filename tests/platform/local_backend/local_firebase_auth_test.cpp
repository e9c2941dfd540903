// Local authentication: the Google sign-in through the account chooser, the
// signed-in user kept across restarts, the document store acting for that
// user, and ID tokens that the local endpoint server accepts.

#include "controller/app_controllers/app_controllers.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/store/local_document_backend.h"
#include "local_backend_fixture.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/google_sign_in.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/services/services.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::LocalFirebaseAuth;
using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;
using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;
using orvane::platform::GoogleSignInPlatform;
using orvane::platform::PluginRegistry;
using orvane::platform::firebase::FirebaseAuth;
using orvane::platform::firebase::FirebaseAuthException;
using orvane::platform::firebase::FirebaseIdTokenSource;

// Drives sign-in as the application does: signIn() puts an answer in choice, the Google plugin
// asks the chooser callback for it and yields an ID token, and the authentication plugin exchanges
// that token for a user. The tests then compare what the plugins, the account registry, the
// document store and the session file hold about that user. SetUp() must start the backend before
// it registers the two plugins, and choice must be set before each authenticate() call, because
// the callback reads it at that moment.
class LocalAuthTest : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() returns only from that function. Without this check
        // the next line would go on to use a backend that may be null.
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        // The callback stands in for the account chooser window. It captures the fixture, records
        // the accounts it was offered and answers with whatever choice holds, where an empty
        // optional means the chooser was closed.
        backend->registerAuthPlugins(sessionFile(), [this](QObject*, QList<GoogleAccountCandidate> known)
                                                        -> QCoro::Task<std::optional<GoogleAccountChoice>> {
            offered = known;
            co_return choice;
        });
        useBackendEndpoints();
    }

    QString sessionFile() const { return folder.filePath(QStringLiteral("auth_session.json")); }
    std::shared_ptr<FirebaseAuth> auth() const { return PluginRegistry::instance().service<FirebaseAuth>(); }
    std::shared_ptr<GoogleSignInPlatform> google() const
    {
        return PluginRegistry::instance().service<GoogleSignInPlatform>();
    }

    // The Google step, then the authentication step.
    orvane::platform::firebase::AuthUser signIn(const QString& email, const QString& name)
    {
        choice = GoogleAccountChoice{email, name};
        const auto account = runTask(google()->authenticate(nullptr));
        return runTask(auth()->signInWithGoogleIdToken(account.idToken));
    }

    // The clock is declared before its scope, so the scope is destroyed first. Both exist before
    // SetUp() runs, so the backend is started on this clock, and both outlive the base TearDown()
    // that drops the backend.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::optional<GoogleAccountChoice> choice;
    QList<GoogleAccountCandidate> offered;
};

TEST_F(LocalAuthTest, ChoosingAnAccountSignsItInAndTheStoreActsForIt)
{
    EXPECT_FALSE(auth()->currentUser());
    const auto user = signIn(" Ada@Example.com ", "Ada");
    // The address was typed with capitals and a space on either side; the account keeps it trimmed
    // and in lower case.
    EXPECT_EQ(user.email, "ada@example.com");
    EXPECT_EQ(user.displayName, "Ada");
    EXPECT_FALSE(user.emailVerified) << "the chooser proves nothing about the address";
    ASSERT_EQ(user.providerData.size(), 1);
    EXPECT_EQ(user.providerData.first().providerId, "google.com");
    EXPECT_EQ(user.lastSignInTime, clock.nowUtc());
    EXPECT_EQ(auth()->currentUser(), user);
    EXPECT_EQ(backend->documents()->signedInUid(), user.uid);

    // A second choice lists the known account; choosing it again gives the same user.
    EXPECT_EQ(signIn("ada@example.com", "Ada").uid, user.uid);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().email, "ada@example.com");

    runTask(auth()->signOut());
    EXPECT_FALSE(auth()->currentUser());
    EXPECT_EQ(backend->documents()->signedInUid(), QString());
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

TEST_F(LocalAuthTest, TheSignedInUserSurvivesARestartButNotASignOut)
{
    const auto user = signIn("ada@example.com", "Ada");
    QFile file(sessionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains(user.uid.toUtf8()));

    // A new start of this installation (the same accounts and session file).
    LocalFirebaseAuth restarted(backend->accounts(), backend->documents(), sessionFile());
    // A second object on the same session file stands for the restarted application. It has its
    // user straight from the constructor, before any call is awaited.
    ASSERT_TRUE(restarted.currentUser());
    EXPECT_EQ(restarted.currentUser()->uid, user.uid);
    runTask(restarted.reloadCurrentUser());
    EXPECT_EQ(restarted.currentUser()->email, "ada@example.com");

    // Signing out through the restarted object removes the saved session, so the object built next
    // finds nobody. Reloading is then an error with a code of its own, not a silent success.
    runTask(restarted.signOut());
    LocalFirebaseAuth again(backend->accounts(), backend->documents(), sessionFile());
    EXPECT_FALSE(again.currentUser());
    try {
        runTask(again.reloadCurrentUser());
        FAIL() << "reload without a user";
    } catch (const FirebaseAuthException& error) {
        EXPECT_EQ(error.code(), "no-current-user");
    }

    // A session file naming an account that does not exist signs nobody in.
    QFile stale(sessionFile());
    // The sign-out above took the file away, so this creates it again, with well-formed JSON whose
    // uid is in no account.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(R"({"uid":"ghost"})");
    stale.close();
    EXPECT_FALSE(LocalFirebaseAuth(backend->accounts(), backend->documents(), sessionFile()).currentUser());
}

TEST_F(LocalAuthTest, RefusedChoicesAndCredentials)
{
    // With no choice the callback answers an empty optional, which has to surface as canceled; the
    // malformed address further down has to surface as failed, so callers can tell the two apart.
    choice.reset();
    try {
        runTask(google()->authenticate(nullptr));
        FAIL() << "a closed chooser";
    } catch (const GoogleSignInException& error) {
        EXPECT_EQ(error.code(), GoogleSignInErrorCode::canceled);
    }
    choice = GoogleAccountChoice{"not an address", "X"};
    try {
        runTask(google()->authenticate(nullptr));
        FAIL() << "a malformed address";
    } catch (const GoogleSignInException& error) {
        EXPECT_EQ(error.code(), GoogleSignInErrorCode::failed);
    }
    // Neither refusal may leave an account behind, not even for the address that was typed.
    EXPECT_TRUE(backend->accounts()->accounts().isEmpty());

    try {
        runTask(auth()->signInWithGoogleIdToken("forged-token"));
        FAIL() << "a forged token";
    } catch (const FirebaseAuthException& error) {
        EXPECT_EQ(error.code(), "invalid-credential");
        // The error text must not repeat the credential, since such messages may end up in logs.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains("forged-token"));
    }
    EXPECT_FALSE(auth()->currentUser());

    // The account and its token are made directly in the registry, without the chooser. The token
    // is therefore genuine, and revoking it is the only reason left for the sign-in to refuse it.
    const QString uid = backend->accounts()->signIn("eve@example.com", "Eve", {}, "google.com").value().uid;
    const QString revoked = backend->accounts()->issueIdToken(uid).value().token;
    ASSERT_TRUE(backend->accounts()->revokeIdTokens(uid).ok());
    EXPECT_THROW(runTask(auth()->signInWithGoogleIdToken(revoked)), FirebaseAuthException);
}

TEST_F(LocalAuthTest, IdTokensAreAcceptedByTheEndpointsAndRenewed)
{
    const auto tokens = PluginRegistry::instance().service<FirebaseIdTokenSource>();
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->hasCurrentUser());
    // With nobody signed in the answer is an empty string and not an exception.
    EXPECT_EQ(runTask(tokens->idToken(false)), QString());

    const auto user = signIn("ada@example.com", "Ada");
    const QString first = runTask(tokens->idToken(false));
    EXPECT_EQ(backend->accounts()->verify(first).value(), user.uid);
    EXPECT_EQ(runTask(tokens->idToken(false)), first) << "kept while fresh";
    EXPECT_NE(runTask(tokens->idToken(true)), first) << "renewed when forced";

    // An endpoint that needs a signed-in caller runs for this user.
    const auto sent = runTask(appContainer().read(backendServices).sendVerificationEmail("ada@example.com"));
    EXPECT_TRUE(sent.has_value());
    // Exactly one mail in the outbox shows that the endpoint did its work for this caller, beyond
    // merely answering.
    EXPECT_EQ(QDir(backend->outbox()->folder()).entryList({"*.eml"}, QDir::Files).size(), 1);

    // Close to its expiry the token is renewed without being asked.
    const QString before = runTask(tokens->idToken(false));
    // Moves 3600 - 200 = 3400 seconds on, which leaves 200 seconds of an hour. The request below
    // passes false, so only the token's age can make it differ from the one before.
    clock.advance(std::chrono::seconds(3600 - 200));
    const QString renewed = runTask(tokens->idToken(false));
    EXPECT_NE(renewed, before);
    EXPECT_EQ(backend->accounts()->verify(renewed).value(), user.uid);
}

} // namespace
