// The running backend's HTTP server, probed the way another local user or a
// web page (through DNS rebinding) could: bodies too large or nested too deep,
// foreign Host headers, endless headers, half-open and idle connections. Every
// client here speaks raw TCP to 127.0.0.1 with a receive time limit.

#include "firebase/files/local_file_backend.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "local_backend_fixture.h"

#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/plugin_registry.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"
#include "infra/clock/app_store_clock.h"

#include "firebase/auth/local_account_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <functional>
#include <future>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using orvane::platform::firebase::CallableEndpointServer;
using orvane::platform::HttpLimits;

// A blocking TCP client on 127.0.0.1; every receive gives up after 10 s.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }

    // Sends all of it; false when the peer stopped taking bytes.
    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // One response: the head and as many body bytes as Content-Length says.
    QByteArray response()
    {
        QByteArray received;
        char buffer[65536];
        while (true) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype length = contentLength(received.left(end));
                if (received.size() >= end + 4 + length)
                    return received.left(end + 4 + length);
            }
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return received;
            received.append(buffer, n);
        }
    }

    // True when the server closed the connection (within the receive limit).
    bool closedByServer()
    {
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    static qsizetype contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        return 0;
    }

    int m_fd = -1;
    bool m_connected = false;
};

QByteArray statusLine(const QByteArray& response)
{
    return response.left(response.indexOf("\r\n"));
}

QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

