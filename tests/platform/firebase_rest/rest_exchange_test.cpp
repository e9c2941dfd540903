#include "firebase_rest/rest_exchange.h"

#include "infra/clock/app_store_clock.h"

#include "orvane/platform/firebase/store_clock.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"

#include <QBuffer>

#include <gtest/gtest.h>

using orvane::platform::firebase::rest::RestCall;
using orvane::platform::firebase::rest::RestReply;
using orvane::platform::firebase::rest::exchange;

// An answer whose connection closes before its announced length is no answer
// (a download streamed into a device must not pass for whole); an HTTP error
// status is an answer, and keeps its body.
TEST(RestExchange, AnAnswerThatBreaksOffIsNoAnswer)
{
    LoopbackFixtureServer server;
    server.setRoute(QStringLiteral("/whole"), {.status = 200, .body = "0123456789"});
    server.setRoute(QStringLiteral("/cut"), {.status = 200, .body = "0123456789", .cutAfter = 4});
    server.setRoute(QStringLiteral("/refused"), {.status = 404, .body = "gone"});
    const auto clock = appStoreClock();

    struct Row {
        const char* path;
        int status;
        const char* received; // none: not looked at
    };
    const Row rows[] = {{"/whole", 200, "0123456789"}, {"/cut", 0, nullptr}, {"/refused", 404, "gone"}};
    for (const bool streamed : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.path) + (streamed ? " streamed" : " buffered"));
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            RestCall call;
            call.request = QNetworkRequest(QUrl(server.url(QString::fromLatin1(row.path))));
            call.timeout = std::chrono::milliseconds(30000);
            if (streamed)
                call.sink = &sink;
            const RestReply reply = runTask(exchange(*clock, std::move(call)));
            EXPECT_EQ(reply.status, row.status);
            EXPECT_EQ(reply.ok(), row.status == 200);
            EXPECT_FALSE(reply.timedOut);
            // The body goes into the device only for a success.
            const QByteArray received = streamed && row.status != 404 ? sink.data() : reply.body;
            if (row.received) {
                EXPECT_EQ(received, QByteArray(row.received));
            }
        }
    }
}
