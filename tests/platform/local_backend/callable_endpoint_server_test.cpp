// The endpoint server's wire form: what it answers to requests that are not
// well-formed callable calls, to missing handlers, to failing handlers and to
// bearer tokens.

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"

#include "orvane/platform/json_value.h"
#include "remote/request/http_client.h"
#include "support/coro_test.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::platform::firebase::CallableCall;
using orvane::platform::firebase::CallableEndpointServer;
using orvane::platform::firebase::CallableError;
using orvane::platform::firebase::LocalAccountRegistry;

// Gives each test its own registry and a server listening on the loopback address, with one
// handler for each outcome: a result, an unexpected exception and a deliberate refusal. Requests
// go over real HTTP, so the tests compare status codes and body bytes as a client receives them.
class EndpointServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared with the server, so a token that a test issues here is one the server can check.
        accounts = std::make_shared<LocalAccountRegistry>(folder.path());
        server = std::make_unique<CallableEndpointServer>(accounts);
        ASSERT_TRUE(server->listen());
        // Records the caller before answering, so a test can tell whether the handler ran and for
        // whom. The data comes back under "echo", inside the server's own "result" member.
        server->setHandler("echo", [this](CallableCall call) -> QCoro::Task<QVariant> {
            lastCaller = call.callerUid;
            co_return QVariantMap{{"echo", call.data}};
        });
        server->setHandler("crash", [](CallableCall) -> QCoro::Task<QVariant> {
            // An exception of a type other than CallableError: its text must not reach the client,
            // which gets status 500 and "Internal error".
            throw std::runtime_error("secret detail of the failure");
            // Never reached, but needed: the co_return makes the lambda a coroutine, so the
            // exception ends up in the task. Without it the throw would happen in the plain call
            // of the handler.
            co_return QVariant();
        });
        server->setHandler("refuse", [](CallableCall) -> QCoro::Task<QVariant> {
            // Both parts of a CallableError do go to the client: the status name and message
            // appear in the body, and FAILED_PRECONDITION is answered with 400.
            throw CallableError("FAILED_PRECONDITION", "Not now");
            co_return QVariant();
        });
    }

    HttpResponse post(const QString& path, const QByteArray& body, HttpHeaders headers = {},
                      const QByteArray& method = "POST")
    {
        // The JSON type is filled in just when no headers are given. A test that passes any, such
        // as Authorization, has to name the Content-Type itself.
        if (headers.isEmpty())
            headers = {{"Content-Type", "application/json"}};
        // The path has to be the last argument. For "/..%2Fetc", a further arg() call would take
        // the "%2" in the path for a place marker and replace it.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path));
        return runTask(sendHttpRequest(method, url, headers, body, 5s, 1024 * 1024));
    }

    QTemporaryDir folder;
    std::shared_ptr<LocalAccountRegistry> accounts;
    std::unique_ptr<CallableEndpointServer> server;
    // Starts as a marker that is not empty, because an empty uid has a meaning of its own: the
    // handler ran for a caller without a token.
    QString lastCaller = QStringLiteral("not called");
};

