// Signing in to the Firebase command line: the loopback listener and its
// pages, the token exchange with PKCE and the credential file it writes, and
// the CLI's own sign-in under a pseudo-terminal.

#include "services/firebase/firebase_cli_credential_file.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/firebase_oauth_loopback_helper.h"
#include "services/runtime/firebase_rest_cli_neighbours.h"
#include "services/runtime/oauth_loopback_html_helper.h"

#include "infra/crash/guarded_scope.h"
#include "infra/settings/app_settings.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"
#include "support/recording_http_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

struct Answer {
    int status = 0;
    QString body;
};

// Sends one request and waits by running the event loop. The listener under test lives in the same
// thread, so a blocking wait would keep it from ever answering.
Answer fetch(const QString& method, const QString& url)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    QNetworkReply* reply = network.sendCustomRequest(request, method.toLatin1());
    processEventsWhile([reply] { return !reply->isFinished(); }, 10000);
    // Without an HTTP answer, as after a refused connection, the attribute is empty and the status
    // becomes 0, which matches none of the expected codes.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QString::fromUtf8(reply->readAll())};
    // The status and body have been copied out by now, and the manager that owns the reply still
    // exists.
    delete reply;
    return answer;
}

// Gives the text between the heading tags, or an empty string when a tag is missing, which is what
// the 404 and 405 cases expect. For "<h1>Hi</h1>" start is 0 and end is 6, so mid(4, 2) gives
// "Hi".
QString titleOf(const QString& page)
{
    const qsizetype start = page.indexOf(QStringLiteral("<h1>"));
    const qsizetype end = page.indexOf(QStringLiteral("</h1>"));
    return start < 0 || end < 0 ? QString() : page.mid(start + 4, end - start - 4);
}

// A file that cannot be opened reads as empty text, so a search in it finds nothing and the
// expectation fails.
QString readLoginFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Fixes the app's user as user-1. A finished sign-in is stored in the vault under this id, and the
// exchange test looks it up under the same one.
class FixedUid final : public FirebaseCliNeighbours {
public:
    std::optional<QString> currentOrvaneUid() const override { return QStringLiteral("user-1"); }
    void showProgressChunk(const QString&) override {}
};

// A sign-in can go two ways. With an OAuth client configured and the port free, a loopback
// listener takes the browser's code and the helper exchanges it at the token address; otherwise
// the installed command line signs in by itself in a pseudo-terminal. A test picks the way by
// calling configureOAuth, installCli or both. Home, tools, storage and token server are all local
// to the fixture, while the helpers keep their overrides in static state that TearDown must clear.
class FirebaseSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A login name without an account entry: the home is HOME.
        m_tools.setEnv("HOME", m_home.path().toUtf8());
        m_tools.setEnv("USER", "orvane-test-no-such-user");
        // Port 0 lets the system choose a free port, so the tests do not depend on a fixed one
        // being unused; the redirect address tells which port it became.
        FirebaseOAuthLoopbackHelper::setPortForTesting(0);
        // Only this folder is searched for an installed command line, so one that the machine
        // really has cannot change which way a sign-in goes.
        FirebaseCliHelper::setInstallFoldersForTesting(QStringList{m_installed.path()});
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(m_home.filePath(QStringLiteral("secure.json"))));
        FirebaseCliHelper::setNeighbours(std::make_shared<FixedUid>());
    }
    void TearDown() override
    {
        // The active sign-in is held by the helper, not by the fixture. It is ended first, while
        // the test's port, folders and neighbours are still in force, so that no waiting listener
        // or process reaches into the next test.
        runTask(FirebaseCliHelper::cancelActiveLogin());
        FirebaseOAuthLoopbackHelper::setPortForTesting(std::nullopt);
        FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
        // Only one test sets this, but it is cleared for all, since that test can stop early at a
        // failed assertion.
        FirebaseCliHelper::setExpectCandidatesForTesting(std::nullopt);
        FirebaseCliHelper::setNeighbours(nullptr);
        AppSettings::reload();
    }
    // Not part of SetUp, because having a client id is what makes beginLogin choose the loopback
    // way.
    void configureOAuth()
    {
        AppSettings::instance().set(QStringLiteral("firebaseCliOAuthClientId"), QStringLiteral("client-1"));
        AppSettings::instance().set(QStringLiteral("firebaseCliOAuthClientSecret"), QStringLiteral("secret-1"));
        // The exchange goes to the recording server, so each test queues the answers it wants and
        // can read afterwards what was sent.
        AppSettings::instance().set(QStringLiteral("googleOAuthTokenUrl"), m_tokens.url(QStringLiteral("/token")));
    }
    QString installCli()
    {
        const QString path = m_installed.filePath(QStringLiteral("firebase"));
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), path);
        // Adds the owner's execute right to whatever rights the copy has, since a program without
        // it cannot be started.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_installed;
    FakeToolBin m_tools;
    RecordingHttpServer m_tokens;
};

