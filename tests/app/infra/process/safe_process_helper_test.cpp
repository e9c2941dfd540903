/*
 * Tests starting, running, feeding and stopping child processes at two levels. The channel tests
 * put a scripted host behind the method and event channels, so requests, replies and events are
 * checked without a real child. The path tests run real programs, through the host's plugin and
 * in-process. Output and exits arrive through the event loop, so the tests drain it or wait before
 * they look at results.
 */
#include "infra/process/safe_process_helper.h"

#include "infra/process/process_tree_kill_helper.h"

#include "orvane/platform/channels.h"
#include "process/orvane_safe_process_plugin.h"

#include "support/fake_clock.h"
#include "support/process_plugin_fixture.h"
#include "support/process_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using orvane::platform::EventChannel;
using orvane::platform::EventSink;
using orvane::platform::MethodCall;
using orvane::platform::MethodChannel;
using orvane::platform::PlatformException;
using orvane::process::OrvaneSafeProcessPlugin;

namespace {

// A scripted host on the process channel: records every request, answers with
// the replies set, and sends whatever events the test pushes.
class FakeHost {
public:
    // Both handlers capture this, so they must be taken off the channels before the object goes,
    // which the destructor does.
    FakeHost()
    {
        MethodChannel(SafeProcessHelper::methodChannelName).setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            // Recorded before the failure check, so a request that is refused still counts.
            calls << call;
            // Throwing does not clear the failure: while it is set, later calls fail too.
            if (failure)
                throw *failure;
            // Requests other than run and start, such as writeStdin and kill, are answered with
            // true.
            co_return call.method == QLatin1String("run") ? runReply
                   : call.method == QLatin1String("start") ? startReply
                                                           : QVariant(true);
        });
        // The sink comes only once the library listens to the event channel, so send() works only
        // after that.
        EventChannel(SafeProcessHelper::eventChannelName)
            .setStreamHandler({[this](const QVariant&, std::shared_ptr<EventSink> s) { sink = std::move(s); }, {}});
    }
    ~FakeHost()
    {
        // The stream is ended and the loop drained while the handlers are still in place, so the
        // library can take in the end of the stream before they are removed.
        if (sink)
            sink->endOfStream();
        drainEvents();
        MethodChannel(SafeProcessHelper::methodChannelName).setMethodCallHandler({});
        EventChannel(SafeProcessHelper::eventChannelName).setStreamHandler({});
    }

    void send(const QVariant& event)
    {
        // A failed assertion leaves only send(), not the test that called it.
        ASSERT_TRUE(sink);
        sink->success(event);
        drainEvents();
    }

    QVariant runReply;
    // The id addresses the process on the channel and the pid is what the system calls it. They
    // differ here so that a mix-up would show.
    QVariant startReply = QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("pid"), 4242}};
    std::optional<PlatformException> failure;
    QList<MethodCall> calls;
    std::shared_ptr<EventSink> sink;
};

// The id is a QVariant so that a test can send one of the wrong type. It and the type are inserted
// last and replace entries of the same name in more.
QVariantMap event(QVariant id, const char* type, QVariantMap more = {})
{
    more.insert(QStringLiteral("id"), id);
    more.insert(QStringLiteral("type"), QString::fromLatin1(type));
    return more;
}

struct Collected {
    QByteArray out;
    QByteArray err;
    bool outDone = false;
};

// The listeners share ownership of the buffers, so output that arrives after the caller has let go
// of its handle still has somewhere to go.
std::shared_ptr<Collected> collectOutput(OrvaneProcess& process)
{
    auto collected = std::make_shared<Collected>();
    process.standardOutput().listen(nullptr, [collected](const QByteArray& c) { collected->out += c; },
                                    [collected] { collected->outDone = true; });
    process.standardError().listen(nullptr, [collected](const QByteArray& c) { collected->err += c; });
    return collected;
}

} // namespace