TEST_F(EndpointServerTest, AnswersInTheCallableWireForm)
{
    EXPECT_EQ(server->endpointTemplate(), QStringLiteral("http://127.0.0.1:%1/{name}").arg(server->port()));
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        QByteArray method;
        HttpHeaders headers;
        int status;
        QByteArray reply;
    };
    // Bodies are compared byte for byte, so member order counts. The success row sends "b" before
    // "a" and gets "a" first, as a QVariantMap sorts its keys, while error bodies carry "status"
    // before "message".
    const std::vector<Case> cases = {
        {"success", "/echo", R"({"data":{"b":[1,"x"],"a":null}})", "POST", {}, 200,
         R"({"result":{"echo":{"a":null,"b":[1,"x"]}}})"},
        {"null data", "/echo", R"({"data":null})", "POST", {}, 200, R"({"result":{"echo":null}})"},
        {"no handler", "/create-token-checkout", R"({"data":{}})", "POST", {}, 501,
         R"({"error":{"status":"UNIMPLEMENTED","message":"The endpoint create-token-checkout is not available on the local backend"}})"},
        {"handler refusal", "/refuse", R"({"data":{}})", "POST", {}, 400,
         R"({"error":{"status":"FAILED_PRECONDITION","message":"Not now"}})"},
        {"handler crash hides its text", "/crash", R"({"data":{}})", "POST", {}, 500,
         R"({"error":{"status":"INTERNAL","message":"Internal error"}})"},
        {"missing data", "/echo", R"({"other":1})", "POST", {}, 400,
         R"({"error":{"status":"INVALID_ARGUMENT","message":"The request must be an object with a data member"}})"},
        {"not JSON", "/echo", "data=1", "POST", {}, 400,
         R"({"error":{"status":"INVALID_ARGUMENT","message":"The request must be an object with a data member"}})"},
        {"not a JSON request", "/echo", R"({"data":{}})", "POST", {{"Content-Type", "text/plain"}}, 400,
         R"({"error":{"status":"INVALID_ARGUMENT","message":"The request must be JSON"}})"},
        {"GET", "/echo", {}, "GET", {}, 400,
         R"({"error":{"status":"INVALID_ARGUMENT","message":"Callable endpoints take POST requests"}})"},
        {"nested path", "/a/b", R"({"data":{}})", "POST", {}, 404,
         R"({"error":{"status":"NOT_FOUND","message":"No such endpoint"}})"},
        {"path with dots", "/..%2Fetc", R"({"data":{}})", "POST", {}, 404,
         R"({"error":{"status":"NOT_FOUND","message":"No such endpoint"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse response = post(c.path, c.body, c.headers, c.method);
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.body, c.reply);
    }
    // The rows that reach echo send no token, so the uid recorded there replaces the marker with
    // an empty string.
    EXPECT_TRUE(lastCaller.isEmpty()) << "no token: the handler runs for nobody";
}

// An Authorization header that does not hold up is refused with 401. It is not treated like a
// missing header, with which the handler runs for nobody.
TEST_F(EndpointServerTest, BearerTokensMustBeValid)
{
    const QString uid = accounts->signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
    const QString token = accounts->issueIdToken(uid).value().token;
    const QByteArray body = R"({"data":{}})";

    EXPECT_EQ(post("/echo", body, {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}}).statusCode, 200);
    EXPECT_EQ(lastCaller, uid);

    // The accepted call above left the uid here, so the marker is put back before the refusals.
    lastCaller = QStringLiteral("not called");
    // A token never issued, a valid token under the wrong scheme, and the right scheme with no
    // token.
    for (const QByteArray& authorization : {QByteArray("Bearer forged"), QByteArray("Basic ") + token.toUtf8(),
                                            QByteArray("Bearer ")}) {
        SCOPED_TRACE(authorization.toStdString());
        const HttpResponse refused = post("/echo", body, {{"Content-Type", "application/json"}, {"Authorization", authorization}});
        EXPECT_EQ(refused.statusCode, 401);
        EXPECT_EQ(refused.body, R"({"error":{"status":"UNAUTHENTICATED","message":"The ID token is not valid"}})");
    }
    // The refusal comes before the handler: none of the three requests got as far as echo.
    EXPECT_EQ(lastCaller, "not called");
}


// The listening socket is made by listen() itself and taken over by the
// listener's thread later: a server listens once, and what connects at once
// to the port it returned is answered there.
TEST_F(EndpointServerTest, ListensOnceOnThePortItReturned)
{
    // Saved now, because the refused second listen() below makes port() return 0 although the
    // first socket stays open.
    const quint16 port = server->port();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(server->listen()) << "a second listen makes no second socket";
    EXPECT_EQ(server->port(), 0);

    auto fresh = std::make_unique<CallableEndpointServer>(accounts);
    // Set before listen(), whereas the fixture sets its handlers afterwards; the tests rely on
    // both orders. This handler returns the data itself, so 7 comes back as {"result":7}.
    fresh->setHandler("echo", [](CallableCall call) -> QCoro::Task<QVariant> { co_return call.data; });
    ASSERT_TRUE(fresh->listen());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/echo").arg(fresh->port()));
    // Sent straight after listen() with no pause: the socket already accepts connections, which
    // wait until the listener's thread takes it over.
    const HttpResponse response = runTask(
        sendHttpRequest("POST", url, {{"Content-Type", "application/json"}}, R"({"data":7})", 5s, 1024 * 1024));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, QByteArray(R"({"result":7})"));

    // Built from the saved port, since post() would ask the server for its port and get 0.
    const QUrl first(QStringLiteral("http://127.0.0.1:%1/echo").arg(port));
    const HttpResponse still =
        runTask(sendHttpRequest("POST", first, {{"Content-Type", "application/json"}}, R"({"data":1})", 5s, 1024 * 1024));
    EXPECT_EQ(still.statusCode, 200) << "the first socket keeps serving";
}

} // namespace
