/*
 * Drives the agent client's calls against the in-process fake service and checks both ends: what
 * the service received, and the value, stream or exception the caller got. A test installs
 * handlers with service.on or onFollowRun, awaits a call through the fixture's run, which moves
 * the manual clock, and then reads the recorded requests, call counts and launch tokens. Calls
 * fail in two forms: some throw CursorClientStateError or CursorGrpcError, others turn the same
 * failure into false or an unknown probe. The socket path and the client library are set through
 * static functions, so a test's change to them also reaches calls made after it.
 */
#include "cursor_client_fixture.h"

#include "remote/cursor/cursor_grpc_channel.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "support/console_capture.h"
#include "support/fake_sidecar_gate.h"
#include "infra/process/safe_process_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Builds a reply from key and value pairs. A field that a test leaves out is absent from the map,
// and a repeated key keeps its last value.
QVariantMap answer(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(key, value);
    return map;
}

// Collects events until next() gives an empty result. A call that ends in an error throws out of
// here and the events read so far are lost, so tests of a failing stream call next() themselves.
// It must not be used on a stream that is held open.
QList<CursorStreamEvent> drain(CursorRunStream& stream)
{
    QList<CursorStreamEvent> events;
    for (;;) {
        auto event = runTask(stream.next());
        if (!event)
            return events;
        events.append(*event);
    }
}
} // namespace

TEST_F(CursorClientTest, StartTurnMapsParametersAndSendsTheLaunchToken)
{
    agent.sidecar().setLaunchToken(QStringLiteral("launch-abc"));
    service.on(QStringLiteral("StartTurn"), [](const QVariantMap&) {
        return answer({{QStringLiteral("runId"), QStringLiteral("r1")}, {QStringLiteral("agentId"), QStringLiteral("a1")}});
    });
    // autoReview is the string "true" while force is the boolean, so the two show that a flag is
    // matched by type as well as by value.
    const auto started = run(agent.grpc().startTurn({
        {QStringLiteral("apiKey"), QStringLiteral("k")},
        {QStringLiteral("message"), QStringLiteral("do it")},
        {QStringLiteral("autoReview"), QStringLiteral("true")},
        {QStringLiteral("force"), true},
        {QStringLiteral("settingSources"), QVariantList{QStringLiteral("orvane-run-token:t")}},
    }));
    EXPECT_EQ(started.runId, QStringLiteral("r1"));
    EXPECT_EQ(started.agentId, QStringLiteral("a1"));
    const QVariantMap sent = service.requests(QStringLiteral("StartTurn")).value(0);
    EXPECT_EQ(sent.value(QStringLiteral("mode")), QStringLiteral("agent"));
    // orvaneTools and keepAgent were not given, so these two lines check that they default to on;
    // sandbox, also not given, defaults to off, and mode to "agent".
    EXPECT_EQ(sent.value(QStringLiteral("orvaneTools")), true);
    EXPECT_EQ(sent.value(QStringLiteral("keepAgent")), true);
    EXPECT_EQ(sent.value(QStringLiteral("autoReview")), false) << "only exactly true counts";
    EXPECT_EQ(sent.value(QStringLiteral("force")), true);
    EXPECT_EQ(sent.value(QStringLiteral("sandbox")), false);
    // Structured fields travel as JSON text, so a plain string arrives with its quotes and a list
    // as an array. Agents that were not given arrive as an empty string, not as JSON null.
    EXPECT_EQ(sent.value(QStringLiteral("messageJson")), QStringLiteral("\"do it\""));
    EXPECT_EQ(sent.value(QStringLiteral("settingSourcesJson")), QStringLiteral("[\"orvane-run-token:t\"]"));
    EXPECT_EQ(sent.value(QStringLiteral("agentsJson")), QString());
    EXPECT_EQ(sent.value(QStringLiteral("apiKey")), QStringLiteral("k"));

    // The second turn tests the flags that default to on: only an exact false turns them off, so
    // the number 0 leaves keepAgent true.
    run(agent.grpc().startTurn({{QStringLiteral("orvaneTools"), false}, {QStringLiteral("keepAgent"), 0},
                                                {QStringLiteral("mode"), QStringLiteral("plan")}}));
    const QVariantMap second = service.requests(QStringLiteral("StartTurn")).value(1);
    EXPECT_EQ(second.value(QStringLiteral("orvaneTools")), false);
    EXPECT_EQ(second.value(QStringLiteral("keepAgent")), true) << "0 is not exactly false";
    EXPECT_EQ(second.value(QStringLiteral("mode")), QStringLiteral("plan"));
    // No message was given this time, and unlike agentsJson the field then holds the JSON text
    // null.
    EXPECT_EQ(second.value(QStringLiteral("messageJson")), QStringLiteral("null"));

    for (const QByteArray& token : service.launchTokens())
        EXPECT_EQ(token, QByteArray("launch-abc"));
    agent.sidecar().setLaunchToken(QString());
}