TEST_F(FirebaseSignIn, TheLoopbackListenerAnswersEachRequestAndTakesOnlyTheFirstCompletionWithTheRightState)
{
    // A request has to carry this state back; it ties the answer to the sign-in that asked for it.
    auto capture = FirebaseOAuthLoopbackHelper::start(QStringLiteral("s1"));
    const QString base = capture->redirectUri();
    EXPECT_TRUE(base.startsWith(QStringLiteral("http://127.0.0.1:")));
    // Only the IPv4 loopback address listens.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHostIPv6, capture->port());
    EXPECT_FALSE(other.waitForConnected(1000));

    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* title;
    };
    // The order matters, since the last case completes the capture. The POST carries a correct
    // code and state and is still refused: had it been taken, waitForCode below would answer "c"
    // instead of nothing.
    for (const Case& c : {Case{"POST", "/?code=c&state=s1", 405, ""}, Case{"GET", "/favicon.ico", 404, ""},
                          Case{"GET", "/?code=c&state=other", 200, "Sign-in failed"}}) {
        const Answer answer = fetch(QString::fromLatin1(c.method), base + QString::fromLatin1(c.path));
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(titleOf(answer.body), QString::fromLatin1(c.title)) << c.path;
    }
    // The wrong state completed the capture with nothing; a right one later changes nothing.
    EXPECT_TRUE(capture->isCompleted());
    // The page is chosen from the request itself, so this late visitor is told it worked although
    // the capture keeps its first result. It also shows that a path other than the root is
    // accepted.
    EXPECT_EQ(titleOf(fetch(QStringLiteral("GET"), base + QStringLiteral("/cb?code=late&state=s1")).body),
              QStringLiteral("Signed in to Firebase"));
    EXPECT_EQ(runTask(capture->waitForCode()), std::nullopt);

    auto second = FirebaseOAuthLoopbackHelper::start(QStringLiteral("s2"));
    // The state is right but there is an error in place of a code. The page calls it cancelled,
    // not failed, and the waiting side gets no code.
    const Answer cancelled = fetch(QStringLiteral("GET"), second->redirectUri() + QStringLiteral("/?error=access_denied&state=s2"));
    EXPECT_EQ(titleOf(cancelled.body), QStringLiteral("Sign-in cancelled"));
    EXPECT_TRUE(cancelled.body.contains(QStringLiteral("You can close this tab and return to Orvane Rezidez.")));
    EXPECT_EQ(runTask(second->waitForCode()), std::nullopt);

    auto third = FirebaseOAuthLoopbackHelper::start(QStringLiteral("s3"));
    // The code arrives percent-encoded with a space at each end. It is decoded to " abc " and then
    // trimmed to "abc".
    fetch(QStringLiteral("GET"), third->redirectUri() + QStringLiteral("/?code=%20abc%20&state=s3"));
    EXPECT_EQ(runTask(third->waitForCode()), QStringLiteral("abc"));
    // Nothing arrives: the limit answers none; a close answers at once and stops listening.
    auto fourth = FirebaseOAuthLoopbackHelper::start(QStringLiteral("s4"));
    EXPECT_EQ(runTask(fourth->waitForCode(std::chrono::milliseconds(50))), std::nullopt);
    fourth->close();
    EXPECT_FALSE(fourth->isListening());

    // The ampersand has to be replaced before the other characters. Done last, it would turn an
    // "&lt;" already written into "&amp;lt;".
    EXPECT_EQ(OAuthLoopbackHtmlHelper::escapeHtml(QStringLiteral("<a href=\"x\">&</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    EXPECT_FALSE(OAuthLoopbackHtmlHelper::page(QStringLiteral("m"), QStringLiteral("t")).contains(QStringLiteral("<script")));
}

TEST_F(FirebaseSignIn, TheBrowsersCodeIsExchangedWithThePkceVerifierAndMergedIntoTheCredentialFile)
{
    configureOAuth();
    // A file with a pinned project, a usage choice, a session, an older refresh token.
    FirebaseCliCredentialFile::write({{"activeProjects", {{"/work/app", "demo-1"}}},
                                      {"usage", true},
                                      {"session", {{"x", 1}}},
                                      {"tokens", {{"refresh_token", "kept-refresh"}}}});
    // An ID token is three parts joined by dots, and the middle one is JSON in URL-safe base64
    // without padding. Only that part has to be real here, so the header and signature are mere
    // placeholders.
    const QByteArray payload = QByteArray(R"({"email":"ada@example.com","sub":"1"})").toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The reply leaves out two things on purpose: a refresh token, so the one in the file must be
    // kept, and a lifetime, so the default of an hour must be used.
    m_tokens.queueReply({200, R"({"access_token":"at","id_token":"h.)" + payload + R"(.sig","token_type":"Bearer"})"});

    auto session = runTask(FirebaseCliHelper::beginLogin(true));
    ASSERT_TRUE(session->waitsForBrowser());
    const QUrlQuery asked(QUrl(session->authUrl));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-1"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
    // The redirect address is itself percent-encoded inside the query, so it has to be fully
    // decoded before it can equal the plain one in the session.
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), session->redirectUri);
    // The secret belongs in the token request alone, where it is checked further down; the address
    // is handed to the browser.
    EXPECT_FALSE(session->authUrl.contains(QStringLiteral("secret-1")));
    // The test plays the browser, so it takes the state from the address, as the real sign-in page
    // would, and sends it back with the code.
    const QString state = asked.queryItemValue(QStringLiteral("state"));
    EXPECT_EQ(state.size(), 32);

    bool done = false;
    bool answer = false;
    auto completing = [&]() -> QCoro::Task<void> {
        // The code passed in is empty, because this kind of session gets it from the listener.
        auto running = FirebaseCliHelper::completeLogin(QString(), session);
        answer = co_await running;
        done = true;
    };
    GuardedScope::start(completing());
    fetch(QStringLiteral("GET"), session->redirectUri + QStringLiteral("/?code=the-code&state=") + state);
    // The browser has its page before the sign-in is over: the token exchange and the writing of
    // the file still follow, so the event loop has to keep running.
    ASSERT_TRUE(processEventsUntil(done));
    EXPECT_TRUE(answer);
    EXPECT_EQ(FirebaseCliHelper::activeLogin(), nullptr);

    ASSERT_EQ(m_tokens.requests().size(), 1);
    const QUrlQuery form(QString::fromUtf8(m_tokens.requests().first().body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code")), QStringLiteral("the-code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_secret")), QStringLiteral("secret-1"));
    // The verifier itself is not in the browser's address, only its challenge. Computing the
    // challenge again from the verifier in the form proves that both requests belong to the same
    // pair.
    EXPECT_EQ(FirebaseCliHelper::pkceChallenge(form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded)),
              asked.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded));

    // The new sign-in is merged into the old file: the pinned project, the usage choice and the
    // refresh token stay, the session goes, and gemini is added as false.
    const json file = *FirebaseCliCredentialFile::read();
    EXPECT_EQ(file["activeProjects"]["/work/app"], "demo-1");
    EXPECT_EQ(file["usage"], true);
    EXPECT_EQ(file["gemini"], false);
    EXPECT_FALSE(file.contains("session"));
    EXPECT_EQ(file["tokens"]["refresh_token"], "kept-refresh");
    EXPECT_EQ(file["user"]["email"], "ada@example.com");
    // The expiry is an absolute time in milliseconds. An hour is 3600000, and the minute of
    // tolerance covers the time the test itself has taken since.
    const qint64 expiry = file["tokens"]["expiry_date"].get<qint64>();
    EXPECT_NEAR(static_cast<double>(expiry - QDateTime::currentMSecsSinceEpoch()), 3600000.0, 60000.0);
    // The sign-in is in the vault too.
    EXPECT_EQ(runTask(IntegrationIdentityVaultHelper::activeIdentity(QStringLiteral("user-1")))->accountLabel,
              QStringLiteral("ada@example.com"));

    // Without a refresh token anywhere the exchange fails and the file stays.
    FirebaseCliCredentialFile::write({{"usage", false}});
    m_tokens.queueReply({200, R"({"access_token":"at2"})"});
    // The remote way is handed the code, redirect address and verifier by its caller, so no
    // listener takes part and nothing needs to be reachable at port 1.
    EXPECT_FALSE(runTask(FirebaseCliHelper::completeRemoteLogin(QStringLiteral("c2"), QStringLiteral("http://127.0.0.1:1"),
                                                                QStringLiteral("v"))));
    // The whole file is compared, so the access token "at2" has not been stored halfway either.
    EXPECT_EQ(*FirebaseCliCredentialFile::read(), (json{{"usage", false}}));
    m_tokens.queueReply({400, R"({"error":"invalid_grant"})"});
    EXPECT_FALSE(runTask(FirebaseCliHelper::completeRemoteLogin(QStringLiteral("c3"), QStringLiteral("http://127.0.0.1:1"),
                                                                QStringLiteral("v"))));
    // An unreadable token gives a user with an empty email rather than an exception, so a sign-in
    // does not fail on it.
    EXPECT_EQ(FirebaseCliHelper::userFromIdToken(QStringLiteral("not-a-token")), (json{{"email", ""}}));
}

