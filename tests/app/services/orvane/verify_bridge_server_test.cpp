/*
 * Starts the verify bridge on a loopback port and calls it over real HTTP to check its routes,
 * tokens, limits and the handlers behind them. A request passes the Host check, the route and its
 * handler, the token, the body size and the project and path rules before a handler sees it, and
 * the tests fix the visible parts of that order by status code. The handlers are small lambdas
 * that record what reached them, so a refusal can also be shown by an empty record. A bridge needs
 * configure before ensureRunning, and its token is read from baseUri.
 */
#include "services/git/git_workflow_helper.h"
#include "services/orvane/orvane_verify_bridge_server.h"

#include "support/bridge_http_call.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Wraps a ready map in a task, so that a plain lambda can serve as a handler without being a
// coroutine itself. The map is taken by value because a coroutine keeps its parameters in its own
// frame, while a reference could outlive what it points to.
QCoro::Task<QVariantMap> answer(QVariantMap body)
{
    co_return body;
}

} // namespace

class VerifyBridge : public ::testing::Test {
protected:
    QTemporaryDir project;
    // A temporary folder can lie behind a link. Resolving it once gives a single spelling for
    // requests, the roots source and the expected values.
    QString root = QDir(project.path()).canonicalPath();
    GitWorkflowHelper git;
    // Declared after git, from which it is built: members are constructed in this order and
    // destroyed in reverse.
    OrvaneVerifyBridgeServer bridge{git};
    QList<QString> verifiedRoots;

    void SetUp() override
    {
        QDir().mkpath(root + "/lib");
        bridge.setRootsSource([this] { return QStringList{root}; });
        // The handlers are given in the order ask, Firebase services, verify. The first two are
        // left empty, so their routes exist but answer 503 until a test configures the bridge
        // again. This has to come before ensureRunning, which throws without a handler.
        bridge.configure({}, {}, [this](OrvaneVerifyBridgeRequest request) {
            verifiedRoots << request.projectRoot;
            return answer({{"ok", true}, {"overrides", int(request.contentOverrides.size())}});
        });
        bridge.ensureRunning();
    }
    QByteArray token() const { return QUrlQuery(bridge.baseUri()).queryItemValue("token").toLatin1(); }
    QByteArray body(const QVariantMap& map) const { return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(); }
};

TEST(VerifyBridgeStart, BindsTheFirstFreePortOfEight)
{
    GitWorkflowHelper git;
    OrvaneVerifyBridgeServer unconfigured{git};
    // Before it is bound, the bridge reports the first port of its range.
    EXPECT_EQ(unconfigured.port(), 47822);
    try {
        unconfigured.ensureRunning();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "OrvaneVerifyBridgeServer handler not configured");
    }

    // Keeps the listening servers alive to the end of the test; a port is free again as soon as
    // its server is destroyed.
    std::vector<std::unique_ptr<QTcpServer>> taken;
    const auto take = [&](int port) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, quint16(port)))
            return false;
        taken.push_back(std::move(server));
        return true;
    };
    // The result can be ignored: if the listen fails, another process holds the port, and it is
    // taken either way.
    take(47822);
    OrvaneVerifyBridgeServer second{git};
    second.configure({}, {}, [](OrvaneVerifyBridgeRequest) { return answer({}); });
    second.ensureRunning();
    // Other test processes may hold ports of the range too: the bridge takes
    // the next free one after the taken first port.
    const int bound = second.port();
    EXPECT_GT(bound, 47822);
    EXPECT_LE(bound, 47829);
    const QUrl base = second.baseUri();
    EXPECT_EQ(base.toString(QUrl::RemoveQuery), "http://127.0.0.1:" + QString::number(bound));
    const QString token = QUrlQuery(base).queryItemValue("token");
    // Letters, digits, minus and underscore need no escaping in a URL, so the token reads the same
    // in the query and in a header.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{16}$").match(token).hasMatch()) << token.toStdString();
    second.ensureRunning();
    EXPECT_EQ(second.port(), bound) << "never re-bound";

    // Counts how many of the seven ports from 47823 to 47829 this process holds, either through
    // the second bridge or through take. At 7 the third bridge has nowhere to go and must throw.
    // Below 7 another process held a port at that moment and may have let go of it, so a
    // successful start is accepted as well, as long as it is not on the second bridge's port.
    int heldHere = 0;
    for (int port = 47823; port <= 47829; ++port)
        heldHere += (port == bound || take(port)) ? 1 : 0;
    OrvaneVerifyBridgeServer third{git};
    third.configure({}, {}, [](OrvaneVerifyBridgeRequest) { return answer({}); });
    try {
        third.ensureRunning();
        // Only a port that another test process held, and let go of since,
        // can have been free.
        EXPECT_LT(heldHere, 7) << "all eight ports are taken";
        EXPECT_NE(third.port(), bound);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "OrvaneVerifyBridgeServer could not bind a loopback port");
    }
}