TEST_F(CursorClientTest, ProbeDecoding)
{
    QVariantMap next;
    // The handler captures the variable by reference, so each probe below changes the reply
    // without installing a new handler.
    service.on(QStringLiteral("ProbeRun"), [&next](const QVariantMap&) { return next; });
    const auto probe = [this](QVariantMap response, QVariantMap& slot) {
        slot = std::move(response);
        return run(agent.grpc().probeRunLifecycle(QStringLiteral("r")));
    };

    // notFound outranks the other fields: although the reply also says finished and done, the
    // probe comes back unfinished, unknown and without a status.
    auto notFound = probe(answer({{QStringLiteral("notFound"), true}, {QStringLiteral("finished"), true},
                                  {QStringLiteral("status"), QStringLiteral("done")}}), next);
    EXPECT_FALSE(notFound.finished);
    EXPECT_EQ(notFound.lifecycle, AiCursorRunLifecycle::unknown);
    EXPECT_FALSE(notFound.status);

    // The status is padded and capitalised, and the run still counts as finished. The done payload
    // is an object, so it becomes the terminal event, with its "result" as resultText.
    auto done = probe(answer({{QStringLiteral("status"), QStringLiteral(" Completed ")},
                              {QStringLiteral("doneJson"), QStringLiteral(R"({"status":"finished","result":"ok"})")}}), next);
    EXPECT_EQ(done.lifecycle, AiCursorRunLifecycle::finished);
    ASSERT_TRUE(done.terminal);
    EXPECT_EQ(done.terminal->resultText, QStringLiteral("ok"));

    // The done payload here is valid JSON but not an object. Only the terminal event is dropped;
    // status and lifecycle are still read from the reply.
    auto arrayDone = probe(answer({{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("doneJson"), QStringLiteral("[1]")}}), next);
    EXPECT_FALSE(arrayDone.terminal);
    EXPECT_EQ(arrayDone.lifecycle, AiCursorRunLifecycle::running);
    EXPECT_EQ(arrayDone.status, QStringLiteral("running"));

    // Text that does not parse costs the whole probe, unlike the array above: even the valid
    // status "running" is gone.
    auto malformed = probe(answer({{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("doneJson"), QStringLiteral("{oops")}}), next);
    EXPECT_FALSE(malformed.status) << "a malformed done payload gives the empty probe";

    // An unfinished log without any status is enough to make the run recoverable.
    auto recoverable = probe(answer({{QStringLiteral("unfinishedLog"), true}}), next);
    EXPECT_EQ(recoverable.lifecycle, AiCursorRunLifecycle::recoverable);
    EXPECT_TRUE(recoverable.unfinishedLog);
}