TEST(SafeProcessHelperChannel, RoutesEventsByTheirIdTypeAndStream)
{
    FakeHost host;
    auto process = awaitReal(SafeProcessHelper::start(QStringLiteral("tool"), {QStringLiteral("a")}));
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("start"));
    const QVariantMap request = host.calls[0].arguments.toMap();
    EXPECT_EQ(request.value(QStringLiteral("executable")), QStringLiteral("tool"));
    EXPECT_EQ(request.value(QStringLiteral("arguments")).toStringList(), QStringList{QStringLiteral("a")});
    // value() is null for a missing key as well, so contains() is needed to show that the key is
    // sent with a null value.
    EXPECT_TRUE(request.contains(QStringLiteral("workingDirectory")) && request.value(QStringLiteral("workingDirectory")).isNull());
    EXPECT_TRUE(request.contains(QStringLiteral("environment")) && request.value(QStringLiteral("environment")).isNull());
    EXPECT_EQ(process->pid(), 4242);

    // Chunks that came before anybody listened are kept for the listener.
    host.send(event(7, "data", {{QStringLiteral("stream"), QStringLiteral("stdout")}, {QStringLiteral("bytes"), QByteArray("a")}}));
    auto collected = collectOutput(*process);

    // Of these nine, two add output. The unknown stream name counts as stdout, so b follows the a
    // sent earlier, and the list 0x63, 0xff is read as two bytes for stderr. The empty chunk adds
    // nothing. Content that is not bytes, an id given as text, an unknown id, an unknown type and
    // a value that is no map are ignored.
    const QList<QVariant> events = {
        event(7, "data", {{QStringLiteral("stream"), QStringLiteral("stdout")}, {QStringLiteral("bytes"), QByteArray()}}),
        event(7, "data", {{QStringLiteral("stream"), QStringLiteral("other")}, {QStringLiteral("bytes"), QByteArray("b")}}),
        event(7, "data", {{QStringLiteral("stream"), QStringLiteral("stderr")}, {QStringLiteral("bytes"), QVariantList{0x63, 0xff}}}),
        event(7, "data", {{QStringLiteral("bytes"), QStringLiteral("text is not bytes")}}),
        event(7, "data", {{QStringLiteral("bytes"), QVariantList{1, QStringLiteral("x")}}}),
        event(QStringLiteral("7"), "data", {{QStringLiteral("bytes"), QByteArray("id not an integer")}}),
        QStringLiteral("not a map"),
        event(8, "data", {{QStringLiteral("bytes"), QByteArray("never registered")}}),
        event(7, "progress", {{QStringLiteral("bytes"), QByteArray("unknown type")}}),
    };
    for (const QVariant& e : events)
        host.send(e);
    EXPECT_EQ(collected->out, QByteArray("ab"));
    EXPECT_EQ(collected->err, QByteArray("c\xff"));
    EXPECT_FALSE(process->hasExited());

    host.send(event(7, "exit")); // no exit code counts as 1
    EXPECT_TRUE(process->hasExited());
    EXPECT_TRUE(collected->outDone);
    EXPECT_EQ(awaitReal(process->exitCode()), 1);

    // The first exit is final: later data is dropped, and the later code 5 does not replace the 1.
    host.send(event(7, "data", {{QStringLiteral("bytes"), QByteArray("after the exit")}}));
    host.send(event(7, "exit", {{QStringLiteral("exitCode"), 5}}));
    EXPECT_EQ(collected->out, QByteArray("ab"));
    EXPECT_EQ(awaitReal(process->exitCode()), 1);
}

