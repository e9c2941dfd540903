/*
 * Exercises the debug adapter protocol in two layers: the frame reader and writer on plain byte
 * strings, then the client against a fake adapter that runs as a real process. FakeAdapter
 * prepares the environment, starts the client and reads back the log of what the adapter received,
 * so a test can check the client's results as well as its messages. Time-out tests install a
 * FakeClock after that start and finish tasks through driven(), which moves the clock; the others
 * wait with awaitReal(). The adapter object owns the temporary folder with the log, so it is
 * declared before the client and outlives it.
 */
#include "services/preview/dap_frame_reader.h"
#include "services/preview/dart_debug_adapter_client.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QByteArray frameOf(const QByteArray& body)
{
    // The length counts bytes, not characters: the test body with "héllo ✓ 🚀" has 17 characters
    // but 23 bytes, and a character count would cut it short.
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QStringList resultsOf(const DapFrameReader::Output& out)
{
    QStringList results;
    // A message without "r" adds an empty string instead of being left out, so an unexpected
    // message still shows in a comparison.
    for (const Json& message : out.messages)
        results << QString::fromStdString(message.value("r", std::string()));
    return results;
}

} // namespace

TEST(DapFrames, ChunksSplitAnywhereGiveTheSameMessages)
{
    const QByteArray first = frameOf(R"({"r":"héllo ✓ 🚀"})");
    const QByteArray second = frameOf(R"({"r":"two"})");
    const QByteArray stream = first + second;
    // Every cut of the two frames: a split header, a split body, a split
    // multibyte character, and both frames in one chunk (cut at the end).
    for (qsizetype cut = 1; cut <= stream.size(); ++cut) {
        DapFrameReader reader;
        QStringList results = resultsOf(reader.feed(stream.first(cut)));
        // At the last cut this chunk is empty, which the reader has to take without losing or
        // repeating a message.
        results += resultsOf(reader.feed(stream.sliced(cut)));
        ASSERT_EQ(results, (QStringList{u"héllo ✓ 🚀"_s, u"two"_s})) << cut;
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }
}

TEST(DapFrames, MalformedFramesAreDroppedAndReadingGoesOn)
{
    DapFrameReader reader;
    // Good and bad frames arrive in one feed. The first header is in lower case with no space
    // after the colon, and its 13 is the byte count of {"r":"lower"}. A bad body can be passed
    // over because its announced length is still right.
    const QByteArray stream = QByteArray("content-length:13\r\n\r\n{\"r\":\"lower\"}")
                              + frameOf("{broken") + "X-Other: 1\r\n\r\n" + frameOf("[1,2]")
                              + frameOf("\xff\xfe") + frameOf(R"({"r":"last"})");
    const DapFrameReader::Output out = reader.feed(stream);
    EXPECT_EQ(resultsOf(out), (QStringList{"lower", "last"}));
    // The broken JSON, the header without a length, the array and the bytes that are not UTF-8.
    EXPECT_EQ(out.errors.size(), 4);
    EXPECT_FALSE(out.overflowed);

    DapFrameReader huge;
    // The announced size alone trips the limit: only two body bytes have come, and the reader must
    // not wait for the rest.
    EXPECT_TRUE(huge.feed("Content-Length: 99999999999\r\n\r\n{}").overflowed);
    DapFrameReader endless;
    EXPECT_TRUE(endless.feed(QByteArray(DapFrameReader::maxHeaderBytes + 8, 'x')).overflowed);
    EXPECT_EQ(endless.bufferedBytes(), 0);
    // Overflow is final for a reader: its buffer is dropped, and even a well-formed frame fed
    // later gives no message. Reading on takes a new reader.
    EXPECT_TRUE(endless.feed(frameOf(R"({"r":"after"})")).messages.isEmpty());
}