TEST_F(VerifyBridge, RoutesAndTokens)
{
    const int port = bridge.port();
    const QByteArray good = body({{"projectRoot", root}});
    struct Row {
        const char* name;
        QByteArray method, target, body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int status;
        QString error;
    };
    const QByteArray t = token();
    // The rows also fix the order of the checks. Without a token, an unknown route still gives 404
    // and a route without a handler 503, so both are decided before the token is looked at. A
    // wrong token in the query is not rescued by a right one in the header. A body that cannot be
    // parsed gives 500, while valid JSON of the wrong shape counts as an empty object.
    const QList<Row> rows = {
        {"health needs no token", "GET", "/health", {}, {}, 200, {}},
        {"options needs no token", "OPTIONS", "/verify", {}, {}, 204, {}},
        {"token in the header", "POST", "/verify", good, {{"x-orvane-bridge-token", t}}, 200, {}},
        {"the query beats the header", "POST", "/verify?token=wrong", good, {{"x-orvane-bridge-token", t}}, 401, "invalid_token"},
        {"no token", "POST", "/verify", good, {}, 401, "invalid_token"},
        {"ask without a handler, even without a token", "POST", "/ask", good, {}, 503, "ask_handler_not_configured"},
        {"firebase without a handler", "POST", "/firebase-services", good, {}, 503,
         "firebase_services_handler_not_configured"},
        {"an unknown route", "GET", "/nope", {}, {}, 404, "not_found"},
        {"GET of a POST route", "GET", "/verify?token=" + t, {}, {}, 404, "not_found"},
        {"POST of the health route", "POST", "/health", {}, {}, 404, "not_found"},
        {"a present projectRoot never falls back", "POST", "/verify?token=" + t,
         body({{"projectRoot", ""}, {"projectPath", root}}), {}, 400, "missing_project_root"},
        {"an array body is an empty object", "POST", "/verify?token=" + t, "[1,2]", {}, 400, "missing_project_root"},
        {"invalid JSON", "POST", "/verify?token=" + t, "{\"projectRoot\": ", {}, 500, "internal_error"},
        {"not UTF-8", "POST", "/verify?token=" + t, "{\"projectRoot\": \"\xff\xfe\"}", {}, 500, "internal_error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Call call(port, row.method, row.target, row.body, row.headers);
        const QByteArray raw = call.raw();
        EXPECT_EQ(call.status(), row.status) << raw.toStdString();
        if (!row.error.isEmpty()) {
            EXPECT_EQ(call.json().value("error").toString(), row.error);
        }
        // Without these headers a browser does not let a page from another origin read the answer.
        EXPECT_FALSE(raw.toLower().contains("access-control-")) << "no cross-origin headers";
    }
    Call health(port, "GET", "/health");
    EXPECT_EQ(health.json(), (QJsonObject{{"ok", true}, {"port", port}}));
    // One row alone gets as far as the handler, the one with the right token in the header. The
    // refused calls left no trace.
    EXPECT_EQ(verifiedRoots, (QList<QString>{root}));
}

TEST_F(VerifyBridge, OnlyTheOpenProjectAndPathsInsideIt)
{
    const QByteArray target = "/verify?token=" + token();
    QTemporaryDir other;
    const QString elsewhere = QDir(other.path()).canonicalPath();
    struct Row {
        const char* name;
        QVariantMap body;
        int status;
        QString error;
    };
    // Roots are compared after normalising, so backslashes and lib/.. still lead to the open
    // project; lib exists because SetUp made it. An override is judged by where it ends up, not by
    // its form: an absolute path passes inside the root and fails outside it.
    const QList<Row> rows = {
        {"the open project, with backslashes and relative overrides",
         {{"projectRoot", QString(root).replace('/', '\\')}, {"contentOverrides", QVariantMap{{"lib/a.dart", "x"}}}}, 200, {}},
        {"through projectPath", {{"projectPath", root + "/lib/.."}}, 200, {}},
        {"another folder", {{"projectRoot", elsewhere}}, 400, "project_root_not_open"},
        {"a folder that does not exist", {{"projectRoot", root + "/missing"}}, 400, "project_root_not_open"},
        {"an override that climbs out", {{"projectRoot", root}, {"contentOverrides", QVariantMap{{"../x", "y"}}}}, 400,
         "path_outside_project"},
        {"an absolute override outside", {{"projectRoot", root}, {"contentOverrides", QVariantMap{{"/etc/passwd", "y"}}}},
         400, "path_outside_project"},
        {"an absolute override inside", {{"projectRoot", root}, {"contentOverrides", QVariantMap{{root + "/lib/b.dart", "y"}}}},
         200, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Call call(bridge.port(), "POST", target, body(row.body));
        EXPECT_EQ(call.status(), row.status) << call.raw().toStdString();
        if (!row.error.isEmpty()) {
            EXPECT_EQ(call.json().value("error").toString(), row.error);
        }
    }

    QList<OrvaneFirebaseServicesBridgeRequest> provisioned;
    // Configuring again replaces the handlers of the running bridge, so the port and the token
    // stay in use.
    bridge.configure({}, [&](OrvaneFirebaseServicesBridgeRequest request) {
        provisioned << request;
        return answer({{"ok", true}});
    }, [](OrvaneVerifyBridgeRequest) { return answer({}); });
    const QByteArray firebase = "/firebase-services?token=" + token();
    // One path outside the project refuses the whole request, even though lib beside it would be
    // allowed. The destination folder is held to the same rule.
    EXPECT_EQ(Call(bridge.port(), "POST", firebase, body({{"projectRoot", root}, {"localPaths", QVariantList{"lib", " ", "/tmp"}}})).status(), 400);
    EXPECT_EQ(Call(bridge.port(), "POST", firebase, body({{"projectRoot", root}, {"destFolder", "../up"}})).status(), 400);
    EXPECT_EQ(Call(bridge.port(), "POST", firebase, body({{"projectRoot", root}, {"localPaths", QVariantList{"lib"}}})).status(), 200);
    ASSERT_EQ(provisioned.size(), 1);
    EXPECT_EQ(provisioned.first().localPaths, QStringList{"lib"});
}

// An upload never carries a file the assistant may not read: named itself,
// reached through a link, or inside a folder being uploaded.
TEST_F(VerifyBridge, UploadsOfProtectedFilesAreRefused)
{
    for (const char* file : {"assets/logo.png", ".env", "lib/notes.md", "README.md", "upload/ok.png",
                             "upload/android/key.properties", "photos/a.png"})
        writeTreeFile(root + "/" + file);
    // The link has a harmless image name but leads to a protected file, so a check of the name
    // alone would let it through.
    ASSERT_TRUE(QFile::link(root + "/.env", root + "/assets/pic.png"));
    int uploads = 0;
    bridge.configure({}, [&](OrvaneFirebaseServicesBridgeRequest) {
        ++uploads;
        return answer({{"ok", true}});
    }, [](OrvaneVerifyBridgeRequest) { return answer({}); });
    struct Row {
        QVariantList localPaths;
        int status;
    };
    // The same note is refused with backslashes and as an absolute path, so the spelling makes no
    // difference. README.md passes while lib/notes.md does not, so the ending alone does not
    // decide. The upload folder is refused as a whole for the key.properties two levels down,
    // although ok.png beside it is harmless.
    const QList<Row> rows = {
        {{"assets/logo.png", root + "/photos", "README.md"}, 200},
        {{"assets/logo.png", ".env"}, 400},
        {{"lib\\notes.md"}, 400},
        {{root + "/lib/notes.md"}, 400},
        {{"assets/pic.png"}, 400},
        {{"upload"}, 400},
    };
    const QByteArray target = "/firebase-services?token=" + token();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.localPaths.first().toString().toStdString());
        Call call(bridge.port(), "POST", target, body({{"projectRoot", root}, {"localPaths", row.localPaths}}));
        EXPECT_EQ(call.status(), row.status) << call.raw().toStdString();
        if (row.status == 400) {
            EXPECT_EQ(call.json().value("error").toString(), "path_protected");
        }
    }
    EXPECT_EQ(uploads, 1);
}

