/*
 * Tests the Auth client over a session's life against the Auth emulator, and its reading of errors
 * against small local servers that answer wrongly, partly or without end. A session lies in two
 * places in the fixture's folder: the secure storage holds the refresh token, and a session file
 * names the user. Building another client over the same two places acts as a restart of the
 * program or as a second instance. Expiry is tested by moving a fake clock that the clients read.
 */
#include "auth_emulator.h"

#include "firebase_rest/cloud_firebase_auth.h"

#include "infra/clock/app_store_clock.h"
#include "secure_storage/file_secure_storage.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/loopback_fixture_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using orvane::platform::firebase::AuthUser;
using orvane::platform::firebase::FirebaseAuthException;
using orvane::platform::firebase::rest::CloudFirebaseAuth;
using orvane::secure_storage::FileSecureStorage;
using namespace rest_test;

namespace {

// Turns a thrown auth error into its code so that it can be compared in one line. A call that
// throws nothing gives (none), which equals no expected code, and an exception of another type
// passes through and fails the test.
QString codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FirebaseAuthException& error) {
        return error.code();
    }
    return QStringLiteral("(none)");
}

// The emulator is shared by the tests, so each account needs a subject of its own. The process id
// and a counter give google-4711-1, then google-4711-2.
QString uniqueSub()
{
    static int next = 0;
    return QStringLiteral("google-%1-%2").arg(QCoreApplication::applicationPid()).arg(++next);
}

// Registered while statics are initialised; GoogleTest owns the object and runs its TearDown after
// the last test.
[[maybe_unused]] ::testing::Environment* const stopEmulators =
    ::testing::AddGlobalTestEnvironment(new EmulatorsStopAtTheEnd());

} // namespace

class CloudAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The macro returns from SetUp when the emulator cannot run. auth is null then, but
        // GoogleTest does not run the body of a skipped test.
        REQUIRE_AUTH_EMULATOR();
        secrets = std::make_shared<FileSecureStorage>(folder.filePath(QStringLiteral("secure.json")));
        auth = makeAuth();
    }

    // Builds a client over the same secure storage and session file each time. What one client
    // leaves there is what the next one finds.
    std::unique_ptr<CloudFirebaseAuth> makeAuth()
    {
        return std::make_unique<CloudFirebaseAuth>(emulatorOptions(authEmulator().emulators->host(QStringLiteral("auth"))),
                                                   secrets, appStoreClock(), sessionFile());
    }

    QString sessionFile() const { return folder.filePath(QStringLiteral("cloud_session.json")); }

    // Gives an empty text when there is no session file, the same as for an empty one.
    QByteArray sessionText() const
    {
        QFile file(sessionFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // First among the members and so destroyed last: the files stay in place while the clients and
    // the secure storage are still alive.
    QTemporaryDir folder;
    FakeClock clock;
    // Follows the clock it refers to and comes before the client, so the fake time is in force for
    // the client's whole life.
    FakeClockScope clockScope{clock};
    std::shared_ptr<FileSecureStorage> secrets;
    std::unique_ptr<CloudFirebaseAuth> auth;
};

// Sign-in through signInWithIdp gives the Google user; the refresh token is
// kept in the secure storage only, the session file names the user without a
// token, and a new start knows the user at once and gets tokens again.
TEST_F(CloudAuth, GoogleSignInKeepsTheSessionInTheSecureStorageAcrossRestarts)
{
    const QString sub = uniqueSub();
    // Capturing starts before the sign-in, because the lines checked below must include what the
    // sign-in itself prints.
    ConsoleCapture console;
    const AuthUser user = runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "Ann Lee")));
    EXPECT_FALSE(user.uid.isEmpty());
    EXPECT_EQ(user.email, sub + "@example.test");
    EXPECT_EQ(user.displayName, QStringLiteral("Ann Lee"));
    ASSERT_EQ(user.providerData.size(), 1);
    EXPECT_EQ(user.providerData[0].providerId, QStringLiteral("google.com"));
    // The provider's entry carries Google's subject, while user.uid is the id of the Firebase
    // account.
    EXPECT_EQ(user.providerData[0].uid, sub);
    EXPECT_TRUE(user.creationTime.has_value());
    EXPECT_TRUE(auth->hasCurrentUser());
    EXPECT_EQ(auth->currentUser(), user);

    const QString token = runTask(auth->idToken(false));
    ASSERT_FALSE(token.isEmpty());
    // The key contains the project id, so the tokens of two projects can lie in one secure
    // storage.
    const std::optional<QString> kept = runTask(secrets->read(CloudFirebaseAuth::refreshTokenKey(FirebaseEmulators::projectId)));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->isEmpty());
    // The mask leaves the read bits of group and others, and zero means that neither may read the
    // file with the token.
    EXPECT_EQ(QFile(secrets->filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains(token));
        EXPECT_FALSE(line.contains(*kept));
    }

    const QByteArray session = sessionText();
    EXPECT_TRUE(session.contains(user.uid.toUtf8()));
    EXPECT_FALSE(session.contains(token.toUtf8()));
    EXPECT_FALSE(session.contains(kept->toUtf8()));
    EXPECT_EQ(QFile(sessionFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // The user is expected before restoreSession is called, so it must come from the session file
    // when the client is built.
    auto restarted = makeAuth();
    ASSERT_TRUE(restarted->currentUser().has_value());
    EXPECT_EQ(restarted->currentUser()->uid, user.uid);
    EXPECT_EQ(restarted->currentUser()->email, user.email);
    // The session file holds no token, so this client has to get its first ID token with the
    // refresh token from the secure storage.
    EXPECT_FALSE(runTask(restarted->idToken(false)).isEmpty());
    runTask(restarted->restoreSession());
    EXPECT_EQ(restarted->currentUser()->uid, user.uid);

    // Signing out through the second client must clear both places, the kept token and the session
    // file; otherwise the next start would find the user again.
    runTask(restarted->signOut());
    EXPECT_FALSE(restarted->hasCurrentUser());
    // With nobody signed in, asking for a token gives an empty text and throws nothing.
    EXPECT_TRUE(runTask(restarted->idToken(false)).isEmpty());
    EXPECT_FALSE(runTask(secrets->read(CloudFirebaseAuth::refreshTokenKey(FirebaseEmulators::projectId))).has_value());
    EXPECT_FALSE(QFile::exists(sessionFile()));
    runTask(restarted->signOut()); // nobody signed in: nothing happens
    EXPECT_FALSE(makeAuth()->hasCurrentUser());
}

// The ID token is refreshed through the secure-token API once it is within
// the margin of its expiry (or when asked), and not before.
TEST_F(CloudAuth, IdTokenIsRefreshedBeforeItExpires)
{
    const QString sub = uniqueSub();
    runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "Bo")));
    const QDateTime firstExpiry = auth->idTokenExpiresAt();
    ASSERT_TRUE(firstExpiry.isValid());
    const QString first = runTask(auth->idToken(false));

    // Ten minutes on, the token is still outside the refresh margin, so the same text and the same
    // expiry must come back.
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(runTask(auth->idToken(false)), first);
    EXPECT_EQ(auth->idTokenExpiresAt(), firstExpiry);

    // Moves the clock by the time left, less the margin, plus one second. With 3000 s left and a
    // margin of m, that is 3001 - m, and the token then has m - 1 seconds to live, just inside the
    // margin.
    clock.advance(std::chrono::seconds(firstExpiry.toSecsSinceEpoch() - clock.nowUtc().toSecsSinceEpoch() -
                                       CloudFirebaseAuth::tokenRefreshMarginSeconds + 1));
    const QString refreshed = runTask(auth->idToken(false));
    EXPECT_FALSE(refreshed.isEmpty());
    // The later expiry is what proves the refresh; a token text that is not empty could still be
    // the old one.
    EXPECT_GT(auth->idTokenExpiresAt(), firstExpiry);

    const QDateTime secondExpiry = auth->idTokenExpiresAt();
    // With the clock standing still, a new token could expire at the same second as the one
    // before, and the comparison below would fail in spite of a refresh.
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(runTask(auth->idToken(true)).isEmpty());
    EXPECT_GT(auth->idTokenExpiresAt(), secondExpiry);
}

