// The local backend's file store as the application gets it: registered for
// the signed-in user, with download addresses served over HTTP on 127.0.0.1.

#include "firebase/files/local_file_backend.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/store/local_document_backend.h"
#include "local_backend_fixture.h"

#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/plugin_registry.h"
#include "support/coro_test.h"
#include "support/process_wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using orvane::platform::PluginRegistry;
using namespace orvane::platform::firebase;

// The parts of a reply that the tests compare. The status stays 0 when no HTTP answer came, so a
// failed connection cannot look like a served one.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// How long a request may take: the server lives on this thread, so waiting runs the event loop.
constexpr int serverWaitMs = 20000;

// Blocks until the reply is finished or the wait runs out. On a time-out it returns what there is,
// which then fails the caller's status check.
HttpAnswer httpGet(const QString& address)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
    waitUntil([&] { return reply->isFinished(); }, serverWaitMs);
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

// Sends the request line as written, so no client tidies the path first.
QByteArray rawGet(quint16 port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, serverWaitMs);
    // Asks the server to close the connection, so the wait below also ends when an answer comes
    // without complete headers.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray received;
    waitUntil(
        [&] {
            // Reads before looking at the state, so bytes that arrive together with the close are
            // still collected.
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || received.contains("\r\n\r\n");
        },
        serverWaitMs);
    return received.left(received.indexOf("\r\n"));
}

// Adds a file store acting as the service, so the tests can place objects without being bound by
// the rules for users.
class LocalBackendFilesTest : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        service = backend->files()->storeActingAs(ActingUser::service());
    }

    // Stores the bytes and returns the object's download address, or an empty string if none was
    // given. It uses EXPECT because the fatal assertions cannot be used in a function that returns
    // a value.
    QString upload(const QString& path, const QByteArray& bytes, const QString& contentType)
    {
        auto stored = runTask(service->putData(path, bytes, contentType, {}));
        EXPECT_TRUE(stored.ok());
        auto address = runTask(service->getDownloadUrl(path));
        EXPECT_TRUE(address.ok()) << qPrintable(address.error().toString());
        return address ? address.value() : QString();
    }

    std::shared_ptr<FileStore> service;
};

} // namespace

TEST_F(LocalBackendFilesTest, DownloadAddressesServeTheObjectOverHttp)
{
    // The size is 3,145,745 bytes, so the body is large and does not end on a round block.
    // Multiplying by 7 runs through all 256 byte values before repeating, so lost or shifted bytes
    // are likely to show.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QString address = upload("Projects/p1/hosting/releases/r1/site.zip", bytes, "application/zip");
    EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:%1/files/").arg(backend->endpoints().port())));

    const HttpAnswer answer = httpGet(address);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/zip");
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(answer.body == bytes);

    // The endpoints are still served beside the route.
    EXPECT_EQ(httpGet(backend->endpointTemplate().replace("{name}", "send-welcome-email")).status, 400);
}

TEST_F(LocalBackendFilesTest, TheDownloadRouteReachesNoOtherFile)
{
    const QString address = upload("Skills/web/SKILL.md", "# Web", "text/markdown");
    // Takes the query as it stands in the address, name and value together, so it can be appended
    // to other paths.
    const QByteArray token = QUrl(address).query(QUrl::FullyEncoded).toUtf8();
    const quint16 port = backend->endpoints().port();
    struct Case {
        QByteArray target;
        QByteArray statusLine;
    };
    // The wrong token on an existing object gives 404. The paths that climb out of the store or
    // start at the root carry a token that is valid for another object and must still be refused
    // with 400. They come with encoded and with plain slashes, since the first kind shows its
    // parent steps only after decoding.
    const QList<Case> cases = {
        {"/files/Skills%2Fweb%2FSKILL.md?" + token, "HTTP/1.1 200 OK"},
        {"/files/Skills%2Fweb%2FSKILL.md?token=0", "HTTP/1.1 404 Not Found"},
        {"/files/..%2Fdocuments.sqlite?" + token, "HTTP/1.1 400 Bad Request"},
        {"/files/..%2F..%2F..%2Fetc%2Fpasswd?" + token, "HTTP/1.1 400 Bad Request"},
        {"/files/%2Fetc%2Fpasswd?" + token, "HTTP/1.1 400 Bad Request"},
        {"/files/../documents.sqlite?" + token, "HTTP/1.1 400 Bad Request"},
        {"/files/Skills/web/../../../documents.sqlite?" + token, "HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(rawGet(port, c.target), c.statusLine);
    }
}

TEST_F(LocalBackendFilesTest, TheRegisteredStoreActsAsTheSignedInUser)
{
    // Both objects exist before the reads, so a refusal below is about rights and not about a
    // missing file.
    upload("Skills/web/SKILL.md", "# Web", "text/markdown");
    upload("Projects/p1/lib/main.dart", "main", "text/plain");
    auto files = PluginRegistry::instance().service<FileStore>();
    ASSERT_TRUE(files);

    EXPECT_EQ(runTask(files->getData("Skills/web/SKILL.md", 100)).error().code, FileStoreErrorCode::Unauthorized);
    // The user is set on the document side, and the file store fetched earlier must follow without
    // being fetched again.
    backend->documents()->setSignedInUid("u1");
    EXPECT_EQ(files->actingUser(), ActingUser::user("u1"));
    EXPECT_EQ(runTask(files->getData("Skills/web/SKILL.md", 100)).value(), "# Web");
    // Being signed in opens the skill but not the project, since nothing here gives u1 a part in
    // p1.
    EXPECT_EQ(runTask(files->getData("Projects/p1/lib/main.dart", 100)).error().code,
              FileStoreErrorCode::Unauthorized);
}