// The sidecar asks about each of its agent's commands: with the run's token
// and for the open project only, the assistant's command rules answer it,
// and a process to start comes without the program's secrets.
TEST_F(VerifyBridge, TheAgentsCommandsAreAnsweredByTheAssistantsRules)
{
    const QByteArray target = "/command?token=" + token();
    // Put into this process's environment so that there is something for the launch environment to
    // leave out, and removed at the end so that later tests do not see it.
    qputenv("ORVANE_MODEL_API_KEY", "sk-model-key");
    const auto ask = [&](const QString& command, const QString& folder = {}) {
        return Call(bridge.port(), "POST", target, body({{"projectRoot", folder.isEmpty() ? root : folder}, {"command", command}}));
    };
    // A forbidden command is still a successful call: status 200, with the refusal in result and
    // no launch. The exit code is null because nothing ran, and the lib folder is still there to
    // prove it.
    Call refused = ask("rm -rf lib");
    EXPECT_EQ(refused.status(), 200) << refused.raw().toStdString();
    const QJsonObject result = refused.json().value("result").toObject();
    EXPECT_EQ(result.value("error").toString(), "Command not allowed: rm -rf lib");
    EXPECT_EQ(result.value("success"), QJsonValue(false));
    EXPECT_TRUE(result.value("exitCode").isNull());
    EXPECT_FALSE(refused.json().contains("launch"));
    EXPECT_TRUE(QDir(root + "/lib").exists());

    // For an allowed program the bridge answers with what to start: executable, arguments,
    // environment and tool folders. The executable may come back as a full path, so the end of it
    // is compared.
    Call dart = ask("dart --version");
    EXPECT_EQ(dart.status(), 200) << dart.raw().toStdString();
    const QJsonObject launch = dart.json().value("launch").toObject();
    EXPECT_TRUE(launch.value("executable").toString().endsWith("dart")) << dart.raw().toStdString();
    EXPECT_EQ(launch.value("arguments").toArray(), QJsonArray{"--version"});
    EXPECT_FALSE(launch.value("environment").toObject().isEmpty());
    EXPECT_FALSE(launch.value("environment").toObject().contains("ORVANE_MODEL_API_KEY"));
    EXPECT_TRUE(launch.value("toolFolders").isArray());

    QTemporaryDir other;
    Call elsewhere = ask("dart --version", QDir(other.path()).canonicalPath());
    EXPECT_EQ(elsewhere.status(), 400);
    EXPECT_EQ(elsewhere.json().value("error").toString(), "project_root_not_open");
    Call tokenless(bridge.port(), "POST", "/command", body({{"projectRoot", root}, {"command", "dart --version"}}));
    EXPECT_EQ(tokenless.status(), 401);
    qunsetenv("ORVANE_MODEL_API_KEY");
}

