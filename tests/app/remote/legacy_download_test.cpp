// The plain download and the legacy download client: bytes stay bytes, refused
// statuses are printed, failures are recorded, nothing is thrown.

#include "remote/services/services.h"
#include "remote_fixture.h"

#include "remote/apis_model/apis_model.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/recording_http_server.h"

namespace {

using namespace std::chrono_literals;

struct Record {
    QString code;
    QString description;
    QString error;
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setOnline(services, true);
    }
    void TearDown() override
    {
        setSetting(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
    }

    QList<Record> records;
    RecordingHttpServer server;
    Services services;
    APISModel client{services, [this](const QString& code, const QString& description, const QString& error) {
                         records.append({code, description, error});
                     }};
};

TEST_F(DownloadTest, KeepsBinaryBodiesAsBytesAndNeverPrintsThem)
{
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary.append(char(i % 256)); // NUL bytes and invalid UTF-8 included
    server.setDefaultReply({200, binary, "application/octet-stream"});
    ConsoleCapture console;

    const auto bytes = runTask(client.downloadFile(server.url("/installer.bin?token=secret-123")));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, binary);
    EXPECT_TRUE(console.contains(QStringLiteral("statusCode: 200")));
    EXPECT_TRUE(console.contains(QStringLiteral("body: 512 bytes")));
    EXPECT_FALSE(console.contains(QStringLiteral("secret-123"))) << "the query may carry a token";
    EXPECT_TRUE(console.contains(server.url("/installer.bin")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_EQ(server.requests().first().header("Accept"), "application/json");
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(DownloadTest, RefusesStatusesWithTheirLines)
{
    struct Case {
        int status;
        QByteArray body;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {201, "ok", {}},
        {204, "", {"Other Error."}},
        {401, "", {"Unauthorized"}},
        {422, R"({"message":"Bad name","errors":{"name":["required"]}})",
         {"Incorrect Fields.", "Bad name", R"({"name":["required"]})"}},
        {500, R"({"message":"Database down"})", {"Database down"}},
        {500, R"({"detail":"x"})", {"Error Occurred."}},
        {404, "missing", {"Other Error."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.queueReply({c.status, c.body});
        ConsoleCapture console;
        const auto bytes = runTask(client.downloadFile(server.url("/f")));
        EXPECT_EQ(bytes.has_value(), c.status == 201);
        for (const QString& line : c.lines)
            EXPECT_TRUE(console.lines().contains(line)) << line.toStdString();
        EXPECT_TRUE(console.contains(QStringLiteral("statusCode: ") + QString::number(c.status)));
    }
    EXPECT_TRUE(records.isEmpty()) << "refused statuses are printed only";
}

TEST_F(DownloadTest, UndecodableRefusalIsRecorded)
{
    server.queueReply({422, "<html>nope</html>"});
    EXPECT_FALSE(runTask(client.downloadFile(server.url("/f"))).has_value());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].code, "44982");
    EXPECT_EQ(records[0].description, QStringLiteral("downloadFile: ") + server.url("/f"));
}

TEST_F(DownloadTest, InvalidAndBlankAddressesAreRefusedWithoutARequest)
{
    ConsoleCapture console;
    EXPECT_FALSE(runTask(client.downloadFile("   ")).has_value());
    EXPECT_TRUE(console.lines().isEmpty()) << "blank is refused silently";
    for (const QString& address : {QStringLiteral("ftp://127.0.0.1/f"), QStringLiteral("http:///nohost"),
                                   QStringLiteral("not a url")}) {
        SCOPED_TRACE(address.toStdString());
        console.clear();
        EXPECT_FALSE(runTask(client.downloadFile(address)).has_value());
        EXPECT_EQ(console.lines(), QStringList{"APISModel.downloadFile: skip invalid URL"});
    }
    console.clear();
    EXPECT_FALSE(runTask(services.downloadFile("ftp://127.0.0.1/f")).has_value());
    EXPECT_EQ(console.lines(), QStringList{"Services.downloadFile: skip invalid URL"});
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(DownloadTest, OfflineGivesNoneWithoutARecord)
{
    setOnline(services, false);
    EXPECT_FALSE(runTask(client.downloadFile(server.url("/f"))).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(DownloadTest, TimeOutAndTransportFailuresAreRecorded)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    server.queueReply({200, "late", "text/plain", /*hold=*/true});
    std::optional<std::optional<QByteArray>> result;
    auto run = [&]() -> QCoro::Task<void> {
        auto downloadFileTask = client.downloadFile(server.url("/slow"));
        result = co_await downloadFileTask;
    };
    auto task = run();
    // Wall-clock bounds, not round counts: on a loaded machine the request can
    // take many event-loop rounds to reach the server, and the time-out timer
    // only starts once it was sent.
    ASSERT_TRUE(processEventsWhile([&] { return server.requests().isEmpty(); }));
    drainEvents();
    clock.advance(Services::downloadTimeout - 1ms);
    drainEvents();
    EXPECT_FALSE(result.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(processEventsWhile([&] { return !result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].code, "44982");
    EXPECT_TRUE(records[0].error.contains("timed out after 30 s")) << records[0].error.toStdString();

    // Services.downloadFile itself passes the failure on.
    EXPECT_THROW(runTask(services.downloadFile("http://127.0.0.1:1/f")), HttpTransportException);
}

TEST(APISModelErrorCode, MarksCallableServiceCodes)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"[firebase_functions/unavailable] down", "44982-W"},
        {"[firebase_functions/deadline-exceeded] slow", "44982-W"},
        {"[firebase_functions/already-exists] dup", "44982-W"},
        {"[firebase_functions/not-found] gone", "44982-W"},
        {"[firebase_functions/internal] boom", "44982"},
        {"Request timed out after 30 s", "44982"},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(APISModel::errorCodeFor(text), code) << text.toStdString();
}

} // namespace
