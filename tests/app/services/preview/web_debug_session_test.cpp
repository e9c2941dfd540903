// The web preview session against real servers and fake tools: the static
// server's answers (index, folders, MIME types, import map, containment, Host
// check), the Next.js dev server's launch, address, early exit and readiness
// wait, the browser launch, and the stop that runs once and leaves nothing.

#include "services/preview/preview_state_error.h"
#include "services/preview/safari_preview_helper.h"
#include "services/preview/web_debug_session.h"

#include "infra/crash/guarded_scope.h"

#include "support/coro_test.h"
#include "support/fake_tool_bin.h"
#include "support/fake_web_preview_runtimes.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A port the session may take later: one below the system's range of
// passing ports (32768 and up on Linux), which other programs' outgoing
// connections and port-0 listeners draw from, free when it is picked.
int pickFreePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // bounded(12000) gives 0 to 11999, so the ports run from 20000 to 31999 and stay below
        // 32768.
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        // The probe closes at the end of each turn, so the port returned is free again for the
        // session to take.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    // After 200 taken ports the system picks one, which may then lie in the range avoided above.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool portBindable(int port)
{
    // The probe closes on return, so the check does not itself hold the port. Tests use it after a
    // stop or a failed start to show that the session's server has let go.
    QTcpServer probe;
    return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
}