TEST_F(VerifyBridge, WithoutARootsSourceNoProjectIsOpen)
{
    // This bridge gets no setRootsSource call. The missing source must count as no open project
    // rather than as no restriction, so even a request with the right token and an existing folder
    // is refused.
    GitWorkflowHelper git;
    OrvaneVerifyBridgeServer unlinked{git};
    unlinked.configure({}, {}, [this](OrvaneVerifyBridgeRequest request) {
        verifiedRoots << request.projectRoot;
        return answer({});
    });
    unlinked.ensureRunning();
    const QByteArray target = "/verify?token=" + QUrlQuery(unlinked.baseUri()).queryItemValue("token").toLatin1();
    Call call(unlinked.port(), "POST", target, body({{"projectRoot", root}}));
    EXPECT_EQ(call.status(), 400);
    EXPECT_EQ(call.json().value("error").toString(), "project_root_not_open");
    EXPECT_TRUE(verifiedRoots.isEmpty());
}

TEST_F(VerifyBridge, BodiesAreBoundedBeforeTheyAreRead)
{
    // The call sends an empty body and merely announces one byte more than the limit, so the 413
    // rests on the announced length.
    Call huge(bridge.port(), "POST", "/verify?token=" + token(), {}, {}, OrvaneVerifyBridgeServer::maxBodyBytes + 1);
    EXPECT_EQ(huge.status(), 413);
    EXPECT_TRUE(verifiedRoots.isEmpty());
}