TEST_F(CursorClientTest, LookupActiveRunBacksOffWithinItsBudget)
{
    std::vector<int> ladder;
    // Each delay is 1.4 times the last, rounded to the nearest millisecond, up to a cap: 294 gives
    // 411.6 and so 412, while 1583 would give 2216 and is held at 2000.
    for (int delay = CursorGrpcClient::lookupFirstDelayMs, i = 0; i < 10; ++i, delay = CursorGrpcClient::nextLookupDelayMs(delay))
        ladder.push_back(delay);
    EXPECT_EQ(ladder, (std::vector<int>{150, 210, 294, 412, 577, 808, 1131, 1583, 2000, 2000}));

    // A blank agent id is answered without asking the service, as the call count shows.
    EXPECT_FALSE(run(agent.grpc().lookupActiveRunId(QStringLiteral("  "))));
    EXPECT_EQ(service.calls(QStringLiteral("LookupActiveRun")), 0);

    std::atomic<int> polls{0};
    // found alone does not end the wait: while the run id is empty and pending is set, the client
    // asks again. The third answer carries the id, so there are exactly three polls.
    service.on(QStringLiteral("LookupActiveRun"), [&polls](const QVariantMap&) {
        const bool ready = ++polls >= 3;
        return answer({{QStringLiteral("found"), true}, {QStringLiteral("pending"), true},
                       {QStringLiteral("runId"), ready ? QStringLiteral("run-7") : QString()}});
    });
    EXPECT_EQ(run(agent.grpc().lookupActiveRunId(QStringLiteral("a"))), QStringLiteral("run-7"));
    EXPECT_EQ(polls.load(), 3);

    // With neither found nor pending there is nothing to wait for, so the first answer ends the
    // lookup.
    service.on(QStringLiteral("LookupActiveRun"), [](const QVariantMap&) { return answer({{QStringLiteral("found"), false}}); });
    const int before = service.calls(QStringLiteral("LookupActiveRun"));
    EXPECT_FALSE(run(agent.grpc().lookupActiveRunId(QStringLiteral("a"))));
    EXPECT_EQ(service.calls(QStringLiteral("LookupActiveRun")) - before, 1);

    // A run that stays pending for ever is given up once the budget of 60000 ms is spent on the
    // manual clock.
    service.on(QStringLiteral("LookupActiveRun"), [](const QVariantMap&) { return answer({{QStringLiteral("pending"), true}}); });
    const qint64 start = clock.monotonicMs();
    const int beforeForever = service.calls(QStringLiteral("LookupActiveRun"));
    EXPECT_FALSE(run(agent.grpc().lookupActiveRunId(QStringLiteral("a"))));
    const qint64 spent = clock.monotonicMs() - start;
    EXPECT_GE(spent, 60000);
    // The budget may run out during a wait, so the total can pass it by up to one longest delay of
    // 2000 ms, plus a little for the clock's 10 ms steps.
    EXPECT_LT(spent, 62100);
    const int pendingPolls = service.calls(QStringLiteral("LookupActiveRun")) - beforeForever;
    // The first eight delays add up to 5165 ms. Another 28 at 2000 ms bring the total to 61165,
    // the first sum past 60000, so about 36 waits fit; the bounds leave room for one poll more or
    // less.
    EXPECT_GE(pendingPolls, 35);
    EXPECT_LE(pendingPolls, 38);
}