TEST_F(FirebaseSignIn, CancellingEndsAWaitingSignInAtOnceAndANewSignInEndsTheOldOne)
{
    configureOAuth();
    auto first = runTask(FirebaseCliHelper::beginLogin(false));
    auto second = runTask(FirebaseCliHelper::beginLogin(false));
    // There is one active sign-in at a time. Beginning the second marks the first as finished and
    // closes its listener, which frees the port for the new one.
    EXPECT_TRUE(first->finished);
    EXPECT_FALSE(first->capture->isListening());
    bool done = false;
    // Starts as true, so the false expected below can only come from completeLogin.
    bool answer = true;
    auto completing = [&]() -> QCoro::Task<void> {
        auto running = FirebaseCliHelper::completeLogin(QString(), second);
        answer = co_await running;
        done = true;
    };
    // The wait for the browser is begun before the cancel, so this tests that a cancel wakes
    // someone already waiting and does not merely refuse a later call.
    GuardedScope::start(completing());
    runTask(FirebaseCliHelper::cancelActiveLogin());
    ASSERT_TRUE(processEventsUntil(done));
    EXPECT_FALSE(answer);
    // No code arrived, so nothing may have been sent to the token address.
    EXPECT_TRUE(m_tokens.requests().isEmpty());
}

TEST_F(FirebaseSignIn, WithoutAnOAuthClientTheClisOwnSignInRunsInAPseudoTerminalAndTakesThePastedCode)
{
    installCli();
    const QString log = m_installed.filePath(QStringLiteral("cli.log"));
    m_tools.setEnv("FAKE_FIREBASE_LOG", log.toUtf8());
    // The code the fake command line is to be given; the log shows below whether it got it.
    m_tools.setEnv("FAKE_FIREBASE_CODE", "4/typed");
    auto session = runTask(FirebaseCliHelper::beginLogin(false));
    // No listener runs in this case. The address was read from the command line's output, and the
    // code has to come from the user.
    EXPECT_FALSE(session->waitsForBrowser());
    EXPECT_EQ(session->authUrl, QStringLiteral("https://auth.firebase.tools/login?code_challenge=abc&session=s1"));
    // The pasted code has a space at each end, as copied text often does, and the log must show it
    // without them.
    EXPECT_TRUE(runTask(FirebaseCliHelper::completeLogin(QStringLiteral(" 4/typed "), session)));
    EXPECT_TRUE(readLoginFile(log).contains(QStringLiteral("login --no-localhost")));
    EXPECT_TRUE(readLoginFile(log).contains(QStringLiteral("code 4/typed")));

    m_tools.setEnv("FAKE_FIREBASE_ALREADY", "1");
    try {
        runTask(FirebaseCliHelper::beginLogin(false));
        // Reached only when beginLogin did not throw, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "an account already signed in began a sign-in";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), FirebaseCliHelper::alreadySignedInText);
    }

    // A single quote cannot be escaped inside single quotes in a shell, so the string is closed,
    // an escaped quote is added and a new string is opened: it's becomes 'it'\''s'.
    EXPECT_EQ(FirebaseCliHelper::shellQuoted({QStringLiteral("/a b/firebase"), QStringLiteral("it's")}),
              QStringLiteral("'/a b/firebase' 'it'\\''s'"));
    // Terminal output wraps the address in colour codes and punctuation. The bracket and comma
    // after x=1 are cut off, and so is the escape sequence that follows them.
    EXPECT_EQ(FirebaseCliHelper::extractAuthUrl(QStringLiteral("\x1b[1mgo to https://accounts.google.com/o/oauth2/auth?x=1),\x1b[0m")),
              QStringLiteral("https://accounts.google.com/o/oauth2/auth?x=1"));
}