// The token is checked on the head: a call without it that announces a large
// body is refused at once, without one byte of the body; so is a foreign Host.
TEST_F(VerifyBridge, TokenAndHostAreCheckedBeforeTheBody)
{
    // The announced 5 MiB never arrive. A bridge that read the body first would wait for it
    // instead of answering 401.
    Call forged(bridge.port(), "POST", "/verify?token=wrong", {}, {}, 5 * 1024 * 1024);
    EXPECT_EQ(forged.status(), 401);
    EXPECT_EQ(forged.json().value("error").toString(), "invalid_token");

    QTcpSocket rebinding;
    QByteArray answer;
    QObject::connect(&rebinding, &QTcpSocket::readyRead, [&] { answer += rebinding.readAll(); });
    rebinding.connectToHost(QHostAddress::LocalHost, quint16(bridge.port()));
    // Written by hand to set a foreign Host. A page whose host name is pointed at the loopback
    // address still sends its own name here, even though the connection itself is local. The
    // health route needs no token, so the 403 can come from the Host check alone.
    rebinding.write("GET /health HTTP/1.1\r\nHost: attacker.example\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return answer.contains("\r\n\r\n"); }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 403")) << answer.toStdString();
    EXPECT_TRUE(verifiedRoots.isEmpty());
}

// A connection that never completes its headers closes after the header time
// on the application's clock.
TEST(VerifyBridgeLimits, SilentAndHalfSentCallsTimeOut)
{
    FakeClock clock;
    // The fake clock is in place before the bridge is made, so that the header time runs on it.
    FakeClockScope scope{clock};
    GitWorkflowHelper git;
    OrvaneVerifyBridgeServer bridge{git};
    bridge.configure({}, {}, [](OrvaneVerifyBridgeRequest) { return answer({}); });
    bridge.ensureRunning();
    QTcpSocket silent;
    QTcpSocket half;
    bool silentClosed = false;
    bool halfClosed = false;
    QObject::connect(&silent, &QTcpSocket::disconnected, [&] { silentClosed = true; });
    QObject::connect(&half, &QTcpSocket::disconnected, [&] { halfClosed = true; });
    silent.connectToHost(QHostAddress::LocalHost, quint16(bridge.port()));
    half.connectToHost(QHostAddress::LocalHost, quint16(bridge.port()));
    half.write("POST /verify HTTP/1.1\r\nHost: 127.0.0.1:");
    ASSERT_TRUE(pumpUntil([&] { return silent.state() == QAbstractSocket::ConnectedState &&
                                       half.state() == QAbstractSocket::ConnectedState; }));
    // The condition is never true, so this just runs the event loop for 200 ms. A client can be
    // connected before the bridge has accepted it, and its time has to be running before the clock
    // is moved.
    pumpUntil([] { return false; }, 200);
    // Seven seconds pass in steps, with the event loop run after each, so that timers which fall
    // due can fire and set new ones. The last wait is in real time and leaves room for the closing
    // to reach both clients.
    for (int second = 0; second < 7; ++second) {
        clock.advance(std::chrono::seconds(1));
        pumpUntil([] { return false; }, 20);
    }
    EXPECT_TRUE(pumpUntil([&] { return silentClosed && halfClosed; }, 5000));
}