TEST(SafeProcessHelperChannel, ReadsRepliesWithTheirDefaultsAndPassesHostErrorsOn)
{
    FakeHost host;
    // The reply has no exit code and no stderr. The code then becomes 1, so an incomplete reply
    // does not pass for success, and the error text is empty.
    host.runReply = QVariantMap{{QStringLiteral("stdout"), QStringLiteral("x")}, {QStringLiteral("pid"), 3}};
    const ProcessResult result = awaitReal(SafeProcessHelper::run(QStringLiteral("tool"), {}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, QStringLiteral("x"));
    EXPECT_EQ(result.standardError, QString());

    // The task type is left open because run and start give different results. Tasks cannot be
    // copied, so it is moved into awaitReal.
    auto expectProcessError = [](auto task, const char* message) {
        try {
            awaitReal(std::move(task));
            ADD_FAILURE() << message << ": no error";
        } catch (const ProcessException& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(message));
            EXPECT_EQ(e.executable(), QStringLiteral("tool"));
        }
    };
    host.runReply = QVariant();
    expectProcessError(SafeProcessHelper::run(QStringLiteral("tool"), {}), "safe_process run failed");
    // A pid alone is not enough: events and later requests are matched by id, so a reply without
    // one counts as a failed start.
    host.startReply = QVariantMap{{QStringLiteral("pid"), 3}};
    expectProcessError(SafeProcessHelper::start(QStringLiteral("tool"), {}), "safe_process start failed");
    host.startReply = QVariant();
    expectProcessError(SafeProcessHelper::start(QStringLiteral("tool"), {}), "safe_process start failed");

    // An error raised by the host keeps its own type, code and message and is not turned into a
    // ProcessException.
    host.failure = PlatformException(QStringLiteral("spawn_failed"), QStringLiteral("No such file or directory"));
    try {
        awaitReal(SafeProcessHelper::runWithTimeout(QStringLiteral("tool"), {}, 10s));
        ADD_FAILURE() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("spawn_failed"));
        EXPECT_EQ(e.message(), QStringLiteral("No such file or directory"));
    }
}

TEST(SafeProcessHelperChannel, SendsWritesAndSignalsInCallOrder)
{
    // The manual clock has to be in place before the terminate call below arms its grace timer, so
    // that advance() ends the grace.
    FakeClock clock;
    FakeClockScope scope(clock);
    FakeHost host;
    host.startReply = QVariantMap{{QStringLiteral("id"), 9}}; // no pid: 0
    auto process = awaitReal(SafeProcessHelper::start(QStringLiteral("tool"), {}));
    EXPECT_EQ(process->pid(), 0);

    // The length is given because the second byte is NUL and would otherwise end the array after
    // one byte.
    const QByteArray binary("\xff\x00\xc3", 3);
    process->writeBytes(binary);
    process->writeln(QStringLiteral("h\u00e9"));
    // The host is sent TERM for this SIGINT, as the third entry of the expected list shows.
    EXPECT_TRUE(process->kill(SIGINT));
    awaitReal(process->closeStdin());
    // A pid of 0: nobody is signalled directly, the host is asked to terminate,
    // and after the grace to kill.
    auto stopping = launch(ProcessTreeKillHelper::terminateOrvaneProcess(process));
    clock.advance(ProcessTreeKillHelper::defaultGrace);
    // The exit is sent only after the grace has run out, so both the terminate and the kill
    // request are on record.
    host.send(event(9, "exit", {{QStringLiteral("exitCode"), 9}}));
    EXPECT_TRUE(waitUntil([&] { return stopping->done; }));

    QStringList sent;
    // The first call is the start itself and is skipped. Calls without a signal leave a trailing
    // blank, as in the writeStdin entries.
    for (const MethodCall& call : host.calls.mid(1)) {
        const QVariantMap args = call.arguments.toMap();
        EXPECT_EQ(args.value(QStringLiteral("id")).toLongLong(), 9);
        sent << call.method + QLatin1Char(' ') + args.value(QStringLiteral("signal")).toString();
    }
    EXPECT_EQ(sent, (QStringList{QStringLiteral("writeStdin "), QStringLiteral("writeStdin "), QStringLiteral("kill TERM"),
                                 QStringLiteral("closeStdin "), QStringLiteral("kill TERM"), QStringLiteral("kill KILL")}));
    // Raw input travels under bytes and text under text, where writeln has added the line feed.
    EXPECT_EQ(host.calls[1].arguments.toMap().value(QStringLiteral("bytes")).toByteArray(), binary);
    EXPECT_EQ(host.calls[2].arguments.toMap().value(QStringLiteral("text")).toString(), QStringLiteral("h\u00e9\n"));
}

// The real paths: through the host's plugin, and in-process with no plugin.
using ProcessPaths = ProcessPathsTest;