TEST_F(CursorClientTest, FollowRunDecodesDropsUnknownAndEndsWithTheCallsStatus)
{
    service.onFollowRun([](const QVariantMap& request) {
        EXPECT_EQ(request.value(QStringLiteral("afterSeq")), 2);
        FakeFollowScript script;
        // Six events go in and five come out: only the heartbeat, a kind the client does not know,
        // is dropped. An empty payload, an array and broken JSON still yield events, so a bad
        // payload does not hide that something arrived.
        script.events = {
            {3, QStringLiteral("message"), R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi"}]}})"},
            {4, QStringLiteral("heartbeat"), "{}"},
            {5, QStringLiteral("message"), ""},
            {6, QStringLiteral("agent"), "[1,2]"},
            {0, QStringLiteral("run"), "{bad json"},
            {7, QStringLiteral("done"), R"({"status":"finished"})"},
        };
        return script;
    });
    auto stream = run(agent.grpc().followRun(2, QStringLiteral("r1")));
    const auto events = drain(*stream);
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[0].text, QStringLiteral("hi"));
    EXPECT_EQ(events[1].seq, 5);
    // The event with the empty payload keeps its sequence number but has no type to report.
    EXPECT_EQ(events[1].type, QString());
    EXPECT_EQ(events[2].kind, CursorStreamEventKind::agent);
    // The script's sequence number 0 comes out as no number at all, so a caller cannot mistake it
    // for a position to resume after.
    EXPECT_FALSE(events[3].seq);
    EXPECT_EQ(events[4].kind, CursorStreamEventKind::done);

    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {{1, QStringLiteral("run"), R"({"runId":"r2"})"}};
        // The stream delivers one good event and then ends with this status, whose code and
        // message must reach the caller unchanged.
        script.statusCode = 14;
        script.statusMessage = QStringLiteral("sidecar went away");
        return script;
    });
    auto failing = run(agent.grpc().followRun(0, QStringLiteral("r2")));
    auto first = runTask(failing->next());
    EXPECT_EQ(first->runId, QStringLiteral("r2")) << "events before the failure are delivered";
    try {
        // The failure has to surface as an exception here. An empty result would look the same as
        // a stream that ended normally.
        runTask(failing->next());
        FAIL() << "the call's failure ends the stream";
    } catch (const CursorGrpcError& error) {
        EXPECT_EQ(error.code(), 14);
        EXPECT_EQ(error.message(), QStringLiteral("sidecar went away"));
    }
}

TEST_F(CursorClientTest, DroppingTheStreamCancelsTheCall)
{
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {{1, QStringLiteral("run"), R"({"runId":"r"})"}};
        // Keeps the call open after its one event, so the service cannot end it and the
        // cancellation seen below must come from the client.
        script.holdOpen = true;
        return script;
    });
    auto stream = run(agent.grpc().followRun(0, QStringLiteral("r")));
    EXPECT_TRUE(runTask(stream->next()));
    // Destroying the stream is the only signal the client gives; no cancel method is called.
    stream.reset();
    QElapsedTimer waited;
    waited.start();
    // The cancellation reaches the service asynchronously, so events are processed for up to ten
    // seconds of real time; the manual clock plays no part here.
    while (!service.followCancelled() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(service.followCancelled());
}

TEST_F(CursorClientTest, UnaryCallsAndTheirFailureForms)
{
    service.on(QStringLiteral("IndexWorkspace"), [](const QVariantMap& request) {
        EXPECT_EQ(request.value(QStringLiteral("cwd")), QStringLiteral("/p"));
        EXPECT_EQ(request.value(QStringLiteral("respectIgnore")), true);
        return answer({{QStringLiteral("fileCount"), 12}, {QStringLiteral("symbolEntryCount"), 40}});
    });
    const auto index = run(agent.grpc().indexWorkspace(QStringLiteral("/p"), true));
    EXPECT_EQ(index.fileCount, 12);
    EXPECT_EQ(index.symbolEntryCount, 40);

    service.on(QStringLiteral("Health"), [](const QVariantMap&) {
        return answer({{QStringLiteral("version"), QStringLiteral("2.0.17")}, {QStringLiteral("activeRuns"), 2},
                       {QStringLiteral("pendingSends"), 1}, {QStringLiteral("protoMajor"), 3}});
    });
    const auto health = run(agent.grpc().health());
    EXPECT_EQ(health.activeRuns, 2);
    EXPECT_EQ(health.pendingSends, 1);
    EXPECT_EQ(health.protoMajor, 3);

    service.on(QStringLiteral("CancelRun"), [](const QVariantMap&) { return answer({{QStringLiteral("ok"), true}}); });
    EXPECT_TRUE(run(agent.grpc().cancelRun(QStringLiteral("r"))));
    // An exception thrown in the handler stands for a call that fails at the service. closeAgent
    // reports it as false and does not throw.
    service.on(QStringLiteral("CloseAgent"), [](const QVariantMap&) -> QVariantMap { throw std::runtime_error("down"); });
    EXPECT_FALSE(run(agent.grpc().closeAgent(QStringLiteral("a"))));

    // From here the service reports a different version, and the client refuses to go on with its
    // calls.
    service.on(QStringLiteral("Health"), [](const QVariantMap&) { return answer({{QStringLiteral("version"), QStringLiteral("2.0.16")}}); });
    EXPECT_THROW(run(agent.grpc().indexWorkspace(QStringLiteral("/p"), false)), CursorClientStateError);
    // The CancelRun handler from above still answers ok, so this false can only come from the
    // changed Health answer. indexWorkspace throws for the same cause.
    EXPECT_FALSE(run(agent.grpc().cancelRun(QStringLiteral("r")))) << "an unhealthy sidecar gives false";
}