TEST_F(VerifyBridge, AWaitingAskDoesNotHoldUpOtherCalls)
{
    bool released = false;
    QList<QString> questions;
    // The ask handler is a coroutine that waits until the test sets released, giving control back
    // to the event loop every 5 ms. It refers to locals of this test and to captures held in the
    // lambda, so the test has to let it finish before it ends.
    bridge.configure(
        [&](OrvaneAskBridgeRequest request) -> QCoro::Task<QVariantMap> {
            questions << request.payload.value("question").toString();
            while (!released) {
                auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await pause;
            }
            co_return QVariantMap{{"answer", "blue"}};
        },
        {}, [](OrvaneVerifyBridgeRequest) { return answer({{"ok", true}}); });
    Call ask(bridge.port(), "POST", "/ask?token=" + token(), body({{"projectRoot", root}, {"question", "Colour?"}}));
    ASSERT_TRUE(pumpUntil([&] { return !questions.isEmpty(); }));
    Call health(bridge.port(), "GET", "/health");
    EXPECT_EQ(health.status(), 200);
    Call verify(bridge.port(), "POST", "/verify?token=" + token(), body({{"projectRoot", root}}));
    EXPECT_EQ(verify.status(), 200);
    // Health and verify have been answered while the ask was still waiting, so calls are not
    // served strictly one after another.
    EXPECT_FALSE(ask.done()) << "the question is still open";
    released = true;
    EXPECT_EQ(ask.json(), (QJsonObject{{"answer", "blue"}}));
    EXPECT_EQ(questions, QList<QString>{"Colour?"});
}

TEST_F(VerifyBridge, AHandlerThatThrowsGetsAnInternalErrorAndTheBridgeServesOn)
{
    // The ask handler fails inside its task, the verify handler before it makes one.
    bridge.configure(
        [](OrvaneAskBridgeRequest) -> QCoro::Task<QVariantMap> {
            // The co_return below is never reached, but it makes the lambda a coroutine, so the
            // exception is kept in the task and comes out when the task is awaited. The verify
            // lambda has none and throws during the call itself. The bridge has to catch both, and
            // its answer must not carry the exception's text.
            throw std::runtime_error("secret detail");
            co_return QVariantMap{};
        },
        {}, [](OrvaneVerifyBridgeRequest) -> QCoro::Task<QVariantMap> { throw std::logic_error("secret detail"); });
    for (const char* route : {"/ask", "/verify"}) {
        SCOPED_TRACE(route);
        Call call(bridge.port(), "POST", QByteArray(route) + "?token=" + token(), body({{"projectRoot", root}}));
        EXPECT_EQ(call.status(), 500);
        EXPECT_EQ(call.json(), (QJsonObject{{"error", "internal_error"}}));
        EXPECT_FALSE(call.raw().contains("secret detail"));
    }
    Call health(bridge.port(), "GET", "/health");
    EXPECT_EQ(health.status(), 200);
}

TEST(VerifyBridgeRequests, FirebaseServicesParsing)
{
    // projectPath is used because projectRoot is absent, and texts are trimmed. A null location
    // becomes no value. In services the repeated storage, the unknown hosting and the empty entry
    // are dropped and the order of first appearance is kept; in localPaths the empty entry goes.
    const auto request = OrvaneFirebaseServicesBridgeRequest::fromJson(
        {{"projectPath", " /p "},
         {"firebaseProjectId", " demo "},
         {"rtdbLocation", QVariant()},
         {"services", QVariantList{"storage", " firestore ", "storage", "hosting", ""}},
         {"localPaths", QVariantList{" a ", "", "b"}}});
    EXPECT_EQ(request.projectRoot, "/p");
    EXPECT_EQ(request.firebaseProjectId, QStringLiteral("demo"));
    EXPECT_FALSE(request.rtdbLocation);
    EXPECT_EQ(request.services, (QList<FirebaseProvisionableService>{FirebaseProvisionableService::storage,
                                                                     FirebaseProvisionableService::firestore}));
    EXPECT_EQ(request.localPaths, (QStringList{"a", "b"}));
    EXPECT_EQ(request.withLocation(" eur3 ", FirebaseProvisionableService::firestore).firestoreLocation, QStringLiteral("eur3"));
    // Cloud functions have no location to set, so the request comes back unchanged. The call above
    // returned a changed copy, with the blanks trimmed, and left this request as it was.
    EXPECT_EQ(request.withLocation("x", FirebaseProvisionableService::cloudFunctions), request);
    const auto verify = OrvaneVerifyBridgeRequest::fromJson({{"projectRoot", "/p"}, {"contentOverrides", QVariantMap{{"a", QVariant()}, {"b", 2}}}});
    // Override contents are turned into text: null becomes an empty file and the number 2 the text
    // 2, so neither entry is lost.
    EXPECT_EQ(verify.contentOverrides.value("a"), "");
    EXPECT_EQ(verify.contentOverrides.value("b"), "2");
}