TEST(DapFrames, WrittenFramesKeepMemberOrderAndCountBytes)
{
    Json message;
    message["seq"] = 1;
    message["type"] = "request";
    message["command"] = "evaluate";
    // The inner braces make this an object with one member. Json is the ordered type, so members
    // go out as inserted; the plain nlohmann type would sort them and put "arguments" first.
    message["arguments"] = Json{{"expression", "ü"}};
    // The text has 78 characters; "ü" takes two bytes, hence 79.
    EXPECT_EQ(dapEncodeFrame(message),
              QByteArray("Content-Length: 79\r\n\r\n"
                         R"({"seq":1,"type":"request","command":"evaluate","arguments":{"expression":"ü"}})"));
}

namespace {

// The fake adapter of tests/support, started through the fake flutter tool.
class FakeAdapter {
public:
    explicit FakeAdapter(QMap<QString, QString> extra = {})
    {
        environment = std::move(extra);
        environment.insert(u"FAKE_FLUTTER_DAP"_s, QStringLiteral(ORVANE_TEST_FIXTURES "/../support/fake_debug_adapter.mjs"));
        environment.insert(u"FAKE_DAP_LOG"_s, log());
    }
    QString log() const { return dir.filePath(u"received.jsonl"_s); }
    // Reads the whole log anew at each call, so callers can poll it while the adapter writes. A
    // file not there yet gives an empty list, and a half-written last line parses to an empty map,
    // which receivedCommand() passes over.
    QList<QVariantMap> received() const
    {
        QFile file(log());
        QList<QVariantMap> messages;
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                messages << QJsonDocument::fromJson(line).toVariant().toMap();
        return messages;
    }
    QList<QVariantMap> receivedCommand(const QString& command) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& message : received())
            if (message.value(u"command"_s) == command)
                out << message;
        return out;
    }
    // Waits in real time, so tests call it before they install a FakeClock. The result is null
    // when the adapter refuses to initialise.
    std::shared_ptr<DartDebugAdapterClient> start()
    {
        return awaitReal(DartDebugAdapterClient::start(environment, QStringLiteral(ORVANE_TEST_FIXTURES "/bin/flutter"),
                                                       dir.path()));
    }

    QTemporaryDir dir;
    QMap<QString, QString> environment;
};

// Runs the task, moving the clock on through the client's time-outs.
template <class T>
T driven(FakeClock& clock, QCoro::Task<T> task, std::chrono::seconds horizon = std::chrono::seconds(5))
{
    auto running = launch(std::move(task));
    // An EXPECT, since ASSERT_TRUE returns without a value and cannot stand in a function that
    // returns T.
    EXPECT_TRUE(driveUntil(clock, [&] { return running->done; }, horizon));
    if constexpr (!std::is_void_v<T>)
        return *running->value;
}

} // namespace