TEST_F(CloudAuth, ProfileChangesReloadsAndAccountDeletion)
{
    const QString sub = uniqueSub();
    runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "Cy")));
    runTask(auth->updateDisplayName(QStringLiteral("Cy Renamed")));
    EXPECT_EQ(auth->currentUser()->displayName, QStringLiteral("Cy Renamed"));
    // A second instance over the same session. It learns of the new name, and later of the
    // deletion, by asking the server.
    auto other = makeAuth();
    runTask(other->restoreSession());
    runTask(other->reloadCurrentUser());
    EXPECT_EQ(other->currentUser()->displayName, QStringLiteral("Cy Renamed"));

    runTask(auth->deleteCurrentUser());
    EXPECT_FALSE(auth->hasCurrentUser());
    // The other instance still holds a token of the deleted account: reloading
    // finds it gone and signs out.
    EXPECT_EQ(codeOf([&] { runTask(other->reloadCurrentUser()); }), QStringLiteral("user-not-found"));
    EXPECT_FALSE(other->hasCurrentUser());
}

// Refusals come back as the interface's codes, with the user's texts: the
// server's own text (which echoes the credential) stays out.
TEST_F(CloudAuth, RefusalsMapToCodesWithoutTheCredential)
{
    // A text that is easy to recognise, so that any trace of the credential in the message or in
    // what() is found.
    const QString malformed = QStringLiteral("not-a-token-secret-xyz");
    try {
        runTask(auth->signInWithGoogleIdToken(malformed));
        // Without this line a sign-in that throws nothing would slip past the checks in the catch
        // block.
        FAIL() << "a malformed credential was accepted";
    } catch (const FirebaseAuthException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("invalid-credential"));
        EXPECT_FALSE(error.message().contains(malformed));
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(malformed));
    }
    EXPECT_FALSE(auth->hasCurrentUser());

    // The refused sign-in above left nobody signed in, and the first three rows depend on that.
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* code;
    };
    const Row rows[] = {
        {"reload signed out", [&] { runTask(auth->reloadCurrentUser()); }, "no-current-user"},
        {"rename signed out", [&] { runTask(auth->updateDisplayName("X")); }, "no-current-user"},
        {"delete signed out", [&] { runTask(auth->deleteCurrentUser()); }, "no-current-user"},
        {"empty credential", [&] { runTask(auth->signInWithGoogleIdToken(QString())); }, "invalid-credential"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(codeOf(row.call), QString::fromLatin1(row.code));
    }

    // Nothing listens: the network failure is its own code.
    auto options = emulatorOptions(QStringLiteral("127.0.0.1:1"));
    CloudFirebaseAuth unreachable(options, secrets, appStoreClock());
    EXPECT_EQ(codeOf([&] { runTask(unreachable.signInWithGoogleIdToken(fakeGoogleIdToken("s", "s@x.test", "S"))); }),
              QStringLiteral("network-request-failed"));
}