QString readFileText(const QString& path)
{
    QFile file(path);
    // A file that is missing gives the same empty text as an empty one, so callers can poll for a
    // log that a tool has yet to write.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct RawResponse {
    // Stays 0 when no status line came, which matches no expected status.
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One request with the Host header given, read to the end of its body while
// the event loop runs (the server answers on this thread).
RawResponse rawRequest(int port, const QByteArray& method, const QByteArray& path, const QByteArray& host)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
    // The wait has to run the event loop: a blocking wait would keep a server on this thread from
    // accepting the connection.
    processEventsWhile([&] { return socket.state() != QAbstractSocket::ConnectedState; }, 5000);
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n");
    QByteArray data;
    RawResponse response;
    // Each call moves the newly arrived bytes into data and looks at the whole again, so it may be
    // called any number of times. It is true once the head and the announced number of body bytes
    // are there.
    const auto complete = [&] {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // Without a Content-Length the length stays -1 and the response never counts as complete;
        // reading then ends when the connection closes or the 5 s are over.
        qsizetype length = -1;
        for (const QByteArray& line : data.left(end).split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:"))
                length = lower.mid(15).trimmed().toLongLong();
            // Names are compared in lower case, but the value is cut from the original line so
            // that its case is kept. 13 is the length of "content-type:", as 15 is that of
            // "content-length:".
            if (lower.startsWith("content-type:"))
                response.contentType = line.trimmed().mid(13).trimmed();
        }
        // The 4 is the blank line "\r\n\r\n" between head and body: with the head ending at 100
        // and a length of 20, data must hold 124 bytes.
        return length >= 0 && data.size() - end - 4 >= length;
    };
    // complete() comes first in the condition, so bytes that arrived together with the closing of
    // the connection are still read before the state ends the loop.
    processEventsWhile([&] { return !complete() && socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    // "HTTP/1.1 " takes nine characters, so the three digits of the status start at index 9.
    response.status = data.mid(9, 3).toInt();
    response.body = data.mid(data.indexOf("\r\n\r\n") + 4);
    return response;
}

// One request on a blocking socket, never running the event loop: only a
// server on a thread of its own answers it. Reads the head and at most
// `bodyLimit` bytes of the body; every receive gives up after 10 s.
struct BlockingResponse {
    QByteArray head;
    QByteArray body;
};

BlockingResponse blockingRequest(int port, const QByteArray& request, qint64 bodyLimit)
{
    // Closed on exec, so that a tool started meanwhile does not inherit the connection and keep it
    // open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    BlockingResponse response;
    // The whole request has to go out in one send, or the response stays empty. MSG_NOSIGNAL turns
    // a connection closed by the server into an error return; without it SIGPIPE would end the
    // test program.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        QByteArray received;
        char buffer[65536];
        while (true) {
            // With a limit of 0 the loop ends as soon as the head is complete, which suits an
            // answer whose body does not matter.
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0 && received.size() - end - 4 >= bodyLimit)
                break;
            // 0 means the server closed the connection, a negative value an error or the time-out.
            // Either ends the loop, and the caller judges by what has arrived.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        const qsizetype end = received.indexOf("\r\n\r\n");
        response.head = received.left(end);
        // The last receive can bring up to 64 KiB at once, so the body is cut back to the limit.
        response.body = end < 0 ? QByteArray() : received.mid(end + 4, bodyLimit);
    }
    ::close(fd);
    return response;
}

// The resident memory of this process, in MiB.
qint64 residentMiB()
{
    // The second field of statm is the number of resident pages: 25600 pages of 4096 bytes make
    // 100 MiB. Where the file does not exist the result is 0, so a difference of two readings is 0
    // as well.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Gives each test a project folder, a folder of fake tools, a fake DevTools server and two ports
// of its own. The settings are shared state outside the fixture: SetUp() installs them, TearDown()
// takes them back, and a test that changes m_settings in between has to call applySettings() for
// the change to count.
class WebDebugSessionTest : public ::testing::Test {
    // The test as the session's listener.
    class Listener final : public WebDebugSessionListener {
    public:
        // Holds only a reference, so the fixture has to outlive the session that reports here;
        // TearDown() stops that session first.
        explicit Listener(WebDebugSessionTest& test) : m_test(test) {}
        void log(const QString& line) override
        {
            // Stored before the hook runs, so the hook finds its own line in the log already.
            m_test.m_log << line;
            if (m_test.m_onLog)
                m_test.m_onLog(line);
        }
        void browserClosed() override { ++m_test.m_browserClosed; }
        // Called while the start is still running. This is how a test gets at a session whose
        // start fails or is to be stopped midway, when starting() returns none.
        void sessionCreated(std::shared_ptr<WebDebugSession> session) override { m_test.m_created = std::move(session); }

    private:
        WebDebugSessionTest& m_test;
    };

public:
    void SetUp() override
    {
        m_settings.staticPort = pickFreePort();
        // The two ports are drawn independently, so the draw is repeated until they differ;
        // otherwise the static server and the dev server could be given the same one.
        do
            m_settings.nextPort = pickFreePort();
        while (m_settings.nextPort == m_settings.staticPort);
        // Points the session at the recording server, so its DevTools requests, such as closing a
        // page, land where a test can count them.
        m_settings.devToolsPort = int(m_devTools.port());
        m_settings.browserExecutable = m_bin.add(QStringLiteral("browser"));
        // An empty JSON list: no open pages, unless a test sets a reply of its own.
        m_devTools.setDefaultReply({200, "[]"});
        m_bin.setEnv("FAKE_BROWSER_LOG", browserLog().toUtf8());
        WebDebugHelper::Testing::setSettings(m_settings);
    }
    void TearDown() override
    {
        // Null when the test expected the start to fail. A test may have stopped the session
        // already, since a further stop is allowed.
        if (m_session)
            runTask(m_session->stop());
        // Clears the override, so that no later test runs with this fixture's ports and tool
        // paths.
        WebDebugHelper::Testing::setSettings(std::nullopt);
    }

    QString root() const { return m_project.path(); }
    QString file(const QString& relative) const { return m_project.path() + u'/' + relative; }
    QString browserLog() const { return m_bin.root() + QStringLiteral("/browser.log"); }
    // Ends in a slash, unlike the address of a Next.js server, which the session reports without
    // one.
    QString staticUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_settings.staticPort); }
    void applySettings() { WebDebugHelper::Testing::setSettings(m_settings); }

    // Only builds the task; start() and startFailure() run it. The first lets an exception through
    // to the test, the second turns it into text.
    QCoro::Task<std::shared_ptr<WebDebugSession>> starting(PreviewTargetPlatform target)
    {
        return WebDebugHelper::start(root(), target, std::make_shared<Listener>(*this), m_runtimes);
    }
    std::shared_ptr<WebDebugSession> start(PreviewTargetPlatform target = PreviewTargetPlatform::chrome)
    {
        // Kept in the fixture so that TearDown() stops it even when an assertion ends the test
        // early.
        m_session = runTask(starting(target));
        return m_session;
    }
    // The failure text of a start that fails.
    QString startFailure(PreviewTargetPlatform target = PreviewTargetPlatform::chrome)
    {
        try {
            // The session is kept here too: if the start succeeds against expectation, TearDown()
            // still stops it, and the text returned below matches no expected message.
            m_session = runTask(starting(target));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(started)");
    }
    // The arguments of the first browser started, once it has written them.
    QStringList browserArguments() const
    {
        // The fake browser writes one argument per line and ends the list with a line "--".
        // Waiting for that line avoids reading a list that is only half written.
        processEventsWhile([this] { return !readFileText(browserLog()).contains(QStringLiteral("--\n")); }, 5000);
        QStringList lines = readFileText(browserLog()).split(u'\n');
        // indexOf() compares whole lines, so "--no-first-run" is not taken for the end mark, and
        // the arguments of a second browser would be left out.
        return lines.mid(0, lines.indexOf(QStringLiteral("--")));
    }

    // A Next.js project whose fake next prints `output` and stays.
    void nextProject(const QByteArray& output, const QByteArray& sleep = "600")
    {
        writeTreeFile(file("next.config.js"), "module.exports = {};\n");
        // The output goes through a file, and the tool gets only its path in the environment, so
        // the text can hold several lines.
        writeTreeFile(m_bin.root() + QStringLiteral("/next.out"), output);
        m_bin.add(QStringLiteral("next"));
        m_bin.setEnv("FAKE_NEXT_OUTPUT", (m_bin.root() + QStringLiteral("/next.out")).toUtf8());
        // "600" keeps the fake server running for the length of a test; "0" lets it exit at once.
        m_bin.setEnv("FAKE_NEXT_SLEEP", sleep);
        // Takes the port from m_settings at this moment, so a test that changes the port has to do
        // so first. The last member, the launch's own environment, is left empty for a test to
        // fill.
        m_runtimes.launch = CliLaunch{m_bin.folder() + QStringLiteral("/next"),
                                      {"dev", "--port", QString::number(m_settings.nextPort), "--hostname", "127.0.0.1"},
                                      std::nullopt};
    }

    QTemporaryDir m_project;
    FakeToolBin m_bin;
    RecordingHttpServer m_devTools;
    FakeWebPreviewRuntimes m_runtimes;
    WebDebugSettings m_settings;
    // Set only by a start that succeeded; m_created is set by the listener as well when the start
    // fails later.
    std::shared_ptr<WebDebugSession> m_session;
    std::shared_ptr<WebDebugSession> m_created;
    QStringList m_log;
    // Runs inside the session's own call to log(), so a hook that wants to stop the session has to
    // put that off to the event loop.
    std::function<void(const QString&)> m_onLog;
    int m_browserClosed = 0;
};

TEST_F(WebDebugSessionTest, StaticServerAnswersFilesOfTheProjectOnly)
{
    writeTreeFile(file("index.html"), "<html><head></head><body><script type=\"module\" src=\"main.js\"></script></body></html>");
    writeTreeFile(file("main.js"), "import * as THREE from 'three';\n");
    // On a file system that tells case apart, Docs and docs are two folders, one with an index
    // page and one without.
    writeTreeFile(file("Docs/INDEX.HTML"), "<html><head></head><body>docs</body></html>");
    writeTreeFile(file("docs/page.html"), "<html><head></head><body>page</body></html>");
    writeTreeFile(file("about/index.html"), "about");
    // Each file holds its own name, so a body shows which file was served.
    for (const char* name : {"img.png", "icon.svg", "mod.wasm", "APP.JS", "lib.mjs", "style.css", "data.json",
                             "old.htm", "font.woff2", "outside.txt", "my file.txt"})
        writeTreeFile(file(name), name);
    writeTreeFile(file("orvane-runtime/three/build/three.module.js"), "project copy");
    QTemporaryDir elsewhere;
    writeTreeFile(elsewhere.path() + QStringLiteral("/secret.txt"), "secret");
    // Both links lie inside the project and lead out of it, one through a folder and one straight
    // to a file; both are expected to give 404.
    ASSERT_TRUE(QFile::link(elsewhere.path(), file("link")));
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/secret.txt"), file("secret-link.txt")));
    // The project's secrets and version control are not the site's; a site's
    // ".well-known" is.
    writeTreeFile(file(".env"), "API_KEY=live-secret");
    writeTreeFile(file(".git/config"), "[remote] url = secret");
    writeTreeFile(file("docs/.npmrc"), "//registry/:_authToken=secret");
    writeTreeFile(file(".well-known/security.txt"), "Contact: security");
    // The names of these links look harmless while their targets are hidden, so the rule has to
    // look at the file a path resolves to and not only at the path requested.
    ASSERT_TRUE(QFile::link(file(".env"), file("env.txt")));
    ASSERT_TRUE(QFile::link(file(".git"), file("vcs")));
    m_runtimes.three = true;

    const std::shared_ptr<WebDebugSession> session = start();
    ASSERT_EQ(session->previewUrl(), staticUrl());
    EXPECT_EQ(m_created, session) << "the session reached its owner";
    EXPECT_FALSE(session->buildProcessPid());
    EXPECT_TRUE(m_log.contains(QStringLiteral("Serving ") + staticUrl()));

    const int port = m_settings.staticPort;
    // The name has to be this address, localhost or [::1]. It is compared as a whole:
    // "127.0.0.1.evil.example" begins with the right address and still gets 403, as does an empty
    // Host.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray js = "application/javascript; charset=utf-8";
    const QByteArray octets = "application/octet-stream";
    const QByteArray importMap = "<script type=\"importmap\" data-orvane-preview=\"true\">";
    // An empty type, bodyHas or bodyLacks means that this part is not checked.
    struct Row {
        QByteArray method;
        QByteArray path;
        QByteArray host;
        int status;
        QByteArray type;
        QByteArray bodyHas;    // the body holds this
        QByteArray bodyLacks;  // and not this
    };
    const QByteArray notFound = "<!DOCTYPE html><html><body><h1>404</h1></body></html>";
    // Only index pages, in any case of letters, take the import map; docs/page.html and old.htm go
    // out without it. A folder is not mapped to its index page, so /about/ gives 404 although
    // about/index.html exists. Dots that climb above the root stop there: /docs/../../outside.txt
    // becomes /outside.txt, a project file despite its name. Escapes are decoded before the check
    // for hidden names, so /%2Egit/config fares like /.git/config.
    const QList<Row> rows{
        {"GET", "/", host, 200, html, importMap, {}},
        {"POST", "/", host, 200, html, importMap, {}},
        {"GET", "/index.html", "localhost:" + QByteArray::number(port), 200, html, importMap, {}},
        {"GET", "/index.html", "[::1]:" + QByteArray::number(port), 200, html, importMap, {}},
        {"GET", "/Docs/INDEX.HTML", host, 200, html, importMap, {}},
        {"GET", "/docs/page.html", host, 200, html, "page", importMap},
        {"GET", "/about/", host, 404, html, notFound, {}},
        {"GET", "/about", host, 404, html, notFound, {}},
        {"GET", "/missing.js", host, 404, html, notFound, {}},
        {"GET", "/img.png", host, 200, octets, "img.png", {}},
        {"GET", "/icon.svg", host, 200, octets, {}, {}},
        {"GET", "/mod.wasm", host, 200, octets, {}, {}},
        {"GET", "/font.woff2", host, 200, octets, {}, {}},
        {"GET", "/APP.JS", host, 200, js, "APP.JS", {}},
        {"GET", "/lib.mjs", host, 200, js, {}, {}},
        {"GET", "/style.css", host, 200, "text/css; charset=utf-8", {}, {}},
        {"GET", "/data.json", host, 200, "application/json; charset=utf-8", {}, {}},
        {"GET", "/old.htm", host, 200, html, "old.htm", importMap},
        {"GET", "/../outside.txt", host, 200, octets, "outside.txt", {}},
        {"GET", "/docs/../../outside.txt", host, 200, octets, "outside.txt", {}},
        {"GET", "/my%20file.txt", host, 200, octets, "my file.txt", {}},
        {"GET", "/link/secret.txt", host, 404, html, notFound, {}},
        {"GET", "/secret-link.txt", host, 404, html, notFound, {}},
        {"GET", "/orvane-runtime/three/build/three.module.js", host, 200, js, "project copy", {}},
        {"GET", "/.env", host, 404, html, notFound, "secret"},
        {"GET", "/.git/config", host, 404, html, notFound, "secret"},
        {"GET", "/%2Egit/config", host, 404, html, notFound, "secret"},
        {"GET", "/docs/../.git/config", host, 404, html, notFound, "secret"},
        {"GET", "/docs/.npmrc", host, 404, html, notFound, "secret"},
        {"GET", "/env.txt", host, 404, html, notFound, "secret"},
        {"GET", "/vcs/config", host, 404, html, notFound, "secret"},
        {"GET", "/.well-known/security.txt", host, 200, octets, "Contact: security", {}},
        {"GET", "/", "evil.example:" + QByteArray::number(port), 403, {}, {}, importMap},
        {"GET", "/", "127.0.0.1.evil.example", 403, {}, {}, importMap},
        {"GET", "/", "", 403, {}, {}, importMap},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method.toStdString() + ' ' + row.path.toStdString() + " Host " + row.host.toStdString());
        const RawResponse response = rawRequest(port, row.method, row.path, row.host);
        EXPECT_EQ(response.status, row.status);
        if (!row.type.isEmpty()) {
            EXPECT_EQ(response.contentType, row.type);
        }
        if (!row.bodyHas.isEmpty()) {
            EXPECT_TRUE(response.body.contains(row.bodyHas)) << response.body.toStdString();
        }
        if (!row.bodyLacks.isEmpty()) {
            EXPECT_FALSE(response.body.contains(row.bodyLacks)) << response.body.toStdString();
        }
    }
    // The import map is added to the answer alone; neither a temporary copy nor a changed page may
    // be left in the project.
    EXPECT_FALSE(QFile::exists(file("index.html.tmp")));
    EXPECT_FALSE(readFileText(file("index.html")).contains(QString::fromUtf8(importMap))) << "nothing written to disk";

    // A managed runtime answers its own paths before the project.
    writeTreeFile(elsewhere.path() + QStringLiteral("/three.module.js"), "managed copy");
    // Added while the server runs, and the next request already gets it: the runtime files are
    // looked up for each request, not once at the start.
    m_runtimes.runtimeFiles.insert(QStringLiteral("orvane-runtime/three/build/three.module.js"),
                                   elsewhere.path() + QStringLiteral("/three.module.js"));
    EXPECT_EQ(rawRequest(port, "GET", "/orvane-runtime/three/build/three.module.js", host).body, "managed copy");

    // An index page that is not UTF-8 cannot take the import map: 500; other
    // pages go out as they are.
    writeTreeFile(file("index.html"), "<html>\xff\xfe</html>");
    writeTreeFile(file("docs/page.html"), "<html>\xff</html>");
    const RawResponse broken = rawRequest(port, "GET", "/", host);
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, "Debug preview server error.");
    EXPECT_EQ(rawRequest(port, "GET", "/docs/page.html", host).body, "<html>\xff</html>");
}