// Every call but the health probe passes the sidecar gate first, and every
// call carries the gate's launch token.
TEST_F(CursorClientTest, TheSidecarGateGuardsEveryCallButTheProbe)
{
    FakeSidecarGate gate;
    gate.token = QStringLiteral("gate-token");
    const FakeSidecarGate::Use use(agent.grpc(), &gate);
    service.onFollowRun([](const QVariantMap&) { return FakeFollowScript(); });

    EXPECT_EQ(run(agent.grpc().health()).version, QStringLiteral("2.0.17"));
    EXPECT_EQ(gate.checks, 1);
    // Opening a stream passes the gate once, however many events are then read from it.
    drain(*run(agent.grpc().followRun(0, QStringLiteral("r"))));
    EXPECT_EQ(gate.checks, 2);
    EXPECT_TRUE(run(agent.grpc().probeHealth(std::chrono::seconds(5))));
    EXPECT_EQ(gate.checks, 2) << "the probe does not pass the gate";
    // Three calls reached the service and three tokens were recorded, so the probe carries the
    // token even though it added no gate check.
    EXPECT_EQ(service.launchTokens(), (QList<QByteArray>{"gate-token", "gate-token", "gate-token"}));

    // A sidecar the gate cannot make healthy, or no gate at all: the call
    // fails before it reaches the service.
    gate.healthy = false;
    EXPECT_THROW(run(agent.grpc().health()), CursorClientStateError);
    EXPECT_EQ(gate.checks, 3);
    {
        // Takes the gate away for this block. A missing gate must fail the call in the same way as
        // an unhealthy one and must not let it through.
        const FakeSidecarGate::Use none(agent.grpc(), nullptr);
        EXPECT_THROW(run(agent.grpc().health()), CursorClientStateError);
    }
    // The two Health calls are the first health() and the probe; neither of the refused ones
    // arrived.
    EXPECT_EQ(service.calls(QStringLiteral("Health")), 2);
}