TEST(DapClient, StartsInitialisesLaunchesAndReportsEvents)
{
    FakeAdapter adapter;
    auto client = adapter.start();
    ASSERT_TRUE(client);
    EXPECT_GT(client->pid(), 0);

    QStringList outputs;
    QString vmService;
    std::optional<DapStoppedInfo> stop;
    QMap<int, bool> verified;
    // Connected before launch(), because a signal sent while nothing is connected is lost.
    QObject::connect(client.get(), &DartDebugAdapterClient::output,
                     [&](const QString& category, const QString& text) { outputs << category + u": "_s + text; });
    QObject::connect(client.get(), &DartDebugAdapterClient::vmServiceUri, [&](const QString& uri) { vmService = uri; });
    QObject::connect(client.get(), &DartDebugAdapterClient::stopped, [&](const DapStoppedInfo& info) { stop = info; });
    QObject::connect(client.get(), &DartDebugAdapterClient::breakpointVerified,
                     [&](const QString&, const QMap<int, bool>& lines) { verified = lines; });

    EXPECT_TRUE(awaitReal(client->launch(u"/p"_s, u"web-server"_s, u"lib/main.dart"_s, {u"--web-port=3847"_s})));
    // The stop is the event to wait for; the checks below rest on the output, the address and the
    // breakpoint lines having come before it.
    ASSERT_TRUE(waitUntil([&] { return stop.has_value(); }));
    EXPECT_EQ(outputs, (QStringList{u"console: héllo wörld ✓ 🚀"_s}));
    EXPECT_EQ(vmService, "ws://127.0.0.1:4711/ws");
    EXPECT_EQ(stop->threadId, 1); // no "threadId"
    EXPECT_EQ(stop->reason, "unknown");
    EXPECT_EQ(verified, (QMap<int, bool>{{7, true}}));

    const QVariantMap initialize = adapter.receivedCommand(u"initialize"_s).value(0);
    EXPECT_EQ(initialize.value(u"seq"_s).toInt(), 1);
    EXPECT_EQ(initialize.value(u"arguments"_s).toMap().value(u"clientName"_s), "Orvane Rezidez");
    const QVariantMap launchArgs = adapter.receivedCommand(u"launch"_s).value(0).value(u"arguments"_s).toMap();
    EXPECT_EQ(launchArgs.value(u"deviceId"_s), "web-server");
    EXPECT_EQ(launchArgs.value(u"toolArgs"_s).toStringList(), QStringList{u"--web-port=3847"_s});
    // An absent key would give an invalid QVariant, which does not equal false, so this also shows
    // that the member is sent.
    EXPECT_EQ(launchArgs.value(u"noDebug"_s), false);

    const QList<DapStackFrame> frames = awaitReal(client->stackTrace(1));
    ASSERT_EQ(frames.size(), 2); // the frame with a text id is skipped
    EXPECT_EQ(frames[0].path, u"/p/lib/main.dart"_s);
    EXPECT_EQ(frames[0].line, 12);
    EXPECT_EQ(frames[1].path, std::nullopt);
    EXPECT_EQ(frames[1].line, 1);
    // Three lines are asked for and two are reported: 3 is verified, 9 is not, and 20 has no
    // entry. A missing line is thus a third case beside true and false.
    EXPECT_EQ(awaitReal(client->setBreakpoints(u"/p/lib/main.dart"_s, {3, 9, 20})),
              (QMap<int, bool>{{3, true}, {9, false}}));

    // Split frames, two messages in one write, garbage in between.
    outputs.clear();
    EXPECT_EQ(awaitReal(client->evaluate(u"split"_s))->value, u"ünïcødé ✓"_s);
    ASSERT_TRUE(waitUntil([&] { return outputs.size() == 2; }));
    EXPECT_EQ(outputs, (QStringList{u"stdout: first"_s, u"stderr: second"_s}));
    EXPECT_EQ(awaitReal(client->evaluate(u"garbage"_s))->value, u"after garbage"_s);
    awaitReal(client->stop());
}

TEST(DapClient, ReverseRequestsAreRefused)
{
    FakeAdapter adapter;
    auto client = adapter.start();
    ASSERT_TRUE(client);
    // The fake adapter sends a request of its own while this one is open and returns the client's
    // reply to it as the value, which is why the value is read as JSON below.
    const std::optional<DapVariable> answer = awaitReal(client->evaluate(u"reverse"_s));
    ASSERT_TRUE(answer);
    const QVariantMap reply = QJsonDocument::fromJson(answer->value.toUtf8()).toVariant().toMap();
    EXPECT_EQ(reply.value(u"type"_s), "response");
    EXPECT_EQ(reply.value(u"command"_s), "runInTerminal");
    EXPECT_EQ(reply.value(u"success"_s), false);
    EXPECT_EQ(reply.value(u"message"_s), "Reverse request not supported by Orvane Rezidez");
    EXPECT_EQ(reply.value(u"seq"_s).toInt(), 3); // initialize 1, evaluate 2, then the answer
    awaitReal(client->stop());
}