// Runs `exchange` on a thread of its own while this thread runs the event loop,
// where the handlers run.
template <class Exchange>
QByteArray whileServing(Exchange exchange)
{
    std::future<QByteArray> result = std::async(std::launch::async, std::move(exchange));
    while (result.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

QByteArray request(quint16 port, const QByteArray& bytes)
{
    return whileServing([port, bytes] {
        RawClient client(port);
        client.send(bytes);
        return client.response();
    });
}

QByteArray host(quint16 port)
{
    return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
}

class HostileRequestsTest : public LocalBackendFixture {
protected:
    quint16 port() const { return backend->endpoints().port(); }

    QByteArray post(const QByteArray& endpoint, const QByteArray& body, const QByteArray& hostLine)
    {
        return "POST /" + endpoint + " HTTP/1.1\r\n" + hostLine + "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // A valid ID token's Authorization line, for a new local account.
    QByteArray bearer()
    {
        const QString uid = backend->accounts()->signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
        return "Authorization: Bearer " + backend->accounts()->issueIdToken(uid).value().token.toUtf8() + "\r\n";
    }
};

TEST_F(HostileRequestsTest, RefusesWhatWouldHarmTheServer)
{
    const quint16 p = port();
    const QByteArray nested = "{\"data\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + "}";
    const QByteArray signedIn = host(p) + bearer();
    QByteArray longHeader = "GET / HTTP/1.1\r\n" + host(p) + "X-Filler: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray status;
        QByteArray bodyPart;
    };
    const std::vector<Case> cases = {
        {"60,000 nested arrays", post("send-welcome-email", nested, signedIn), "HTTP/1.1 400 Bad Request",
         "The request is nested too deeply"},
        {"a body of tiny values", post("send-welcome-email", "{\"data\":[" + QByteArray("0,").repeated(300000) + "0]}", signedIn),
         "HTTP/1.1 400 Bad Request", "The request holds too many values"},
        {"a body past a few KiB without a token", post("send-welcome-email", "{\"data\":\"" + QByteArray(5000, 'a') + "\"}", host(p)),
         "HTTP/1.1 413 Content Too Large", "The request is too large"},
        {"a rebinding page's Host", post("send-welcome-email", "{\"data\":{}}", "Host: attacker.example:" + QByteArray::number(p) + "\r\n"),
         "HTTP/1.1 403 Forbidden", "The Host header does not name this server"},
        {"another port", post("send-welcome-email", "{\"data\":{}}", "Host: 127.0.0.1:" + QByteArray::number(p + 1) + "\r\n"),
         "HTTP/1.1 403 Forbidden", "PERMISSION_DENIED"},
        {"no Host", post("send-welcome-email", "{\"data\":{}}", ""), "HTTP/1.1 403 Forbidden", "PERMISSION_DENIED"},
        {"two Hosts", post("send-welcome-email", "{\"data\":{}}", host(p) + "Host: attacker.example\r\n"),
         "HTTP/1.1 403 Forbidden", "PERMISSION_DENIED"},
        {"a declared 100 MB body, not sent",
         "POST /send-welcome-email HTTP/1.1\r\n" + host(p) + "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n",
         "HTTP/1.1 413 Content Too Large", "The request is too large"},
        {"headers that never end", longHeader, "HTTP/1.1 431 Request Header Fields Too Large", "too large"},
        {"a malformed request line", "GET /\r\n" + host(p) + "\r\n", "HTTP/1.1 400 Bad Request", "Malformed"},
        {"an unknown transfer coding",
         "POST /x HTTP/1.1\r\n" + host(p) + "Transfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 501 Not Implemented", "UNIMPLEMENTED"},
        {"both a length and chunks",
         "POST /x HTTP/1.1\r\n" + host(p) + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 400 Bad Request", "Malformed"},
        {"localhost with the port is this server", "HEAD / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(p) + "\r\n\r\n",
         "HTTP/1.1 204 No Content", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray response = request(p, c.bytes);
        EXPECT_EQ(statusLine(response), c.status);
        EXPECT_TRUE(bodyOf(response).contains(c.bodyPart)) << response.left(400).toStdString();
    }
    // Still serving.
    EXPECT_EQ(statusLine(request(p, "HEAD / HTTP/1.1\r\n" + host(p) + "\r\n")), "HTTP/1.1 204 No Content");
}

// A request answered from its head alone (the clock, a refusal) leaves its
// connection open for the next one unless it announced a body, which stays
// unread: then the connection closes.
TEST_F(HostileRequestsTest, AnAnswerFromTheHeadKeepsTheConnectionUnlessABodyWasAnnounced)
{
    const quint16 p = port();
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray status;
        bool staysOpen;
    };
    const std::vector<Case> cases = {
        {"the clock", "HEAD / HTTP/1.1\r\n" + host(p) + "\r\n", "HTTP/1.1 204 No Content", true},
        {"the clock of another path", "HEAD /any/where HTTP/1.1\r\n" + host(p) + "\r\n", "HTTP/1.1 204 No Content", true},
        {"no such endpoint", "GET /No_Such HTTP/1.1\r\n" + host(p) + "\r\n", "HTTP/1.1 404 Not Found", true},
        {"a body announced with the clock", "HEAD / HTTP/1.1\r\n" + host(p) + "Content-Length: 5\r\n\r\n",
         "HTTP/1.1 204 No Content", false},
        {"a refused call with its body", post("send-welcome-email", "{\"data\":{}}", host(p) + "Authorization: Bearer forged\r\n"),
         "HTTP/1.1 401 Unauthorized", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray outcome = whileServing([&] {
            RawClient client(p);
            client.send(c.bytes);
            const QByteArray first = client.response();
            QByteArray seen = statusLine(first) + (first.contains("Connection: keep-alive") ? " open" : " closing");
            if (c.staysOpen && client.send("HEAD / HTTP/1.1\r\n" + host(p) + "\r\n"))
                seen += " then " + statusLine(client.response());
            else
                seen += client.closedByServer() ? " then closed" : " then left open";
            return seen;
        });
        EXPECT_EQ(outcome.toStdString(),
                  (c.status + (c.staysOpen ? " open then HTTP/1.1 204 No Content" : " closing then closed")).toStdString());
    }
}

TEST_F(HostileRequestsTest, AChunkedBodyIsCutOffAtTheLimit)
{
    const quint16 p = port();
    // Chunks past the limit and no last chunk: only a server that stops
    // reading at the limit answers at all.
    const QByteArray response = whileServing([p] {
        RawClient client(p);
        client.send("POST /send-welcome-email HTTP/1.1\r\n" + host(p) +
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk = "100000\r\n" + QByteArray(0x100000, ' ') + "\r\n";
        for (qint64 sent = 0; sent <= CallableEndpointServer::maxRequestBytes; sent += 0x100000)
            if (!client.send(chunk))
                break;
        return client.response();
    });
    EXPECT_EQ(statusLine(response), "HTTP/1.1 413 Content Too Large");
}

TEST_F(HostileRequestsTest, TransportRefusalsNeedNoEventLoopOfTheWindow)
{
    // The test thread runs no events here: only a server on its own thread answers.
    RawClient client(port());
    ASSERT_TRUE(client.send("POST /send-welcome-email HTTP/1.1\r\n" + host(port()) +
                            "Content-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n"));
    EXPECT_EQ(statusLine(client.response()), "HTTP/1.1 413 Content Too Large");
}

TEST_F(HostileRequestsTest, TheFileRouteAnswersMissingAndForbiddenAlike)
{
    using namespace orvane::platform::firebase;
    auto files = backend->files()->storeActingAs(ActingUser::service());
    auto put = runTask(files->putData("Skills/web/SKILL.md", "# Web", "text/markdown", {}));
    ASSERT_TRUE(put);
    const quint16 p = port();
    const auto get = [&](const QByteArray& target) {
        return request(p, "GET " + target + " HTTP/1.1\r\n" + host(p) + "Connection: close\r\n\r\n");
    };
    const QByteArray existing = get("/files/Skills%2Fweb%2FSKILL.md?token=00000000-0000-4000-8000-000000000000");
    const QByteArray missing = get("/files/Skills%2Fweb%2FNONE.md?token=00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(statusLine(existing), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(bodyOf(existing), bodyOf(missing));
    EXPECT_EQ(statusLine(existing), statusLine(missing));
}

TEST_F(HostileRequestsTest, AForgedTokenIsRefusedBeforeItsBodyIsRead)
{
    const quint16 p = port();
    // A 5 MiB body is announced and never sent: only a server that checks the
    // token on the head answers at all.
    const QByteArray response = whileServing([p] {
        RawClient client(p);
        client.send("POST /send-welcome-email HTTP/1.1\r\n" + host(p) +
                    "Content-Type: application/json\r\nAuthorization: Bearer forged\r\nContent-Length: 5242880\r\n\r\n");
        return client.response();
    });
    EXPECT_EQ(statusLine(response), "HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(bodyOf(response).contains("The ID token is not valid"));
}

TEST_F(HostileRequestsTest, BodiesAreParsedOffTheWindowsThread)
{
    const quint16 p = port();
    const QByteArray body = "{\"data\":[" + QByteArray("\"a file of the project\",").repeated(10000) + "1]}";
    const QByteArray response = request(p, post("no-such-endpoint", body, host(p) + bearer()));
    EXPECT_EQ(statusLine(response), "HTTP/1.1 501 Not Implemented");
    QThread* parsedOn = CallableEndpointServer::Testing::lastParseThread(backend->endpoints());
    EXPECT_NE(parsedOn, nullptr);
    EXPECT_NE(parsedOn, QThread::currentThread());
}

// Sixteen callers without a token, each announcing a 10 MiB body, at once:
// each is answered from its head, before one byte of its body is read (the
// bodies are never sent). A chunked body without a token is cut off once it
// passes a few KiB. Bodies of signed-in callers are read as before.
TEST_F(HostileRequestsTest, BodiesWithoutATokenAreRefusedBeyondAFewKiB)
{
    const quint16 p = port();
    const QByteArray head = "POST /send-welcome-email HTTP/1.1\r\n" + host(p) +
                            "Content-Type: application/json\r\nContent-Length: 10485760\r\n\r\n";
    const QByteArray answers = whileServing([&] {
        std::vector<std::future<QByteArray>> flood;
        for (int client = 0; client < 16; ++client)
            flood.push_back(std::async(std::launch::async, [&] {
                RawClient caller(p);
                caller.send(head);
                return statusLine(caller.response());
            }));
        QByteArray all;
        for (auto& answer : flood)
            all += answer.get() + "\n";
        return all;
    });
    EXPECT_EQ(answers, QByteArray("HTTP/1.1 413 Content Too Large\n").repeated(16));

    const QByteArray chunked = whileServing([p] {
        RawClient caller(p);
        caller.send("POST /send-welcome-email HTTP/1.1\r\n" + host(p) +
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk = "400\r\n" + QByteArray(0x400, ' ') + "\r\n";
        for (int sent = 0; sent < 64; ++sent)
            if (!caller.send(chunk))
                break;
        return caller.response();
    });
    EXPECT_EQ(statusLine(chunked), "HTTP/1.1 413 Content Too Large");

    const QByteArray large = "{\"data\":{\"text\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}}";
    EXPECT_EQ(statusLine(request(p, post("no-such-endpoint", large, host(p) + bearer()))), "HTTP/1.1 501 Not Implemented");
    EXPECT_EQ(statusLine(request(p, post("no-such-endpoint", R"({"data":{}})", host(p)))), "HTTP/1.1 501 Not Implemented");
}

// Raises the limit of open files to `wanted`; false when the system does not allow it.
bool allowOpenFiles(rlim_t wanted)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur >= wanted;
}

// Two hundred clients, more than the server's slots, each asking again as
// soon as it is answered for a few seconds: keep-alive connections that are
// between two requests, and connections just taken whose request has not
// arrived yet, are never closed for the clients that wait. Every request is
// answered.
TEST(ManyClients, EveryRequestOfTwoHundredClientsIsAnswered)
{
    constexpr int clients = 200;
    if (!allowOpenFiles(rlim_t(2 * clients + 600)))
        GTEST_SKIP() << "needs " << 2 * clients + 600 << " open files";
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir folder;
    auto accounts = std::make_shared<orvane::platform::firebase::LocalAccountRegistry>(folder.path(), appStoreClock());
    CallableEndpointServer server(accounts, appStoreClock());
    ASSERT_TRUE(server.listen());
    const quint16 p = server.port();
    const QByteArray head = "HEAD / HTTP/1.1\r\n" + host(p) + "\r\n";

    std::atomic<int> answered{0};
    std::atomic<int> dropped{0};
    std::atomic<int> sample{0};
    QByteArray dropSample;
    whileServing([&] {
        const auto until = std::chrono::steady_clock::now() + 3s;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                std::unique_ptr<RawClient> client;
                while (std::chrono::steady_clock::now() < until) {
                    if (!client)
                        client = std::make_unique<RawClient>(p);
                    const QByteArray response = client->send(head) ? client->response() : QByteArray();
                    if (response.startsWith("HTTP/1.1 204")) {
                        ++answered;
                    } else {
                        if (sample.fetch_add(1) == 0)
                            dropSample = response.isEmpty() ? QByteArray("(closed unanswered)") : response;
                        ++dropped;
                    }
                    if (!response.startsWith("HTTP/1.1 204") || response.contains("Connection: close"))
                        client.reset();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        return QByteArray();
    });
    EXPECT_EQ(dropped.load(), 0) << "of " << answered.load() + dropped.load() << " requests; the first: "
                                 << dropSample.toStdString();
    EXPECT_GT(answered.load(), clients);
}

// 1,487 connections that never send a byte (many still in the system's queue,
// some not even accepted by it yet) hold every slot and the queue behind
// them; a real request that comes after them is served within a second. The
// server's clock does not move here: no time-out helps.
TEST(HalfOpenConnections, ARealRequestBehindAFloodIsServedWithinASecond)
{
    constexpr int flood = 1487;
    if (!allowOpenFiles(rlim_t(flood + 600)))
        GTEST_SKIP() << "needs " << flood + 600 << " open files";
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir folder;
    auto accounts = std::make_shared<orvane::platform::firebase::LocalAccountRegistry>(folder.path(), appStoreClock());
    CallableEndpointServer server(accounts, appStoreClock());
    ASSERT_TRUE(server.listen());
    const quint16 p = server.port();

    std::vector<int> silent;
    for (int i = 0; i < flood; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(p);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); // in progress, never written to
        silent.push_back(fd);
    }
    QElapsedTimer waited;
    waited.start();
    const QByteArray response = whileServing([p] {
        RawClient caller(p);
        caller.send("HEAD / HTTP/1.1\r\n" + host(p) + "\r\n");
        return caller.response();
    });
    const qint64 elapsedMs = waited.elapsed();
    for (const int fd : silent)
        ::close(fd);
    EXPECT_EQ(statusLine(response), "HTTP/1.1 204 No Content");
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 limitMs = 3000; // every step runs several times slower under the sanitizers
#else
    constexpr qint64 limitMs = 1000;
#endif
    EXPECT_LT(elapsedMs, limitMs);
}

// The same behind 1,487 connections that each sent the first half of a
// request line and then nothing: they hold every slot and the queue behind
// them, and the real request still comes through long before any time-out
// could help (the server's clock does not move). A second is the aim; the
// bound here leaves room for a loaded machine.
TEST(HalfOpenConnections, ARealRequestBehindAFloodOfHalfSentHeadsIsServedQuickly)
{
    constexpr int flood = 1487;
    if (!allowOpenFiles(rlim_t(flood + 600)))
        GTEST_SKIP() << "needs " << flood + 600 << " open files";
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir folder;
    auto accounts = std::make_shared<orvane::platform::firebase::LocalAccountRegistry>(folder.path(), appStoreClock());
    CallableEndpointServer server(accounts, appStoreClock());
    ASSERT_TRUE(server.listen());
    const quint16 p = server.port();

    std::vector<int> halfSent;
    const QByteArray half = "GET /slow HTTP/1.1\r\n" + host(p) + "X-Wait: ";
    for (int i = 0; i < flood; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(p);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            ::send(fd, half.constData(), size_t(half.size()), MSG_NOSIGNAL);
        halfSent.push_back(fd);
    }
    QElapsedTimer waited;
    waited.start();
    const QByteArray response = whileServing([p] {
        RawClient caller(p);
        caller.send("HEAD / HTTP/1.1\r\n" + host(p) + "\r\n");
        return caller.response();
    });
    const qint64 elapsedMs = waited.elapsed();
    for (const int fd : halfSent)
        ::close(fd);
    EXPECT_EQ(statusLine(response), "HTTP/1.1 204 No Content");
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 limitMs = 8000;
#else
    constexpr qint64 limitMs = 3000;
#endif
    EXPECT_LT(elapsedMs, limitMs);
}

// A server of its own on a manual clock, with few connections allowed.
class ConnectionLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        accounts = std::make_shared<orvane::platform::firebase::LocalAccountRegistry>(folder.path(), appStoreClock());
        server = std::make_unique<CallableEndpointServer>(accounts, appStoreClock());
        HttpLimits limits;
        limits.maxConnections = 4;
        limits.reservedForTrusted = 1;
        server->setLimits(limits);
        ASSERT_TRUE(server->listen());
        server->setHandler("echo", [](orvane::platform::firebase::CallableCall call) -> QCoro::Task<QVariant> {
            co_return QVariantMap{{"caller", call.callerUid}};
        });
    }

    QByteArray validToken()
    {
        const QString uid = accounts->signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
        return accounts->issueIdToken(uid).value().token.toUtf8();
    }

    // Lets the connection count reach `count` and the server's clock start ticking.
    void settle(int count)
    {
        waitUntil([&] { return server->openConnections() == count; }, 10000);
        drainEvents();
    }

    void advanceSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            clock.advance(1s);
    }

    // Runs `exchange` on a thread of its own and answers what it returns;
    // meanwhile the server's clock moves a second for every quarter second
    // of waiting (time for the listener's thread to take each tick and read
    // what came), at most `maxSeconds` in all; `secondsMoved` says how many.
    QByteArray answerWhileTicking(std::function<QByteArray()> exchange, int maxSeconds, int& secondsMoved)
    {
        std::future<QByteArray> answer = std::async(std::launch::async, std::move(exchange));
        secondsMoved = 0;
        QElapsedTimer sinceMove;
        sinceMove.start();
        while (answer.wait_for(0ms) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (sinceMove.elapsed() >= 250 && secondsMoved < maxSeconds) {
                clock.advance(1s);
                ++secondsMoved;
                sinceMove.restart();
            }
        }
        return answer.get();
    }

    FakeClock clock;
    FakeClockScope scope{clock};
    QTemporaryDir folder;
    std::shared_ptr<orvane::platform::firebase::LocalAccountRegistry> accounts;
    std::unique_ptr<CallableEndpointServer> server;
};

TEST_F(ConnectionLimitsTest, HalfOpenAndIdleConnectionsClose)
{
    const quint16 p = server->port();
    RawClient silent(p);
    RawClient halfHeader(p);
    ASSERT_TRUE(halfHeader.send("POST /x HTTP/1.1\r\nHost: 127.0.0.1:"));
    settle(2);
    advanceSeconds(3);
    EXPECT_EQ(server->openConnections(), 2) << "within the header time nothing closes";
    advanceSeconds(4);
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_TRUE(halfHeader.closedByServer());
}

TEST_F(ConnectionLimitsTest, OpenConnectionsAreCapped)
{
    const quint16 p = server->port();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<RawClient>(p));
    settle(4);
    // The system queues this one; the server takes it once a place is free.
    RawClient waiting(p);
    ASSERT_TRUE(waiting.send("GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n"));
    drainEvents();
    EXPECT_LE(server->openConnections(), 4);
    // Read while the server goes on serving: it takes the waiting connection
    // in its own event loop once a place is free.
    int secondsMoved = 0;
    EXPECT_EQ(statusLine(answerWhileTicking([&waiting] { return waiting.response(); }, 7, secondsMoved)),
        "HTTP/1.1 403 Forbidden");
}

// A body that trickles in (a byte every 4 s, never idle for the body's idle
// time) is cut off at the request's deadline.
TEST_F(ConnectionLimitsTest, ARequestHasADeadlineHoweverSteadilyItTrickles)
{
    const quint16 p = server->port();
    RawClient trickle(p);
    ASSERT_TRUE(trickle.send("POST /echo HTTP/1.1\r\n" + host(p) +
                             "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n"));
    settle(1);
    bool closed = false;
    for (int second = 0; second < 60 && !closed; second += 4) {
        if (!trickle.send("{"))
            closed = true;
        drainEvents();
        advanceSeconds(4);
        closed = closed || server->openConnections() == 0;
    }
    // The listener's thread may still be taking the last ticks.
    closed = closed || waitUntil([&] { return server->openConnections() == 0; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(trickle.closedByServer());
}

// Every slot held by a client without a token that sends its headers a byte
// at a time: a caller with a valid token still gets in within a tick or two,
// long before the slow clients' header time runs out.
TEST_F(ConnectionLimitsTest, SlowClientsWithoutATokenCannotHoldEverySlot)
{
    const quint16 p = server->port();
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawClient>(p));
        ASSERT_TRUE(slow.back()->send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1:"));
    }
    settle(4);
    const QByteArray token = validToken();
    const QByteArray body = R"({"data":{}})";
    int secondsMoved = 0;
    const QByteArray response = answerWhileTicking(
        [p, token, body] {
            RawClient caller(p);
            caller.send("POST /echo HTTP/1.1\r\n" + host(p) +
                        "Content-Type: application/json\r\nAuthorization: Bearer " + token +
                        "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            return caller.response();
        },
        3, secondsMoved);
    EXPECT_EQ(statusLine(response), "HTTP/1.1 200 OK");
    // Well inside the slow clients' header time (5 s).
    EXPECT_LE(secondsMoved, 2);
    EXPECT_LE(server->openConnections(), 4);
}

// A connection that the server has just taken from the queue is never closed
// to make room for the next waiting client, however quickly clients come: a
// burst of twelve callers on four places all get their answer.
TEST_F(ConnectionLimitsTest, FreshConnectionsAreNotClosedForLaterOnes)
{
    const quint16 p = server->port();
    const QByteArray head = "HEAD / HTTP/1.1\r\n" + host(p) + "\r\n";
    whileServing([&] {
        std::vector<std::unique_ptr<RawClient>> burst;
        for (int c = 0; c < 12; ++c) {
            burst.push_back(std::make_unique<RawClient>(p));
            EXPECT_TRUE(burst.back()->send(head));
        }
        for (auto& client : burst) {
            EXPECT_TRUE(client->response().startsWith("HTTP/1.1 204")) << "a caller was closed unanswered";
            client.reset(); // its place goes to the next in the queue
        }
        return QByteArray();
    });
}

// Three times as many keep-alive clients as slots, each asking again as soon
// as it is answered: every one is served while the others still ask.
TEST_F(ConnectionLimitsTest, ConnectionsAreServedInTurn)
{
    const quint16 p = server->port();
    constexpr int clients = 12;
    constexpr int patience = 300; // requests a client makes before giving up
    std::atomic<int> served{0};
    std::atomic<int> gaveUp{0};
    const QByteArray head = "HEAD / HTTP/1.1\r\n" + host(p) + "\r\n";
    whileServing([&] {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                bool answered = false;
                int asked = 0;
                auto client = std::make_unique<RawClient>(p);
                while (served.load() < clients && asked < patience) {
                    ++asked;
                    const QByteArray response = client->send(head) ? client->response() : QByteArray();
                    if (response.startsWith("HTTP/1.1 204")) {
                        if (!answered)
                            ++served;
                        answered = true;
                    }
                    if (response.isEmpty() || response.contains("Connection: close"))
                        client = std::make_unique<RawClient>(p);
                }
                if (!answered || asked >= patience)
                    ++gaveUp;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        return QByteArray();
    });
    EXPECT_EQ(served.load(), clients);
    EXPECT_EQ(gaveUp.load(), 0);
}

} // namespace