// The calls live in a library loaded with the first of them. One that cannot
// be loaded fails each call as an unreachable sidecar does, naming the file;
// the health probe does not even look for it while no sidecar listens.
TEST_F(CursorClientTest, AClientLibraryThatCannotBeLoadedFailsTheCallsAndNamesTheFile)
{
    FakeSidecarGate gate;
    const FakeSidecarGate::Use use(agent.grpc(), &gate);
    // Undoes the library override in its destructor, so the real library is back even when an
    // ASSERT leaves the test early.
    struct MissingLibrary {
        MissingLibrary() { CursorGrpcClient::Testing::useLibrary("orvane_no_such_agent_rpc"); }
        ~MissingLibrary() { CursorGrpcClient::Testing::useLibrary(nullptr); }
    };
    ConsoleCapture console;
    {
        const MissingLibrary missing;
        QTemporaryDir folder; // private, with no socket in it
        const QString path = folder.filePath(QStringLiteral("agent.sock"));
        CursorGrpcChannel::setSocketPath(path);
        EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::seconds(5))));
        // A socket left behind by a sidecar that ended: bound, nobody listening.
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The address starts zeroed and the copy below stops one byte short of the field, so the
        // path stays terminated whatever its length.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        // bind creates the socket file. Closing the descriptor without listen leaves that file on
        // disk, so the path exists but a connection to it is refused.
        ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(left);
        EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::seconds(5))));
        EXPECT_FALSE(console.contains(QStringLiteral("liborvane_no_such_agent_rpc.so")))
            << "no listener: nothing is asked and nothing loaded";
        // Now a listener does exist, so the calls get as far as loading the library and its
        // absence shows.
        CursorGrpcChannel::setSocketPath(service.socketPath());

        try {
            run(agent.grpc().health());
            ADD_FAILURE() << "health answered without its library";
        } catch (const CursorClientStateError& error) {
            // The message names the file with the "lib" prefix and ".so" suffix around the name
            // given to useLibrary, preceded by a path separator.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("/liborvane_no_such_agent_rpc.so")))
                << error.what();
        }
        // Each call reports the missing library in its usual failure form: streams and lists
        // throw, the probes, cancelRun and the lookup give their negative result.
        EXPECT_THROW(run(agent.grpc().followRun(0, QStringLiteral("r"))), CursorClientStateError);
        EXPECT_THROW(run(agent.grpc().listModels(QString())), CursorClientStateError);
        EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::seconds(5))));
        EXPECT_FALSE(run(agent.grpc().cancelRun(QStringLiteral("r"))));
        EXPECT_EQ(run(agent.grpc().probeRunLifecycle(QStringLiteral("r"))).lifecycle,
                  AiCursorRunLifecycle::unknown);
        EXPECT_FALSE(run(agent.grpc().lookupActiveRunId(QStringLiteral("a"))));
        // Seven calls have failed by now, yet the console names the file a single time, so a
        // lasting fault does not flood the log.
        EXPECT_EQ(console.count(QStringLiteral("liborvane_no_such_agent_rpc.so")), 1) << "said once";
        // The library is needed before the gate is asked, so a missing one neither checks the
        // sidecar nor reaches the service.
        EXPECT_EQ(gate.checks, 0);
        EXPECT_EQ(service.calls(QStringLiteral("Health")), 0);
    }
    // With the override gone the same client works again, so the earlier failure to load must not
    // be remembered for good.
    EXPECT_EQ(run(agent.grpc().health()).version, QStringLiteral("2.0.17"));
}

TEST_F(CursorClientTest, RefusedConnectionGivesFalseAndTheEmptyProbe)
{
    QTemporaryDir folder; // private, with no socket in it
    CursorGrpcChannel::setSocketPath(folder.filePath(QStringLiteral("agent.sock")));
    // The same refused connection shows both failure forms: cancelRun and the probe give a result
    // the caller can go on with, while health throws.
    EXPECT_FALSE(run(agent.grpc().cancelRun(QStringLiteral("r"))));
    const auto probe = run(agent.grpc().probeRunLifecycle(QStringLiteral("r")));
    EXPECT_EQ(probe.lifecycle, AiCursorRunLifecycle::unknown);
    EXPECT_FALSE(probe.finished);
    EXPECT_THROW(run(agent.grpc().health()), CursorClientStateError);
    // The path is static and its folder is deleted with this test, so it must not stay set.
    CursorGrpcChannel::setSocketPath(QString());
}

