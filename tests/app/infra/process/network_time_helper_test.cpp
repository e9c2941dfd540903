#include "infra/network_time/network_time_helper.h"
#include "infra/network/in_process_server.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QScopeGuard>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(NetworkTimeHelper, ReadsTheThreeHttpDateForms)
{
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(NetworkTimeHelper::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
    EXPECT_EQ(NetworkTimeHelper::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
    EXPECT_EQ(NetworkTimeHelper::parseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
    for (const char* bad : {"", "yesterday", "Sun, 31 Feb 2026 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
                            "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 CET"})
        EXPECT_FALSE(NetworkTimeHelper::parseHttpDate(bad).has_value()) << bad;
}

// A local server stands in for the time-source site.
class NetworkTimeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.route("/", QHttpServerRequest::Method::Head, [this](const QHttpServerRequest&) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::NotFound); // any status carries a date
            if (!dateHeader.isEmpty())
                response.setHeader("Date", dateHeader);
            return response;
        });
        const quint16 port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
        site = QUrl(QStringLiteral("http://127.0.0.1:%1/some/path?q=1").arg(port));
    }

    QHttpServer server;
    QUrl site;
    QByteArray dateHeader;
};

TEST_F(NetworkTimeServerTest, ReturnsTheServersDateInUtc)
{
    dateHeader = "Thu, 01 Jan 2026 12:02:01 GMT";
    const QDateTime now = runTask(NetworkTimeHelper::nowUtc(site));
    EXPECT_EQ(now, QDateTime(QDate(2026, 1, 1), QTime(12, 2, 1), Qt::UTC));
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
}

TEST_F(NetworkTimeServerTest, ReplyWithoutADateIsAnError)
{
    // QHttpServer adds no Date header of its own to a HEAD answer.
    try {
        runTask(NetworkTimeHelper::nowUtc(site));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Missing Date header from http://127.0.0.1:"))
            << error.what();
    }
}

// A site this process serves itself is answered from the time it states,
// with no request: here nothing listens there, and the time the real server
// above states still comes over the network. The answer comes from the event
// loop as a reply would (never before the caller goes on) and follows the
// stated time; a server that has gone fails as an unreachable site does;
// forgotten, the address is asked again.
TEST_F(NetworkTimeServerTest, ASiteServedInProcessIsAnsweredWithoutARequest)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl own(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close(); // nobody answers at that address
    QDateTime stated(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    bool serverGone = false;
    InProcessServer::set({own, [&] { return !serverGone; }, [&]() -> QDateTime {
                              if (serverGone)
                                  throw std::runtime_error("the server has stopped");
                              return stated;
                          }});
    const auto forget = qScopeGuard([] { InProcessServer::set({}); });

    QCoro::Task<QDateTime> asking = NetworkTimeHelper::nowUtc(own.resolved(QUrl(QStringLiteral("/any/path?q=1"))));
    EXPECT_FALSE(asking.isReady()) << "answered before the caller went on";
    EXPECT_EQ(runTask(std::move(asking)), stated);
    stated = stated.addSecs(61);
    const QDateTime later = runTask(NetworkTimeHelper::nowUtc(own));
    EXPECT_EQ(later, stated);
    EXPECT_EQ(later.timeSpec(), Qt::UTC);

    dateHeader = "Thu, 01 Jan 2026 12:02:01 GMT";
    EXPECT_EQ(runTask(NetworkTimeHelper::nowUtc(site)), QDateTime(QDate(2026, 1, 1), QTime(12, 2, 1), Qt::UTC));

    serverGone = true;
    EXPECT_THROW(runTask(NetworkTimeHelper::nowUtc(own)), std::runtime_error);

    InProcessServer::set({});
    serverGone = false;
    EXPECT_THROW(runTask(NetworkTimeHelper::nowUtc(own)), std::runtime_error) << "asked over the network again";
}

TEST(NetworkTimeHelper, SilentServerTimesOutAfterTenSeconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    bool failed = false;
    QString message;
    const auto ask = [&]() -> QCoro::Task<void> {
        try {
            auto nowUtcTask = NetworkTimeHelper::nowUtc(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
            co_await nowUtcTask;
        } catch (const std::exception& error) {
            failed = true;
            message = QString::fromUtf8(error.what());
        }
    };
    auto task = ask();
    drainEvents();
    clock.advance(9999ms);
    EXPECT_FALSE(failed);
    clock.advance(1ms);
    runTask(std::move(task));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(message.contains("within 10 s")) << message.toStdString();
}

TEST(NetworkTimeHelper, RefusesAddressesThatAreNoWebSite)
{
    for (const char* address : {"", "ftp://example.test", "not a url", "file:///etc/passwd"})
        EXPECT_THROW(runTask(NetworkTimeHelper::nowUtc(QUrl(address))), std::runtime_error) << address;
}

} // namespace