TEST_F(FirebaseSignIn, TheClisOwnSignInRunsUnderExpectOrScriptAndGivesUpAfterFortyFiveSilentSeconds)
{
    installCli();
    m_tools.setEnv("FAKE_FIREBASE_CODE", "4/typed");
    // expect is one of the build's packages (scripts/install-deps); util-linux script is the fallback.
    for (const QStringList& expect : {QStringList{QStringLiteral("/usr/bin/expect")}, QStringList{}}) {
        SCOPED_TRACE(expect.isEmpty() ? "script" : "expect");
        // Without this check a machine that lacks expect would not show plainly why the first
        // round failed.
        ASSERT_TRUE(expect.isEmpty() || QFileInfo(expect.first()).isFile()) << "expect is not installed";
        FirebaseCliHelper::setExpectCandidatesForTesting(expect);
        // The first round leaves the command line silent, so the second one has to undo that
        // before its own successful sign-in.
        qunsetenv("FAKE_FIREBASE_LOGIN_SILENT");
        auto session = runTask(FirebaseCliHelper::beginLogin(false));
        EXPECT_EQ(session->authUrl, QStringLiteral("https://auth.firebase.tools/login?code_challenge=abc&session=s1"));
        EXPECT_TRUE(runTask(FirebaseCliHelper::completeLogin(QStringLiteral("4/typed"), session)));

        // A CLI that never shows an address is given 45 s on the application clock, then ended.
        m_tools.setEnv("FAKE_FIREBASE_LOGIN_SILENT", "60");
        // Put in place only after the successful sign-in, which runs on real time with a real
        // process, and taken away again at the end of each round.
        FakeClock clock;
        FakeClockScope installed(clock);
        const qint64 started = clock.monotonicMs();
        bool done = false;
        QString failure;
        auto beginning = [&]() -> QCoro::Task<void> {
            try {
                auto running = FirebaseCliHelper::beginLogin(false);
                co_await running;
            } catch (const std::exception& error) {
                // The text is kept for a check outside the coroutine, and done is set in either
                // case, so a missing failure shows up as an empty text and not as an endless wait.
                failure = QString::fromUtf8(error.what());
            }
            done = true;
        };
        GuardedScope::start(beginning());
        // Moves the fake clock on while events are handled, so the 45 seconds do not have to pass
        // in real time.
        ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
        EXPECT_EQ(failure, FirebaseCliHelper::signInTooLongText);
        // The end must come no sooner than 45 s and less than two seconds after it.
        EXPECT_GE(clock.monotonicMs() - started, 45000);
        EXPECT_LT(clock.monotonicMs() - started, 47000);
    }
}

