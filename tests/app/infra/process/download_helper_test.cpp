// The profile photo download: bytes in, the same bytes on disk; refused
// addresses fetch nothing; the body is never printed.

#include "remote/services/services.h"
#include "app/remote/remote_fixture.h"

#include "remote/apis_model/apis_model.h"
#include "services/download/download_helper.h"
#include "infra/settings/app_paths.h"

#include "support/console_capture.h"
#include "support/recording_http_server.h"

#include <QDir>
#include <QFile>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; the tests compare with non-empty content.
QByteArray readDownloaded(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a local recording server and a client that starts online with no data folder.
// The tests then compare three things: the returned path, the bytes on disk and the requests the
// server saw.
class DownloadHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setOnline(services, true);
        // Removes a photo left by an earlier test, and also the plain file that one test puts
        // where the profiles folder belongs.
        QDir(AppPaths::documentsDir() + "/data").removeRecursively();
    }
    void TearDown() override
    {
        setSetting(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
    }

    // A PNG header, NUL bytes, invalid UTF-8 and a marker that must never be printed.
    static QByteArray photoBytes()
    {
        QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
        // The length is given because the first byte is NUL: without it the text would end there
        // and nothing would be added.
        bytes += QByteArray("\x00\xff\xfe\xc3\x28", 5);
        bytes += "PHOTO-BODY-MARKER";
        // Runs through every byte value once and then 0 to 43 again, so a text conversion on the
        // way to disk would change something. The whole photo is 16 + 5 + 17 + 300 = 338 bytes.
        for (int i = 0; i < 300; ++i)
            bytes.append(char(i % 256));
        return bytes;
    }

    RecordingHttpServer server;
    QStringList recorded;
    // Declared before `client`, which is built from it; members are destroyed in reverse, so the
    // client goes first.
    Services services;
    APISModel client{services, [this](const QString& code, const QString&, const QString&) {
                         recorded.append(code);
                     }};
};

TEST_F(DownloadHelperTest, WritesTheBytesAsTheProfilePhotoAndPrintsOnlyStatusAndLength)
{
    const QByteArray bytes = photoBytes();
    server.setDefaultReply({200, bytes, "image/png"});
    ConsoleCapture console;

    // The blanks around the address must be trimmed: the server is expected to see the bare path.
    const std::optional<QString> path = runTask(DownloadHelper::downloadFile(client, "  " + server.url("/u/ana/photo.png") + " "));

    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, AppPaths::documentsDir() + "/data/profiles/profile.png");
    EXPECT_EQ(readDownloaded(*path), bytes);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/u/ana/photo.png");
    EXPECT_TRUE(console.contains("statusCode: 200"));
    EXPECT_TRUE(console.contains(QStringLiteral("body: %1 bytes").arg(bytes.size())));
    EXPECT_FALSE(console.contains("PHOTO-BODY-MARKER"));

    // A new photo replaces the old one.
    server.setDefaultReply({200, "second", "image/png"});
    // The path stays the same, and "second" is far shorter than the 338 bytes before it, so a tail
    // left from the old photo would show in the next check.
    EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, server.url("/u/ana/photo.png"))), path);
    EXPECT_EQ(readDownloaded(*path), "second");
}

TEST_F(DownloadHelperTest, RefusedAddressesAndFailedDownloadsKeepThePreviousPhoto)
{
    server.setDefaultReply({200, "old photo", "image/png"});
    const std::optional<QString> path = runTask(DownloadHelper::downloadFile(client, server.url("/p.png")));
    ASSERT_TRUE(path.has_value());
    // Taken after the first download, so that the later checks count only what the refused and
    // failed calls send.
    const int requestsBefore = int(server.requests().size());

    ConsoleCapture console;
    const QString port = QString::number(server.port());
    // Four kinds of refusal: a scheme that is not accepted though host and port are the server's
    // own, a missing host, a local file, and text that is no URL.
    for (const QString& address : {"ftp://127.0.0.1:" + port + "/p.png", QStringLiteral("http:///p.png"),
                                   QStringLiteral("file:///etc/passwd"), QStringLiteral("not an address")}) {
        SCOPED_TRACE(address.toStdString());
        console.clear();
        EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, address)), std::nullopt);
        // The whole output is this one line, so the refused address is not printed.
        EXPECT_EQ(console.lines(), QStringList{"DownloadHelper: skip invalid photo URL"});
    }
    console.clear();
    EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, "   ")), std::nullopt);
    EXPECT_TRUE(console.lines().isEmpty()) << "a blank address is no error";
    EXPECT_EQ(server.requests().size(), requestsBefore);

    // This request does reach the server, which is the one added to the count below, but the
    // error's body must not replace the photo.
    server.setDefaultReply({404, "missing", "text/plain"});
    EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, server.url("/p.png"))), std::nullopt);
    setOnline(services, false);
    EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, server.url("/p.png"))), std::nullopt);
    EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "offline, nothing is fetched";
    EXPECT_EQ(readDownloaded(*path), "old photo");
}

TEST_F(DownloadHelperTest, AnUnwritableFolderIsPrintedAndGivesNone)
{
    server.setDefaultReply({200, "photo", "image/png"});
    // A file where the profiles folder should be.
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsDir() + "/data"));
    // A plain file under this name keeps the folder from being created. The data folder has to be
    // made first because SetUp removed it.
    QFile blocker(AppPaths::documentsDir() + "/data/profiles");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ConsoleCapture console;
    EXPECT_EQ(runTask(DownloadHelper::downloadFile(client, server.url("/p.png"))), std::nullopt);
    EXPECT_TRUE(console.contains("DownloadHelper.downloadFile: ")) << console.lines().join('\n').toStdString();
    // The folder is prepared before the fetch, so a download that could not be stored sends no
    // request.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