// A kept refresh token that the server refuses is forgotten; the session
// ends signed out rather than half signed in.
TEST_F(CloudAuth, ARefusedKeptSessionIsForgotten)
{
    const QString sub = uniqueSub();
    runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "Di")));
    // Replaces the kept token and leaves the session file alone. The next client therefore starts
    // with a user and finds out about the refusal when it presents the token.
    runTask(secrets->write(CloudFirebaseAuth::refreshTokenKey(FirebaseEmulators::projectId), QStringLiteral("stale")));
    auto restarted = makeAuth();
    EXPECT_TRUE(restarted->hasCurrentUser());
    // The refusal does not come out of restoreSession as an exception. It ends signed out, with
    // the token and the session file both removed.
    runTask(restarted->restoreSession());
    EXPECT_FALSE(restarted->hasCurrentUser());
    EXPECT_FALSE(runTask(secrets->read(CloudFirebaseAuth::refreshTokenKey(FirebaseEmulators::projectId))).has_value());
    EXPECT_FALSE(QFile::exists(sessionFile()));

    // A session file without a kept refresh token: the first token asked for
    // ends the session instead of handing out nothing as if signed in.
    runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "Di")));
    // The opposite half is taken away now: the file still names the user, but there is no token to
    // renew the session with.
    runTask(secrets->remove(CloudFirebaseAuth::refreshTokenKey(FirebaseEmulators::projectId)));
    auto withoutSecret = makeAuth();
    EXPECT_TRUE(withoutSecret->hasCurrentUser());
    // Here the caller does get an error, unlike in the signed-out case, where an empty token is
    // returned. The client signs itself out along with it.
    EXPECT_EQ(codeOf([&] { runTask(withoutSecret->idToken(false)); }), QStringLiteral("user-token-expired"));
    EXPECT_FALSE(withoutSecret->hasCurrentUser());

    // A damaged session file names nobody and is no failure.
    QFile damaged(sessionFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();
    EXPECT_FALSE(makeAuth()->hasCurrentUser());
}