TEST_F(FirebaseSignIn, ABusyLoopbackPortIsLeftToItsOwnerAndTheClisOwnSignInRuns)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    // The listener is told to use a port that is already taken, so it cannot start.
    FirebaseOAuthLoopbackHelper::setPortForTesting(other.serverPort());
    // The client is configured as well, so the busy port is the only reason left for not taking
    // the loopback way.
    configureOAuth();
    installCli();
    auto session = runTask(FirebaseCliHelper::beginLogin(false));
    EXPECT_FALSE(session->waitsForBrowser());
    EXPECT_TRUE(session->authUrl.startsWith(QStringLiteral("https://auth.firebase.tools/login")));
    // The other program's listener must be left running; the sign-in gives way instead of taking
    // the port over.
    EXPECT_TRUE(other.isListening());
}

TEST_F(FirebaseSignIn, TheStateReadsTheAccountListAndTheProjectsAnswer)
{
    struct Case {
        const char* stdoutText;
        const char* stderrText;
        FirebaseCliAuthState state;
    };
    // The exit code is 0 in every case, so the text alone decides. An empty project list still
    // proves a valid sign-in, an error status or the message on stderr asks for a new one, and an
    // answer that cannot be read counts as not signed in.
    for (const Case& c : {Case{R"({"status":"success","result":[]})", "", FirebaseCliAuthState::authenticated},
                          Case{R"({"status":"error"})", "", FirebaseCliAuthState::needsReauth},
                          Case{"", "Error: Authentication Error: Your credentials are no longer valid.", FirebaseCliAuthState::needsReauth},
                          Case{"not json", "", FirebaseCliAuthState::notLoggedIn}}) {
        EXPECT_EQ(FirebaseCliHelper::authStateFromProjectsListResult(
                      {0, QString::fromUtf8(c.stdoutText), QString::fromUtf8(c.stderrText)}),
                  c.state)
            << c.stdoutText << c.stderrText;
    }
    // An account in the list with a projects answer that says nothing: authenticated.
    installCli();
    // The marker has to name a current version, or the command line does not count as ready and is
    // not asked for its accounts.
    FirebaseCliHelper::writeMarker(QStringLiteral("15.37.0"), true);
    m_tools.setEnv("FAKE_FIREBASE_ACCOUNT", "ada@example.com");
    m_tools.setEnv("FAKE_FIREBASE_STDOUT", "not json");
    EXPECT_EQ(runTask(FirebaseCliHelper::authState()), FirebaseCliAuthState::authenticated);
    // The projects answer stays just as unreadable as before; only the account is gone, and that
    // alone turns the result to not logged in.
    qunsetenv("FAKE_FIREBASE_ACCOUNT");
    EXPECT_EQ(runTask(FirebaseCliHelper::authState()), FirebaseCliAuthState::notLoggedIn);

    // A pin stores the folder's absolute path; logging out clears the sign-in and keeps the rest.
    FirebaseCliCredentialFile::write({{"tokens", {{"refresh_token", "r"}}}, {"user", {{"email", "a"}}}, {"loginScopes", {"email"}}});
    // The project name is trimmed, and the relative folder is resolved against the current
    // directory, so the pin still means the same folder when the program later runs from
    // elsewhere.
    FirebaseCliHelper::pinActiveProjectForDirectory(QStringLiteral(" demo "), QStringLiteral("relative/app"));
    runTask(FirebaseCliHelper::logout());
    const json file = *FirebaseCliCredentialFile::read();
    // Comparing the whole file shows that the tokens, the user and the login scopes are all gone
    // and that only the pin is left.
    EXPECT_EQ(file, (json{{"activeProjects", {{QDir::current().absoluteFilePath(QStringLiteral("relative/app")).toStdString(), "demo"}}}}));
}