TEST_P(ProcessPaths, BinaryInputAndMalformedOutputRoundTrip)
{
    auto cat = awaitReal(SafeProcessHelper::start(QStringLiteral("cat"), {}));
    auto collected = collectOutput(*cat);
    QByteArray binary;
    // All 256 byte values go through, among them NUL, the line feed and sequences that are not
    // valid UTF-8.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    cat->writeBytes(binary);
    cat->writeln(QStringLiteral("\u00e9"));
    // cat runs until its input ends, so without this the wait for its exit would fail.
    awaitReal(cat->closeStdin());
    EXPECT_TRUE(waitUntil([&] { return cat->hasExited(); }));
    EXPECT_EQ(awaitReal(cat->exitCode()), 0);
    EXPECT_EQ(collected->out, binary + QByteArray("\xc3\xa9\n"));
    // With the plugin, its entry must be gone once the child has exited. In-process there is no
    // plugin, and 0 is compared with 0.
    EXPECT_EQ(plugin ? plugin->trackedIds().size() : 0, 0);

    const ProcessResult run = awaitReal(SafeProcessHelper::run(processFixture("binary_output.sh"), {}));
    // run() returns text, so malformed bytes become U+FFFD, while the streams above hand over the
    // bytes as they came.
    EXPECT_EQ(run.standardOutput, QStringLiteral("ok\uFFFD\uFFFDend\n"));
    EXPECT_EQ(run.standardError, QStringLiteral("err\uFFFD\n"));
    const ProcessResult limited = awaitReal(SafeProcessHelper::runWithTimeout(processFixture("binary_output.sh"), {}, 30s));
    EXPECT_EQ(limited.exitCode, 0);
    EXPECT_EQ(limited.standardOutput, run.standardOutput);
    EXPECT_EQ(limited.standardError, run.standardError);
}

TEST_P(ProcessPaths, RunWithTimeoutKillsAChildThatIgnoresTerminate)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("pid"));
    auto running = launch(SafeProcessHelper::runWithTimeout(processFixture("ignore_term.sh"), {marker}, 2500ms));
    // The marker shows that the script is running, and the timer count that the limit is armed.
    // Advancing the clock earlier would move it with no timer to fire.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker) && clock.activeTimers() > 0; }));
    QFile pidFile(marker);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();

    clock.advance(2500ms); // the limit: terminate
    // The wait after terminate starts at the limit. One millisecond before its end the child,
    // which ignores terminate, must still be alive.
    clock.advance(SafeProcessHelper::stopWait - 1ms);
    EXPECT_FALSE(running->done);
    EXPECT_FALSE(processGone(pid));
    clock.advance(1ms); // no exit after terminate: kill
    EXPECT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_TRUE(processGone(pid));
    try {
        std::rethrow_exception(running->error);
    } catch (const ProcessTimeoutException& e) {
        // The message gives whole seconds, rounded down, so 2500 ms reads as 2s, while duration()
        // keeps the exact value.
        EXPECT_EQ(e.message(), processFixture("ignore_term.sh") + QStringLiteral(" timed out after 2s"));
        EXPECT_EQ(e.duration(), 2500ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ProcessPaths, ::testing::Values(true, false), processPathsName);

TEST(SafeProcessHelperPaths, TestModeStartsChildrenInProcessEvenWithAHost)
{
    auto plugin = std::make_shared<OrvaneSafeProcessPlugin>();
    OrvaneSafeProcessPlugin::registerWith(plugin);
    // The variable is set around the first start only. The second start, in the same test, goes to
    // the plugin, so the path is chosen anew at each start.
    qputenv("FLUTTER_TEST", "true");
    auto process = awaitReal(SafeProcessHelper::start(QStringLiteral("sleep"), {QStringLiteral("600")}));
    qunsetenv("FLUTTER_TEST");
    EXPECT_TRUE(plugin->trackedIds().isEmpty());
    EXPECT_TRUE(process->kill(SIGKILL));
    EXPECT_TRUE(waitUntil([&] { return process->hasExited(); }));
    EXPECT_FALSE(process->kill(SIGKILL)); // the in-process child has gone: nobody is signalled

    auto hosted = awaitReal(SafeProcessHelper::start(QStringLiteral("sleep"), {QStringLiteral("600")}));
    EXPECT_EQ(plugin->trackedIds().size(), 1);
    hosted->kill(SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return hosted->hasExited(); }));
    plugin.reset();
    drainEvents(); // the end of the host's event stream reaches the library
}