// Another user can neither create a socket in the program's runtime folder nor
// reach one there. A listener whose folder is open to others, or belongs to
// another user, or whose socket does, could be anybody's: the client sends it
// nothing, the launch token least of all. Rows that need another uid run
// where the test may change owners (as root).
TEST_F(CursorClientTest, NothingIsSentToAListenerThatCouldBeAnotherUsers)
{
    // Rows that use this uid run only as root, so it differs from the test's own.
    constexpr uid_t otherUser = 65534;
    const bool mayChangeOwners = ::geteuid() == 0;
    // One way to spoil the endpoint. problem is a part of the text that both endpointProblem and
    // the thrown error must contain.
    struct Row {
        const char* name;
        bool needsOtherUser;
        std::function<void(const QString& folder, const QString& socket)> arrange;
        QString problem;
    };
    // Mode 755 lets others list and enter the folder, 733 lets them write and enter without
    // listing it; either is enough to be refused. The last two rows leave the modes alone and
    // change only an owner.
    const QList<Row> rows{
        {"a folder others may enter", false, [](const QString& folder, const QString&) { ::chmod(QFile::encodeName(folder), 0755); },
         QStringLiteral("is open to other users (mode 755)")},
        {"a folder others may write", false, [](const QString& folder, const QString&) { ::chmod(QFile::encodeName(folder), 0733); },
         QStringLiteral("is open to other users (mode 733)")},
        {"another user's folder", true,
         [otherUser](const QString& folder, const QString&) { EXPECT_EQ(::chown(QFile::encodeName(folder), otherUser, otherUser), 0); },
         QStringLiteral("belongs to another user")},
        {"another user's socket", true,
         [otherUser](const QString&, const QString& socket) { EXPECT_EQ(::lchown(QFile::encodeName(socket), otherUser, otherUser), 0); },
         QStringLiteral("belongs to another user")},
    };
    FakeSidecarGate gate;
    gate.token = QStringLiteral("launch-secret");
    const FakeSidecarGate::Use using_(agent.grpc(), &gate);
    for (const Row& row : rows) {
        if (row.needsOtherUser && !mayChangeOwners)
            continue;
        QTemporaryDir folder;
        FakeAgentService foreign(folder.path());
        // Runs after the service has bound its socket, because the last row changes the owner of a
        // file that must already exist.
        row.arrange(folder.path(), foreign.socketPath());
        EXPECT_EQ(CursorGrpcChannel::endpointProblem().value_or(QString()).contains(row.problem), true)
            << row.name << ": " << CursorGrpcChannel::endpointProblem().value_or(QStringLiteral("<none>")).toStdString();
        // The error must carry the reason found by endpointProblem, so the user learns what is
        // wrong with the folder or the socket.
        try {
            run(agent.grpc().startTurn({{QStringLiteral("apiKey"), QStringLiteral("agent-key")}}));
            ADD_FAILURE() << row.name << ": StartTurn went through";
        } catch (const CursorClientStateError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(row.problem)) << row.name << ": " << error.what();
        }
        EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::milliseconds(2000)))) << row.name;
        EXPECT_THROW(run(agent.grpc().followRun(0, QStringLiteral("r"))), CursorClientStateError) << row.name;
        EXPECT_FALSE(run(agent.grpc().cancelRun(QStringLiteral("r")))) << row.name;
        EXPECT_EQ(foreign.calls(QStringLiteral("Health")) + foreign.calls(QStringLiteral("StartTurn")), 0) << row.name;
        // The count above covers two methods only; the token list also shows that followRun and
        // cancelRun sent no token.
        EXPECT_TRUE(foreign.launchTokens().isEmpty()) << row.name;
    }
    // The same listener in a folder that is ours alone gets the calls and the token.
    QTemporaryDir folder;
    // The counterpart to the rows: an untouched private folder lets the call through, so the
    // refusals came from the changed mode or owner and not from the way the test is set up.
    FakeAgentService own(folder.path());
    EXPECT_EQ(run(agent.grpc().health()).version, QStringLiteral("2.0.17"));
    EXPECT_EQ(own.launchTokens(), QList<QByteArray>{QByteArray("launch-secret")});
}

