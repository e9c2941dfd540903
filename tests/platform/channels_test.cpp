/*
 * Drives method and event channels end to end in one process: a handler is set on a channel, a
 * call or subscription goes through that same object, and the outcome is compared with what the
 * handler was given. Method calls are run to their end by runTask, while events show up after
 * drainEvents() has let the event loop run. The handlers capture locals of the test by reference,
 * so each test takes its handler off again with an empty one before those locals go.
 */
#include "orvane/platform/channels.h"

#include "support/coro_test.h"

#include <QPoint>
#include <QSize>
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace orvane::platform;

TEST(MethodChannel, RoundTripThroughRegisteredHandler)
{
    MethodChannel channel(QStringLiteral("test/echo"));
    channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        // The co_return below makes this lambda a coroutine, so the exception is kept in the task
        // and comes out where the call is awaited.
        if (call.method == QLatin1String("fail"))
            throw PlatformException(QStringLiteral("boom"), QStringLiteral("it failed"), 7);
        QVariantMap reply;
        reply[QStringLiteral("method")] = call.method;
        reply[QStringLiteral("args")] = call.arguments;
        co_return reply;
    });

    // The length 2 is needed: read as a C string, the data would end at its leading zero byte and
    // the array would be empty.
    QVariantMap args{{QStringLiteral("bytes"), QByteArray("\x00\xff", 2)}, {QStringLiteral("n"), 3}};
    const QVariantMap reply = runTask(channel.invokeMethod(QStringLiteral("echo"), args)).toMap();
    EXPECT_EQ(reply.value(QStringLiteral("method")).toString(), QStringLiteral("echo"));
    EXPECT_EQ(reply.value(QStringLiteral("args")).toMap(), args);

    try {
        runTask(channel.invokeMethod(QStringLiteral("fail")));
        FAIL() << "expected a PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("boom"));
        EXPECT_EQ(e.message(), QStringLiteral("it failed"));
        EXPECT_EQ(e.details().toInt(), 7);
    }
    channel.setMethodCallHandler({});
}

TEST(MethodChannel, NoHandlerAndNonPlainValuesAreErrors)
{
    MethodChannel missing(QStringLiteral("test/nobody"));
    EXPECT_FALSE(missing.hasHandler());
    EXPECT_THROW(runTask(missing.invokeMethod(QStringLiteral("x"))), MissingPluginException);

    MethodChannel channel(QStringLiteral("test/plain"));
    channel.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant::fromValue(QPoint(1, 2)); });
    try {
        runTask(channel.invokeMethod(QStringLiteral("x"), QVariant::fromValue(QSize(1, 1))));
        FAIL() << "expected invalid-argument";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-argument"));
    }
    // No argument is passed this time, so the QPoint that the handler returns is what makes the
    // call fail: results are checked as well as arguments.
    EXPECT_THROW(runTask(channel.invokeMethod(QStringLiteral("x"))), PlatformException);
    channel.setMethodCallHandler({});
}

TEST(EventChannel, DeliversInOrderAndStopsAfterCancel)
{
    EventChannel channel(QStringLiteral("test/events"));
    std::shared_ptr<EventSink> sink;
    int cancels = 0;
    channel.setStreamHandler({[&](const QVariant&, std::shared_ptr<EventSink> s) { sink = std::move(s); },
                              [&](const QVariant&) { ++cancels; }});

    QVariantList events;
    QStringList errors;
    bool done = false;
    auto subscription = channel.receiveBroadcastStream(
        {}, {[&](const QVariant& e) { events << e; }, [&](const PlatformException& e) { errors << e.code(); },
             [&] { done = true; }});
    // Nothing has run the event loop yet, so the listen handler must have been called inside
    // receiveBroadcastStream.
    ASSERT_TRUE(sink);
    sink->success(1);
    sink->error(QStringLiteral("bad"), QStringLiteral("m"));
    sink->success(QStringLiteral("two"));
    drainEvents();
    EXPECT_EQ(events, (QVariantList{1, QStringLiteral("two")}));
    EXPECT_EQ(errors, QStringList{QStringLiteral("bad")});

    sink->endOfStream();
    sink->success(3); // after the end: dropped
    drainEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(events.size(), 2);

    subscription.reset();
    // Dropping the subscription calls the cancel handler at once, without a drain, and does so
    // even though the stream had already ended.
    EXPECT_EQ(cancels, 1);
    channel.setStreamHandler({});
    EXPECT_THROW(channel.receiveBroadcastStream({}, {}), MissingPluginException);
}

TEST(EventChannel, ContextDestructionStopsDelivery)
{
    EventChannel channel(QStringLiteral("test/context"));
    std::shared_ptr<EventSink> sink;
    channel.setStreamHandler({[&](const QVariant&, std::shared_ptr<EventSink> s) { sink = std::move(s); }, {}});
    int received = 0;
    auto context = std::make_unique<QObject>();
    auto subscription = channel.receiveBroadcastStream({}, {[&](const QVariant&) { ++received; }, {}, {}}, context.get());
    sink->success(1);
    // The event has been sent but not delivered when the context dies. Draining before this reset
    // would test ordinary delivery instead.
    context.reset();
    drainEvents();
    EXPECT_EQ(received, 0);
    channel.setStreamHandler({});
}