// A 1 GiB file (sparse: it takes no room on disk) goes out in chunks from the
// server's own thread: a request answers while this thread runs no events,
// ranges answer their bytes, and the whole file is served without being read
// into memory.
TEST_F(WebDebugSessionTest, LargeFilesAreStreamedOffTheUiThreadWithRanges)
{
    writeTreeFile(file("index.html"), "<html><head></head><body></body></html>");
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    {
        // The block closes the file, so the tail is on disk before the server opens it.
        QFile big(file("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(gib));
        // The tail takes the offsets 1073741820 to 1073741823, the last four of 1073741824 bytes;
        // what lies before them reads as zeros.
        big.seek(gib - 4);
        big.write("tail");
    }
    start();
    const int port = m_settings.staticPort;
    // Left without the closing blank line, so that a Range line can follow; each use adds the
    // final "\r\n" itself.
    const QByteArray get = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    struct Row {
        const char* name;
        QByteArray range;
        QByteArray status;
        QByteArray contentRange;
        QByteArray body;
    };
    // Ranges count from 0 and include their last byte. "-4" means the last four bytes and so
    // starts at 1073741824 - 4 = 1073741820, and an offset of 1073741822 leaves two bytes, "il".
    // An offset equal to the size is the first one outside the file and gives 416 with the size
    // alone.
    const QList<Row> rows{
        {"the last bytes", "Range: bytes=-4\r\n", "HTTP/1.1 206", "Content-Range: bytes 1073741820-1073741823/1073741824",
         "tail"},
        {"from an offset to the end", "Range: bytes=1073741822-\r\n", "HTTP/1.1 206",
         "Content-Range: bytes 1073741822-1073741823/1073741824", "il"},
        {"the first bytes", "Range: bytes=0-2\r\n", "HTTP/1.1 206", "Content-Range: bytes 0-2/1073741824",
         QByteArray(3, '\0')},
        {"past the end", "Range: bytes=1073741824-\r\n", "HTTP/1.1 416", "Content-Range: bytes */1073741824", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expected body's length is the limit. It is 0 in the 416 row, so there the request
        // returns once the head is in.
        const BlockingResponse response = blockingRequest(port, get + row.range + "\r\n", row.body.size());
        EXPECT_TRUE(response.head.startsWith(row.status)) << response.head.toStdString();
        EXPECT_TRUE(response.head.contains(row.contentRange)) << response.head.toStdString();
        EXPECT_EQ(response.body, row.body);
    }

    const qint64 before = residentMiB();
    // Takes 8 MiB and then closes the connection, so the server is cut off in the middle of the
    // file, and the Content-Length alone shows that all of it was on offer.
    const BlockingResponse whole = blockingRequest(port, get + "\r\n", 8 * 1024 * 1024);
    EXPECT_TRUE(whole.head.startsWith("HTTP/1.1 200")) << whole.head.toStdString();
    EXPECT_TRUE(whole.head.contains("Content-Length: 1073741824"));
    EXPECT_TRUE(whole.head.contains("Accept-Ranges: bytes"));
    EXPECT_EQ(whole.body.size(), 8 * 1024 * 1024);
    // The 8 MiB received belong to this same process, so some growth is expected; 128 MiB leave
    // room for that and for buffers, while a file held in memory would add about 1024.
    EXPECT_LT(residentMiB() - before, 128) << "the file was read into memory";
}

TEST_F(WebDebugSessionTest, StartFailuresStopTheSessionFirst)
{
    struct Row {
        const char* name;
        // Changes the fixture just before the start. What a row changes has to be undone at the
        // end of the loop, or the next row starts from it.
        std::function<void(WebDebugSessionTest&)> arrange;
        PreviewTargetPlatform target;
        QString message;
    };
    const QList<Row> rows{
        {"no folder", [](WebDebugSessionTest& t) { t.m_project.remove(); }, PreviewTargetPlatform::chrome,
         "Project folder not found on disk."},
        {"no entry", [](WebDebugSessionTest&) {}, PreviewTargetPlatform::chrome,
         "No index.html or Next.js project found. Add a web entry file first."},
        {"Safari here",
         [](WebDebugSessionTest& t) { writeTreeFile(t.file("index.html"), "<html></html>"); },
         PreviewTargetPlatform::safari, "Safari was not found on this machine."},
        {"no npm",
         [](WebDebugSessionTest& t) {
             t.nextProject("");
             t.m_runtimes.npmReady = false;
         },
         PreviewTargetPlatform::chrome, "Node.js/npm is required for Next.js debug. Finish web runtime setup first."},
        {"no next",
         [](WebDebugSessionTest& t) {
             // nextProject() fills in the launch, so taking it away has to come second.
             t.nextProject("");
             t.m_runtimes.launch.reset();
         },
         PreviewTargetPlatform::chrome, "Next.js is not installed in this project."},
        {"exit 0 before ready", [](WebDebugSessionTest& t) { t.nextProject("starting\n", "0"); },
         PreviewTargetPlatform::chrome, "Next.js dev server exited with code 0."},
        {"exit 3 before ready",
         [](WebDebugSessionTest& t) {
             t.nextProject("Error: boom\n", "0");
             t.m_bin.setEnv("FAKE_NEXT_EXIT", "3");
         },
         PreviewTargetPlatform::chrome, "Next.js dev server exited with code 3."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.target == PreviewTargetPlatform::safari && SafariPreviewHelper::isAvailable())
            continue;
        // Forgets the previous row's session; otherwise a start that fails before it makes one
        // would be judged by the old one.
        m_created.reset();
        row.arrange(*this);
        EXPECT_EQ(startFailure(row.target), row.message);
        // Some starts fail before a session exists, so its end is checked only when the listener
        // was given one.
        if (m_created) {
            EXPECT_TRUE(m_created->isStopped());
            EXPECT_FALSE(m_created->buildProcessPid());
        }
        EXPECT_TRUE(portBindable(m_settings.staticPort));
        m_bin.setEnv("FAKE_NEXT_EXIT", "0");
        m_runtimes.npmReady = true;
        // Clears the entry files of this row, and brings the folder back for the row that removed
        // it. The launch needs no reset, as nextProject() sets it anew.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
    }
    if (WebDebugHelper::resolveChromeExecutable()) // a machine with Chrome cannot show its absence
        return;
    // With no fake browser set, the start has to look for a real Chrome, which the check above has
    // found to be absent.
    m_settings.browserExecutable.reset();
    applySettings();
    m_created.reset();
    writeTreeFile(file("index.html"), "<html></html>");
    EXPECT_EQ(startFailure(PreviewTargetPlatform::chrome),
              "Google Chrome was not found. Install it to open the preview.");
    EXPECT_FALSE(m_created) << "no session before the browser check";
}

TEST_F(WebDebugSessionTest, NextDevServerRunsWithItsLaunchAndTakesTheAddressItPrints)
{
    // Listens on a port other than nextPort, so the test can tell the printed address from the one
    // the launch asked for.
    RecordingHttpServer dev;
    // A 404 is enough to count as ready: the server is up, even if the page is missing. A 500 is
    // not, as the next test shows.
    dev.setDefaultReply({404, "not here", "text/html"});
    nextProject("   \n- Local:        http://localhost:" + QByteArray::number(dev.port()) + "/\n\n ✓ Ready in 1.2s\n");
    const QString argumentsLog = m_bin.root() + QStringLiteral("/next.args");
    const QString environmentLog = m_bin.root() + QStringLiteral("/next.env");
    m_bin.setEnv("FAKE_NEXT_LOG", argumentsLog.toUtf8());
    m_bin.setEnv("FAKE_NEXT_ENV_LOG", environmentLog.toUtf8());
    // NODE_PATH is set both here and in the launch's own environment. The fake tool's log below
    // shows /managed/node_modules, so the launch's value wins.
    m_runtimes.nodeEnvironmentOverlay = {{"NODE_PATH", "/from/node"}, {"ORVANE_KEPT", "1"}};
    m_runtimes.launch->environment = QMap<QString, QString>{{"NODE_PATH", "/managed/node_modules"}};

    const std::shared_ptr<WebDebugSession> session = start(PreviewTargetPlatform::firefox);
    const QString port = QString::number(m_settings.nextPort);
    EXPECT_EQ(m_runtimes.launchRequests, (QList<QStringList>{{"dev", "--port", port, "--hostname", "127.0.0.1"}}));
    EXPECT_EQ(readFileText(argumentsLog), QStringLiteral("dev --port %1 --hostname 127.0.0.1\n").arg(port));
    // The tool reports its working folder with links resolved, so the expected path has to be the
    // canonical one in case the temporary folder lies behind a link.
    EXPECT_EQ(readFileText(environmentLog),
              QStringLiteral("cwd=%1 NODE_PATH=/managed/node_modules\n").arg(QFileInfo(root()).canonicalFilePath()));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(dev.port());
    EXPECT_EQ(session->previewUrl(), address) << "localhost becomes 127.0.0.1, no slash is added";
    EXPECT_FALSE(dev.requests().isEmpty()) << "the wait probed the printed address";
    EXPECT_TRUE(session->buildProcessPid().has_value());
    EXPECT_TRUE(m_log.contains(QStringLiteral("Starting Next.js on port %1…").arg(port)));
    EXPECT_TRUE(m_log.contains(QStringLiteral("- Local:        http://localhost:%1/").arg(dev.port())));
    // A null QString compares equal to an empty one, so this finds any empty line in the log.
    EXPECT_FALSE(m_log.contains(QString())) << "blank lines are not logged";
    EXPECT_TRUE(m_log.contains(QStringLiteral("Next.js ready at ") + address));
    EXPECT_EQ(m_log.last(), QStringLiteral("Preview: ") + address);

    const QStringList firefox = browserArguments();
    ASSERT_EQ(firefox.size(), 5);
    EXPECT_EQ(firefox[0], "--profile");
    // The profile folder carries the same prefix for Firefox as for Chrome.
    EXPECT_TRUE(firefox[1].startsWith(QDir::tempPath() + QStringLiteral("/orvane_web_debug_chrome_")));
    EXPECT_EQ(firefox.mid(2), (QStringList{"--no-remote", "--new-instance", address}));
}

TEST_F(WebDebugSessionTest, ReadinessWaitBacksOffAndNamesTheLastError)
{
    RecordingHttpServer dev;
    dev.setDefaultReply({500, "boom", "text/html"});
    m_settings.nextTimeout = 1000ms;
    applySettings();
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(dev.port());
    struct Row {
        const char* name;
        QByteArray printed;
        QString lastError;
        // Pauses of 50, 80, 110 … ms (and 100 ms looks at a readiness not
        // yet reported) leave room for at most this many probes in a second.
        int mostProbes;
    };
    // The ready row has pauses alone: 50 + 80 + 110 + 140 + 170 + 200 + 230 = 980 ms, so eight
    // probes fit into the second and 9 leaves one to spare. The other row also waits for the
    // readiness line, hence its lower limit.
    const QList<Row> rows{
        {"not ready", address + "\n", "HTTP 500", 6},
        {"ready", address + "\nready - started server on 0.0.0.0:1\n", "HTTP 500 after Ready", 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share one server, so only requests after this count belong to the row.
        const qsizetype before = dev.requests().size();
        nextProject(row.printed);
        EXPECT_EQ(startFailure(),
                  "Debug preview server did not become ready in time. 1s timeout. Last error: " + row.lastError + ".");
        const qsizetype probes = dev.requests().size() - before;
        // One probe would not show that the wait tries again.
        EXPECT_GE(probes, 2);
        EXPECT_LE(probes, row.mostProbes);
    }
}

TEST_F(WebDebugSessionTest, ChromeLaunchWatchesTheBrowserAndStopRunsOnceAndLeavesNothing)
{
    writeTreeFile(file("index.html"), "<html></html>");
    // The page's address says localhost while the session's says 127.0.0.1. The page is still to
    // be closed, so the two have to be treated as the same host.
    const QByteArray page = "[{\"type\":\"page\",\"id\":\"tab-1\",\"url\":\"http://localhost:"
        + QByteArray::number(m_settings.staticPort) + "/\"}]";
    m_devTools.setDefaultReply({200, page});
    const std::shared_ptr<WebDebugSession> session = start(PreviewTargetPlatform::chrome);
    const QStringList chrome = browserArguments();
    ASSERT_EQ(chrome.size(), 5);
    EXPECT_EQ(chrome[0], QStringLiteral("--remote-debugging-port=%1").arg(m_settings.devToolsPort));
    ASSERT_TRUE(chrome[1].startsWith(QStringLiteral("--user-data-dir=") + QDir::tempPath()
                                     + QStringLiteral("/orvane_web_debug_chrome_")));
    // 16 is the length of "--user-data-dir=". The path is kept to check that the folder exists now
    // and is gone after the stop.
    const QString profile = chrome[1].mid(16);
    EXPECT_TRUE(QFileInfo(profile).isDir());
    EXPECT_EQ(chrome.mid(2), (QStringList{"--no-first-run", "--no-default-browser-check", staticUrl()}));
    EXPECT_TRUE(m_log.contains(QStringLiteral("DevTools: http://127.0.0.1:%1").arg(m_settings.devToolsPort)));
    EXPECT_EQ(m_log.last(), QStringLiteral("Preview: ") + staticUrl());

    // Two stops share one run: the preview's page is closed once.
    bool first = false;
    bool second = false;
    // The lambda captures nothing and takes the session as a parameter: parameters are copied into
    // the coroutine's frame, while captures would go with the temporary lambda at the first wait.
    GuardedScope::start([](std::shared_ptr<WebDebugSession> s, bool& done) -> QCoro::Task<void> {
        auto stopping = s->stop();
        co_await stopping;
        done = true;
    }(session, first));
    // Started before the event loop runs again, so this stop is asked for right behind the first.
    GuardedScope::start([](std::shared_ptr<WebDebugSession> s, bool& done) -> QCoro::Task<void> {
        auto stopping = s->stop();
        co_await stopping;
        done = true;
    }(session, second));
    ASSERT_TRUE(processEventsWhile([&] { return !first || !second; }, 20000));
    int closes = 0;
    for (const auto& request : m_devTools.requests())
        closes += request.path == QStringLiteral("/json/close/tab-1") ? 1 : 0;
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(QFileInfo::exists(profile)) << "the profile went";
    EXPECT_TRUE(portBindable(m_settings.staticPort));
    EXPECT_EQ(session->previewUrl(), staticUrl()) << "the address stays after stop";
    EXPECT_EQ(m_browserClosed, 0) << "a stopped session reports no closed browser";
    // A stop after the finished one has to return as well; TearDown() asks for yet another.
    runTask(session->stop());
}

TEST_F(WebDebugSessionTest, ABrowserThatQuitsEndsThePreview)
{
    writeTreeFile(file("index.html"), "<html></html>");
    // The fake browser exits at once without an error, which counts as the user closing it; a
    // browser that fails with code 1 is treated differently in the next test.
    m_bin.setEnv("FAKE_BROWSER_SLEEP", "0");
    start(PreviewTargetPlatform::chrome);
    EXPECT_TRUE(processEventsWhile([&] { return m_browserClosed == 0; }, 10000));
    EXPECT_EQ(m_browserClosed, 1);
}

// A browser that cannot start says why on its output and ends with code 1:
// the log tells it, nothing is reported as closed, and the page is still
// served.
TEST_F(WebDebugSessionTest, ABrowserThatCannotStartIsReportedAndThePreviewStaysServed)
{
    writeTreeFile(file("index.html"), "<html>still here</html>");
    // Only the text behind the bracketed prefix is expected in the log; process, time and source
    // place are dropped.
    m_bin.setEnv("FAKE_BROWSER_FAIL", "[7:7:0101/000000.000:ERROR:zygote_host_impl_linux.cc(100)] Running as root "
                                      "without --no-sandbox is not supported.");
    const std::shared_ptr<WebDebugSession> session = start(PreviewTargetPlatform::chrome);
    const QString served = QStringLiteral("The preview is still served at ") + staticUrl()
                           + QStringLiteral(": open the address in a browser.");
    // This line is the one waited for; the reason checked next has to be in the log by then.
    ASSERT_TRUE(processEventsWhile([&] { return !m_log.contains(served); }, 10000)) << qPrintable(m_log.join('\n'));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Google Chrome could not start (exit code 1): Running as root without "
                                              "--no-sandbox is not supported.")))
        << qPrintable(m_log.join('\n'));
    EXPECT_EQ(m_browserClosed, 0);
    // The browser's failure does not end the session, and the request below shows that the server
    // still answers.
    EXPECT_FALSE(session->isStopped());
    const RawResponse page = rawRequest(m_settings.staticPort, "GET", "/",
                                        "127.0.0.1:" + QByteArray::number(m_settings.staticPort));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("still here"));
}