TEST(DapClient, EachRequestTimesOutAloneAndLateAnswersAreIgnored)
{
    FakeAdapter adapter;
    auto client = adapter.start();
    ASSERT_TRUE(client);
    // Installed after start(), so the initialize exchange runs in real time and only the requests
    // below depend on this clock.
    FakeClock clock;
    FakeClockScope scope(clock);

    auto held = launch(client->evaluate(u"hold"_s));
    // The adapter must hold the request before the clock moves; otherwise there might be no late
    // answer for "release" to let go.
    ASSERT_TRUE(waitUntil([&] { return adapter.receivedCommand(u"evaluate"_s).size() == 1; }));
    // 9999 ms leave the request open and one more ends it, which fixes the time-out at 10,000 ms.
    clock.advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(held->done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(held->done);
    EXPECT_EQ(*held->value, std::nullopt);

    // The held answer ("late") now comes first and matches nothing.
    EXPECT_EQ(driven(clock, client->evaluate(u"release"_s))->value, "fresh");
    EXPECT_EQ(driven(clock, client->evaluate(u"echo"_s))->value, "echo");
    driven(clock, client->stop());
}

TEST(DapClient, TerminateFallsBackToDisconnectOnlyWithoutAnswerAndStopActsOnce)
{
    for (const bool silent : {false, true}) {
        FakeAdapter adapter(silent ? QMap<QString, QString>{{u"FAKE_DAP_TERMINATE"_s, u"silent"_s}}
                                   : QMap<QString, QString>{});
        auto client = adapter.start();
        ASSERT_TRUE(client);
        FakeClock clock;
        FakeClockScope scope(clock);
        bool terminated = false;
        QObject::connect(client.get(), &DartDebugAdapterClient::terminated, [&] { terminated = true; });
        // An adapter that answers is waited for in real time (the test's clock
        // stands still, so a slow answer on a busy machine is no time-out); a
        // silent one has its time-out run on the test's clock.
        if (silent)
            driven(clock, client->terminate());
        else
            awaitReal(client->terminate());
        EXPECT_TRUE(waitUntil([&] { return adapter.receivedCommand(u"terminate"_s).size() == 1; }));
        // In the answered case the signal shows that the session ended; in the silent case the
        // disconnect that follows the time-out does.
        ASSERT_TRUE(waitUntil([&] { return silent ? adapter.receivedCommand(u"disconnect"_s).size() == 1 : terminated; }));
        EXPECT_EQ(adapter.receivedCommand(u"disconnect"_s).size(), silent ? 1 : 0) << silent;

        auto open = launch(client->evaluate(u"hold"_s));
        const qint64 pid = client->pid();
        driven(clock, client->stop());
        EXPECT_TRUE(open->done); // open requests give none at once
        EXPECT_EQ(*open->value, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
        driven(clock, client->stop()); // the second stop does nothing
        EXPECT_EQ(driven(clock, client->evaluate(u"after"_s)), std::nullopt);
        driven(clock, client->terminate()); // sends nothing once stopped
        // Still the one from above: neither stop(), run twice, nor the later terminate() added
        // another.
        EXPECT_EQ(adapter.receivedCommand(u"terminate"_s).size(), 1);
    }
}

TEST(DapClient, AnAdapterThatRefusesOrNeverAnswersInitializeGivesNoClient)
{
    FakeAdapter adapter({{u"FAKE_DAP_INIT"_s, u"fail"_s}});
    EXPECT_EQ(adapter.start(), nullptr);

    // A program that is no adapter never confirms: none after 20 s.
    FakeClock clock;
    FakeClockScope scope(clock);
    // Measured on the fake clock, so no real wait of that length is needed; the 25 s given to
    // driven() leave room beyond the 20.
    const qint64 startMs = clock.monotonicMs();
    EXPECT_EQ(driven(clock,
                     DartDebugAdapterClient::start({}, QStringLiteral(ORVANE_TEST_FIXTURES "/bin/rg"), adapter.dir.path()),
                     std::chrono::seconds(25)),
              nullptr);
    EXPECT_GE(clock.monotonicMs() - startMs, 20000);
}