// What a busy network or a gateway hands back is no refusal of the request:
// an answer that breaks off, or that is not the service's JSON, reads as a
// network failure; the service's own refusals keep their codes.
TEST(CloudAuthErrors, BrokenOrForeignAnswersReadAsNetworkFailures)
{
    // The service puts its code before the colon and free text after it, and the client has to map
    // the first part alone.
    const QByteArray refusal = R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE : Unable to parse id_token"}})";
    const QByteArray signedIn = R"({"idToken":"id-1","refreshToken":"refresh-1","expiresIn":"3600","localId":"u1"})";
    struct Row {
        const char* name;
        LoopbackFixtureServer::Route route;
        const char* code;
    };
    // The status does not decide by itself. A 400 counts as a refusal when its JSON is whole and
    // as a network failure when it breaks off after 12 bytes; in the service's own form, a 503 is
    // still a network failure while an unknown 500 is an internal error.
    const Row rows[] = {
        {"the service refuses", {.status = 400, .body = refusal}, "invalid-credential"},
        {"the refusal breaks off", {.status = 400, .body = refusal, .cutAfter = 12}, "network-request-failed"},
        {"the sign-in breaks off", {.status = 200, .body = signedIn, .cutAfter = 20}, "network-request-failed"},
        {"a gateway's page", {.status = 502, .body = "<html><h1>502 Bad Gateway</h1></html>"}, "network-request-failed"},
        {"busy, without a body", {.status = 503}, "network-request-failed"},
        {"busy, in the service's form", {.status = 503, .body = R"({"error":{"code":503,"message":"UNAVAILABLE"}})"},
         "network-request-failed"},
        {"a proxy's page for a success", {.status = 200, .body = "<html>Sign in to the network</html>"}, "network-request-failed"},
        {"a refusal nobody knows", {.status = 500, .body = R"({"error":{"code":500,"message":"SOMETHING_NEW"}})"},
         "internal-error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row, so that the count of one request below also shows that the
        // client did not try again by itself.
        LoopbackFixtureServer server;
        // As with the emulator, the real service's host name is the first part of the path. The
        // route includes the query with the API key from emulatorOptions.
        server.setRoute(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=fake-api-key"), row.route);
        CloudFirebaseAuth auth(emulatorOptions(QStringLiteral("127.0.0.1:%1").arg(server.port())), nullptr, appStoreClock());
        EXPECT_EQ(codeOf([&] { runTask(auth.signInWithGoogleIdToken(fakeGoogleIdToken("s", "s@x.test", "S"))); }).toStdString(),
                  row.code);
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_FALSE(auth.hasCurrentUser());
    }
}

namespace {

// The resident memory of this process, in MiB.
qint64 residentMiB()
{
    // The second field of statm is the number of resident pages. With pages of 4096 bytes, 25600
    // of them come out as 100 MiB.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Answers one request, on a thread of its own, with a success whose body is
// `bytes` long: the start of a JSON object with one endless string, sent
// until the client stops reading.
class EndlessAnswer {
public:
    // Finishes the listening socket and learns its port before the thread starts, so port() is
    // valid as soon as the object exists and a client can connect even before accept is reached.
    explicit EndlessAnswer(qint64 bytes)
    {
        // Close-on-exec keeps the socket out of child processes, which could otherwise hold the
        // port open.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        // The address was bound with port 0, so the system chose a free one, and getsockname tells
        // which.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, bytes] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            QByteArray head;
            char buffer[4096];
            // Reads up to the blank line that ends the request's header before it answers. A
            // closed or failed connection ends the wait as well.
            while (!head.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, n);
            }
            const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     QByteArray::number(bytes) + "\r\n\r\n{\"idToken\":\"";
            ::send(client, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
            const QByteArray chunk(64 * 1024, 'a');
            // The counter begins at 12 because the start of the JSON object already sent is 12
            // bytes long. A send fails once the client has closed the connection, which ends the
            // loop; MSG_NOSIGNAL keeps that from raising SIGPIPE and ending the process.
            for (qint64 sent = 12; sent < bytes; sent += chunk.size())
                if (::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) <= 0)
                    break;
            ::close(client);
        });
    }
    // Shutting the listener down wakes the thread if it still waits in accept because no client
    // came, so the join can finish. The descriptor is closed after the join, as its number could
    // otherwise be given out again while the thread uses it.
    ~EndlessAnswer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace

// An answer far past the few MiB a sign-in takes is not read on: the sign-in
// fails as a network failure soon, the answer never fills the memory, and
// the window's thread keeps running meanwhile (the answer is read on the
// network thread).
TEST(CloudAuthErrors, AHugeAnswerIsCutOffWithoutStallingTheWindow)
{
    // 128 MiB is twice the growth of 64 MiB allowed below, so a client that kept the whole answer
    // could not pass.
    constexpr qint64 announced = 128LL * 1024 * 1024;
    EndlessAnswer server(announced);
    CloudFirebaseAuth auth(emulatorOptions(QStringLiteral("127.0.0.1:%1").arg(server.port())), nullptr, appStoreClock());
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    // The timer runs on the event loop of the thread that waits for the sign-in. restart() returns
    // the time since the last tick, so a blocked thread shows as one long gap in place of many
    // near 10 ms.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    ticks.start(10);
    // Taken after the server and the client are built, so that their own memory does not count as
    // growth.
    const qint64 before = residentMiB();
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(codeOf([&] { runTask(auth.signInWithGoogleIdToken(fakeGoogleIdToken("s", "s@x.test", "S"))); }),
              "network-request-failed");
    ticks.stop();
    EXPECT_LT(residentMiB() - before, 64) << "the answer was read into memory";
    EXPECT_LT(took.elapsed(), 10000);
    // 250 ms is 25 times the timer's interval, which leaves room for a busy machine and still
    // reveals a thread that was held up.
    EXPECT_LT(longestGapMs, 250) << "the window's thread was held up";
    EXPECT_FALSE(auth.hasCurrentUser());
}

// Checks the mapping by itself, without a server: what follows the colon is ignored, the API key's
// refusal is a whole sentence and no code, and an unknown or empty text becomes internal-error.
TEST(CloudAuthErrors, ServerTextsMapToCodes)
{
    struct Row {
        const char* server;
        const char* code;
    };
    const Row rows[] = {
        {"INVALID_IDP_RESPONSE : Unable to parse id_token: abc", "invalid-credential"},
        {"USER_NOT_FOUND", "user-not-found"},
        {"USER_DISABLED", "user-disabled"},
        {"TOKEN_EXPIRED", "user-token-expired"},
        {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
        {"API key not valid. Please pass a valid API key.", "invalid-api-key"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : later", "too-many-requests"},
        {"SOMETHING_NEW", "internal-error"},
        {"", "internal-error"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(orvane::platform::firebase::rest::authErrorCode(QString::fromLatin1(row.server)),
                  QString::fromLatin1(row.code))
            << row.server;
}