TEST_F(WebDebugSessionTest, AStopDuringStartFailsItAndReleasesWhatCameLate)
{
    struct Row {
        const char* name;
        bool next;
        QString stopAtLine;
    };
    const QList<Row> rows{
        {"during the npm step", false, "Preparing static web preview…"},
        {"while the dev server starts", true, "Starting Next.js on port"},
    };
    const QString pidFile = m_bin.root() + QStringLiteral("/next.pid");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the number of an earlier process could be read as that of the new one.
        QFile::remove(pidFile);
        if (row.next) {
            nextProject("");
            m_bin.setEnv("FAKE_NEXT_PID", pidFile.toUtf8());
        } else {
            writeTreeFile(file("index.html"), "<html></html>");
        }
        // The stop runs at the next turn of the event loop: inside the
        // process start, for the dev server, so its stop sequence has passed
        // the dev server's step before the process exists.
        m_onLog = [this, stopAt = row.stopAtLine](const QString& line) {
            // Compared by its beginning, because the dev server's line goes on with the port. The
            // timer holds a session pointer of its own, and by this line the listener has already
            // been given the session.
            if (line.startsWith(stopAt))
                QTimer::singleShot(0, [session = m_created] { GuardedScope::start(session->stop()); });
        };
        EXPECT_EQ(startFailure(), "Preview stopped.");
        // Taken away before the next row is set up, so that no later log line asks for another
        // stop.
        m_onLog = nullptr;
        EXPECT_TRUE(portBindable(m_settings.staticPort));
        EXPECT_FALSE(m_created->buildProcessPid());
        if (row.next) {
            // Written by the fake server itself, so a number here proves that the process did
            // start although the stop was already under way.
            const qint64 pid = readFileText(pidFile).trimmed().toLongLong();
            // Has to be an ASSERT: kill() with the number 0 addresses the test's own process group
            // and would succeed.
            ASSERT_GT(pid, 0) << "the dev server started";
            // Signal 0 sends nothing and only asks whether the process exists. One that has ended
            // but was not yet waited for still counts as existing, so the session must have
            // collected it too.
            EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the dev server that came late was ended";
        }
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
    }
}

} // namespace