TEST_F(FirebaseSignIn, AStoredSignInNearItsExpiryIsRefreshedThroughTheRestSideIntoTheCredentialFile)
{
    configureOAuth();
    // This joins the two sides: the stored sign-in is refreshed by the REST helper, which reaches
    // the credential file through these neighbours.
    FirebaseRestHelper::setNeighbours(std::make_shared<FirebaseRestCliNeighbours>());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    struct Case {
        int status;
        const char* answer;
        FirebaseCliAuthState state;
        const char* storedToken;
    };
    // A refused refresh asks for a new sign-in but leaves the old access token in the file, so
    // nothing is lost by the attempt.
    for (const Case& c : {Case{200, R"({"access_token":"fresh","expires_in":1800})", FirebaseCliAuthState::authenticated, "fresh"},
                          Case{400, R"({"error":"invalid_grant"})", FirebaseCliAuthState::needsReauth, "old"}}) {
        // The token is still valid for 30 seconds, yet that is close enough to its expiry to be
        // refreshed before use.
        FirebaseCliCredentialFile::write({{"user", {{"email", "ada@example.com"}}},
                                          {"tokens", {{"access_token", "old"}, {"expiry_date", now + 30000}, {"refresh_token", "r-1"}}},
                                          {"activeProjects", {{"/p", "demo"}}}});
        m_tokens.queueReply({c.status, QByteArray(c.answer)});
        // No command line is ready, so the stored sign-in decides.
        EXPECT_EQ(runTask(FirebaseCliHelper::authState()), c.state) << c.answer;
        // The requests of both cases add up on the one server, so the last one belongs to this
        // case.
        EXPECT_TRUE(m_tokens.requests().last().body.contains("refresh_token=r-1"));
        const json file = *FirebaseCliCredentialFile::read();
        EXPECT_EQ(file["tokens"]["access_token"], c.storedToken);
        EXPECT_EQ(file["tokens"]["refresh_token"], "r-1");
        EXPECT_EQ(file["activeProjects"]["/p"], "demo");
    }

    // Google Cloud's token and account come from its own command line.
    m_tools.add(QStringLiteral("gcloud"));
    FirebaseRestCliNeighbours neighbours;
    // The fake gcloud prints the arguments it was given, so the expected text is the command that
    // was run and not a real token.
    EXPECT_EQ(runTask(neighbours.gcloudAccessToken()), QStringLiteral("auth print-access-token"));
    EXPECT_EQ(runTask(neighbours.gcloudAccount()), QStringLiteral("config get-value account"));
    // Cleared here because TearDown resets only the neighbours of the command line helper, not
    // those of the REST helper.
    FirebaseRestHelper::setNeighbours(nullptr);
}

TEST_F(FirebaseSignIn, PreparingWithAnInstalledCliKeepsWhatTheMarkerSaysOfFlutterFire)
{
    installCli();
    // Both values are tried, because a rewrite that always stored the same one would pass with
    // just one of them.
    for (const bool flutterfire : {true, false}) {
        // An old version in the marker is not ready, so the installed CLI is probed and the marker rewritten.
        FirebaseCliHelper::writeMarker(QStringLiteral("1.0.0"), flutterfire);
        EXPECT_TRUE(runTask(FirebaseCliHelper::prepareLoginTooling()));
        EXPECT_EQ(FirebaseCliHelper::markerSaysFlutterfire(), flutterfire);
        // The version comes from asking the installed program, not from the old marker, which said
        // 1.0.0.
        EXPECT_TRUE(readLoginFile(FirebaseCliHelper::markerPath()).contains(QStringLiteral("15.37.0")))
            << readLoginFile(FirebaseCliHelper::markerPath()).toStdString();
    }
}

} // namespace