// Any process of this user can bind the socket once the sidecar has gone. The
// client sends such a listener nothing, the launch token least of all: the
// kernel names the listener of each connection, and only the process the
// gate knows as the sidecar it started is sent a call.
TEST_F(CursorClientTest, NothingIsSentToAListenerOfThisUserThatIsNotTheSidecarItStarted)
{
    QTemporaryDir folder; // private, as the runtime folder is
    const QString socket = folder.filePath(QStringLiteral("agent.sock"));
    const QString received = folder.filePath(QStringLiteral("received"));
    // Counts the bytes it is sent, whoever connects.
    const QString listener = QStringLiteral(
        "import os, socket, sys\n"
        "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8)\n"
        "print(os.getpid(), flush=True)\n"
        "total = 0\n"
        "while True:\n"
        "    c, _ = s.accept(); c.settimeout(1.0)\n"
        "    try:\n"
        "        while True:\n"
        "            d = c.recv(65536)\n"
        "            if not d: break\n"
        "            total += len(d); open(sys.argv[2], 'w').write(str(total))\n"
        "    except OSError: pass\n"
        "    c.close()\n");
    // The listener has to be a separate process, since the kernel would report the test's own pid
    // for a socket opened here.
    const auto stranger = run(SafeProcessHelper::start(QStringLiteral("python3"), {QStringLiteral("-c"), listener, socket, received}, {}));
    // The output callback holds its own share of the buffer, so a late chunk still has somewhere
    // to go if the test has already returned.
    auto said = std::make_shared<QByteArray>();
    stranger->standardOutput().listen(nullptr, [said](const QByteArray& chunk) { said->append(chunk); });
    // The script prints its pid only after bind and listen, so a complete line also means that the
    // socket accepts connections.
    ASSERT_TRUE(processEventsWhile([&] { return !said->contains('\n'); }, 30000));
    const qint64 strangerPid = said->trimmed().toLongLong();
    ASSERT_GT(strangerPid, 0);

    FakeSidecarGate gate;
    gate.token = QStringLiteral("launch-secret");
    const FakeSidecarGate::Use use(agent.grpc(), &gate);
    CursorGrpcChannel::setSocketPath(socket);
    // Folder and socket pass the checks on owner and mode, so the refusals that follow must come
    // from the listener's pid.
    EXPECT_FALSE(CursorGrpcChannel::endpointProblem()) << "a private folder of ours, a socket of ours";
    try {
        run(agent.grpc().startTurn({{QStringLiteral("apiKey"), QStringLiteral("agent-key")}}));
        ADD_FAILURE() << "StartTurn went through";
    } catch (const CursorClientStateError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("(pid %1) that is not the AI runtime this program started").arg(strangerPid)))
            << error.what();
    }
    EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::milliseconds(2000))));
    EXPECT_FALSE(run(agent.grpc().cancelRun(QStringLiteral("r"))));
    // Lets queued work finish first, so that bytes still on their way out would be noticed by the
    // next check.
    drainEvents();
    // The script writes the file when it receives its first chunk. A connection that is opened and
    // closed without data leaves no file.
    EXPECT_FALSE(QFile::exists(received)) << "not one byte was sent";

    // The same listener taken for the sidecar is sent the call.
    gate.sidecarPid = strangerPid;
    // The probe still gives false, because the script reads but never answers. What counts here is
    // that bytes arrive at all.
    EXPECT_FALSE(run(agent.grpc().probeHealth(std::chrono::milliseconds(1500))));
    EXPECT_TRUE(processEventsWhile([&] { return !QFile::exists(received); }, 30000)) << "the peer's pid decides";
    // The script loops for ever, so it has to be killed.
    stranger->kill(SIGKILL);
    CursorGrpcChannel::setSocketPath(QString());
}

// The protocol's strings are UTF-8; a message that breaks this cannot be
// decoded and ends the stream there, without a terminal event, which the
// turn transport counts as a failure. Nothing after it is read as an event.
TEST_F(CursorClientTest, AnEventThatIsNotUtf8EndsTheStreamWithoutATerminalEvent)
{
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        // The bytes FF and FE never occur in UTF-8, which makes the second event undecodable. The
        // valid done event behind it shows whether reading goes on past the bad one.
        script.events = {{1, QStringLiteral("run"), R"({"runId":"r"})"},
                         {2, QStringLiteral("message"), QByteArray("{\"type\":\"\xff\xfe\"}")},
                         {3, QStringLiteral("done"), "{}"}};
        return script;
    });
    auto stream = run(agent.grpc().followRun(0, QStringLiteral("r")));
    EXPECT_EQ(runTask(stream->next())->seq, 1);
    std::optional<CursorStreamEvent> after;
    // The stream may end here with an error of code 1 or with an empty result. Either way after
    // stays empty, so the done event is not delivered.
    try {
        after = run(stream->next());
    } catch (const CursorGrpcError& error) {
        EXPECT_EQ(error.code(), 1) << "cancelled";
    }
    EXPECT_FALSE(after);
}
