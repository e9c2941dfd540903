// The turn transport against the in-process fake service: exactly-once,
// in-order delivery across legs and the run log, the busy retry, soft
// reconnects, protected sessions and the consumer's cancel; and one-shot
// generation on top of it.

#include "app/remote/cursor/cursor_client_fixture.h"
#include "app/remote/cursor/run_log_fixture.h"

#include "remote/cursor/cursor_grpc_client.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/agent/cursor_meta_generate_service.h"
#include "services/ai/tools/cursor_sidecar_process.h"

#include "support/console_capture.h"

#include <QTemporaryDir>

#include <atomic>

namespace {

FakeStreamEvent row(int seq, const char* name, const QByteArray& payload)
{
    return {seq, QString::fromLatin1(name), payload};
}

// The text is spliced into the JSON unescaped, so it must not contain quotes or backslashes.
QByteArray assistant(const char* text)
{
    return QByteArray(R"({"type":"assistant","message":{"content":[{"type":"text","text":")") + text + R"("}]}})";
}

QList<int> seqsOf(const QList<CursorStreamEvent>& events)
{
    QList<int> seqs;
    // Errors the client makes itself carry no sequence number and appear as 0, as in the expected
    // list {1, 0} further down.
    for (const CursorStreamEvent& event : events)
        seqs << event.seq.value_or(0);
    return seqs;
}

// Common ground for the transport and generation tests: a valid request, a send that gathers its
// events, and short scripts for StartTurn and ProbeRun. The FollowRun script is left to each test,
// as the stream's shape is what the tests vary.
class CursorTransportTest : public CursorClientTest {
protected:
    // Protected sessions are counted in the sidecar object, and tests end by expecting 0.
    // Resetting before and after keeps one test's leftover count out of the next.
    void SetUp() override { agent.sidecar().resetForTesting(); }
    void TearDown() override { agent.sidecar().resetForTesting(); }

    // Returns a fresh copy with a usable key, so a test can blank or replace single fields without
    // touching other sends.
    CursorSendRequest request() const
    {
        CursorSendRequest send;
        send.agentKey = QStringLiteral("turn-key");
        send.projectFolder = m_project.path();
        send.message = QStringLiteral("do it");
        send.mode = QStringLiteral("agent");
        send.modelId = QStringLiteral("gpt-5");
        return send;
    }

    QList<CursorStreamEvent> sendAll(CursorSendRequest send, std::shared_ptr<CursorStreamSubscription> subscription = nullptr,
                                     std::function<void(const CursorStreamEvent&)> also = {})
    {
        QList<CursorStreamEvent> events;
        run(agent.client().send(
            std::move(send),
            [&events, also](const CursorStreamEvent& event) {
                // The event is stored before the extra callback runs, so an event on which the
                // callback cancels is still in the returned list.
                events << event;
                if (also)
                    also(event);
            },
            subscription));
        return events;
    }

    void startTurnAnswers(const QString& runId)
    {
        // The run id is captured by value because the handler stays registered after this helper
        // has returned.
        service.on(QStringLiteral("StartTurn"), [runId](const QVariantMap&) {
            return QVariantMap{{QStringLiteral("runId"), runId}, {QStringLiteral("agentId"), QStringLiteral("a1")}};
        });
    }
    void probeAnswers(const QString& status, bool unfinishedLog = false)
    {
        // The two values steer what happens after a stream ends without a terminal event:
        // "running" leads to following the same run again, while an empty status with an
        // unfinished log leads to a new start.
        service.on(QStringLiteral("ProbeRun"), [status, unfinishedLog](const QVariantMap&) {
            return QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("unfinishedLog"), unfinishedLog}};
        });
    }

    TemporaryHome m_home;
    QTemporaryDir m_project;
    ConsoleCapture console;
};

TEST_F(CursorTransportTest, EventsArriveOnceAndInOrderAcrossLegsAndTheRunLog)
{
    startTurnAnswers(QStringLiteral("r1"));
    probeAnswers(QStringLiteral("running"));
    // The counter picks the script by leg. It is atomic so that it also holds if the service runs
    // its handlers on another thread.
    std::atomic<int> follows{0};
    service.onFollowRun([&follows](const QVariantMap&) {
        FakeFollowScript script;
        if (follows++ == 0) {
            // The stream ends cleanly after three events, without a terminal one.
            script.events = {row(1, "agent", R"({"agentId":"a1"})"), row(2, "run", R"({"runId":"r1"})"), row(3, "message", assistant("a"))};
        } else {
            // The second follow repeats what the run log already gave.
            script.events = {row(4, "message", assistant("b")), row(5, "message", assistant("c")),
                             row(0, "message", R"({"type":"status","status":"ok"})"), row(5, "message", assistant("c")),
                             row(6, "done", R"({"status":"finished","result":"ok"})")};
        }
        return script;
    });
    // Seq 2 repeats what the first leg delivered and must be dropped; seq 4 is new and must be
    // delivered from the log, before the second follow.
    m_home.writeLog(QStringLiteral("r1"), QByteArray(R"({"seq":2,"event":"run","payload":{"runId":"r1"}})") + "\n"
                                              + R"({"seq":4,"event":"message","payload":)" + assistant("b") + "}\n");

    const QList<CursorStreamEvent> events = sendAll(request());
    // The first leg gives 1, 2, 3 and the log adds 4. The second leg's 4 is dropped, 5 passes, the
    // unnumbered status row passes as 0, the second 5 is dropped and 6 ends the send. The 0 must
    // neither be taken for an old event nor lower the mark that stops the repeated 5.
    EXPECT_EQ(seqsOf(events), (QList<int>{1, 2, 3, 4, 5, 0, 6}));
    EXPECT_EQ(events.last().kind, CursorStreamEventKind::done);
    const QList<QVariantMap> followRequests = service.requests(QStringLiteral("FollowRun"));
    ASSERT_EQ(followRequests.size(), 2);
    EXPECT_EQ(followRequests[1].value(QStringLiteral("afterSeq")), 4) << "the second follow starts after the run log";
    EXPECT_EQ(service.calls(QStringLiteral("StartTurn")), 1);
    EXPECT_EQ(agent.sidecar().protectedSessions(), 0);
}

TEST_F(CursorTransportTest, ABusyAgentIsRetriedOnceWithANewKeyAndForce)
{
    startTurnAnswers(QStringLiteral("r1"));
    // Every follow gives the same refusal, so the test also shows that the retry happens once and
    // does not loop.
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "error", R"({"message":"Agent a1 already has active run r0"})")};
        return script;
    });
    const QList<CursorStreamEvent> events = sendAll(request());

    const QList<QVariantMap> starts = service.requests(QStringLiteral("StartTurn"));
    ASSERT_EQ(starts.size(), 2);
    EXPECT_FALSE(starts[0].value(QStringLiteral("force")).toBool());
    EXPECT_TRUE(starts[1].value(QStringLiteral("force")).toBool());
    // A repeated key would mark the second StartTurn as the same request as the refused one, so
    // the retry needs its own.
    EXPECT_NE(starts[0].value(QStringLiteral("idempotencyKey")), starts[1].value(QStringLiteral("idempotencyKey")));
    EXPECT_TRUE(starts[1].value(QStringLiteral("idempotencyKey")).toString().startsWith(QStringLiteral("orvane-")));
    ASSERT_EQ(events.size(), 1) << "the first refusal is absorbed, the second reaches the consumer";
    EXPECT_EQ(events[0].kind, CursorStreamEventKind::error);
    EXPECT_EQ(agent.sidecar().protectedSessions(), 0);
}

TEST_F(CursorTransportTest, ARecoverableRunStartsAfreshAndSoftReconnectsAreBounded)
{
    // Counting the starts gives each one its own run id, r1 and then r2, by which the follow
    // script tells the abandoned run from the fresh one.
    std::atomic<int> starts{0};
    service.on(QStringLiteral("StartTurn"), [&starts](const QVariantMap&) {
        return QVariantMap{{QStringLiteral("runId"), QStringLiteral("r%1").arg(++starts)}, {QStringLiteral("agentId"), QStringLiteral("a1")}};
    });
    service.onFollowRun([](const QVariantMap& request) {
        FakeFollowScript script;
        const QString runId = request.value(QStringLiteral("runId")).toString();
        if (runId == QStringLiteral("r1"))
            script.events = {row(1, "run", R"({"runId":"r1"})"), row(2, "message", assistant("x"))};
        else
            script.events = {row(1, "run", R"({"runId":"r2"})"), row(2, "done", R"({"status":"finished"})")};
        return script;
    });
    // A probe that finds the log unfinished and the run gone says "recoverable".
    probeAnswers(QString(), true);
    // r1 delivers 1 and 2 and ends without a result; the probe leads to a forced StartTurn, and r2
    // delivers its own 1 and 2. If the mark of 2 from r1 were kept, both events of r2 would be
    // dropped as repeats, the "done" among them.
    const QList<CursorStreamEvent> fresh = sendAll(request());
    EXPECT_EQ(seqsOf(fresh), (QList<int>{1, 2, 1, 2})) << "a fresh start counts its events from 1 again";
    EXPECT_EQ(fresh.last().kind, CursorStreamEventKind::done);
    // The log line says "fresh" instead of a run id when the next attempt starts a new run; a
    // reconnect to a known run names it, as with r9 below.
    EXPECT_TRUE(console.contains(QStringLiteral("CursorAgentClient: soft reconnect 1/4 run=fresh")));
    const QList<QVariantMap> startRequests = service.requests(QStringLiteral("StartTurn"));
    ASSERT_EQ(startRequests.size(), 2);
    EXPECT_TRUE(startRequests[1].value(QStringLiteral("force")).toBool());

    // A run that keeps running without a terminal event: one soft reconnect
    // per attempt, then the send ends, as a failure.
    console.clear();
    probeAnswers(QStringLiteral("running"));
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "run", R"({"runId":"r9"})")};
        return script;
    });
    // Each leg repeats seq 1, which passes only the first time. After the third reconnect brings
    // nothing new, the client adds its own error without a number, hence {1, 0}.
    const QList<CursorStreamEvent> endless = sendAll(request());
    EXPECT_EQ(seqsOf(endless), (QList<int>{1, 0}));
    EXPECT_EQ(endless.last().kind, CursorStreamEventKind::error);
    EXPECT_EQ(endless.last().message, QStringLiteral("stream_ended_without_result"));
    EXPECT_EQ(console.count(QStringLiteral("CursorAgentClient: soft reconnect")), 3);
    EXPECT_TRUE(console.contains(QStringLiteral("soft reconnect 3/4 run=r9")));
    EXPECT_EQ(agent.sidecar().protectedSessions(), 0);
}

TEST_F(CursorTransportTest, MissingCredentialsAndAConsumerCancelKeepProtectedSessionsBalanced)
{
    CursorSendRequest anonymous = request();
    // A key of blanks counts as no key, and no run token is set, so the send is refused before
    // StartTurn.
    anonymous.agentKey = QStringLiteral("  ");
    const QList<CursorStreamEvent> refused = sendAll(anonymous);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].message, QStringLiteral("missing_run_token"));
    EXPECT_EQ(service.calls(QStringLiteral("StartTurn")), 0);

    CursorSendRequest tokenOnly = request();
    // The key is removed altogether, which leaves the run token as the only credential; the sent
    // apiKey must then be empty and the token trimmed to "rt".
    tokenOnly.agentKey.reset();
    tokenOnly.runToken = QStringLiteral(" rt ");
    startTurnAnswers(QStringLiteral("r1"));
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "agent", R"({"agentId":"a1"})"), row(2, "run", R"({"runId":"r1"})")};
        // Nothing in the script ends this stream, so only the consumer's cancel can let the send
        // return.
        script.holdOpen = true;
        return script;
    });
    auto subscription = std::make_shared<CursorStreamSubscription>();
    // The cancel comes from inside the event callback, while the run event, seq 2, is being
    // delivered. The list ends there: a cancel by the consumer is not reported as an error event.
    const QList<CursorStreamEvent> cancelled = sendAll(tokenOnly, subscription, [&subscription](const CursorStreamEvent& event) {
        if (event.kind == CursorStreamEventKind::run)
            subscription->cancel();
    });
    EXPECT_EQ(seqsOf(cancelled), (QList<int>{1, 2}));
    EXPECT_EQ(agent.sidecar().protectedSessions(), 0);
    // The send may return before the service has noticed the cancel, so events are processed until
    // it has.
    EXPECT_TRUE(processEventsWhile([this] { return !service.followCancelled(); })) << "the FollowRun call is cancelled";
    EXPECT_EQ(service.calls(QStringLiteral("StartTurn")), 1) << "no further attempt";
    const QVariantMap sent = service.requests(QStringLiteral("StartTurn")).value(0);
    EXPECT_EQ(sent.value(QStringLiteral("apiKey")), QString());
    EXPECT_EQ(sent.value(QStringLiteral("settingSourcesJson")), QStringLiteral("[\"orvane-run-token:rt\"]"));
}

TEST_F(CursorTransportTest, ResumeReplayProbeAndCancelOfStoredRuns)
{
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(3, "done", R"({"status":"finished"})")};
        return script;
    });
    QList<CursorStreamEvent> resumed;
    // A negative position is raised to 0 and the padded id is trimmed; the afterSeq check below
    // shows the first.
    run(agent.client().resumeDurableRun(-5, QStringLiteral(" r7 "),
                                                       [&resumed](const CursorStreamEvent& event) { resumed << event; }));
    EXPECT_EQ(seqsOf(resumed), QList<int>{3});
    EXPECT_EQ(service.requests(QStringLiteral("FollowRun")).value(0).value(QStringLiteral("afterSeq")), 0);

    run(agent.client().resumeDurableRun(0, QStringLiteral("  "), [&resumed](const CursorStreamEvent& event) { resumed << event; }));
    // The list still holds only the event of the earlier resume, so a blank id adds neither an
    // event nor an error.
    EXPECT_EQ(resumed.size(), 1);

    // A run that ends without a terminal event, and whose probe has none, is a failure.
    service.onFollowRun([](const QVariantMap&) { return FakeFollowScript{}; });
    probeAnswers(QStringLiteral("running"));
    // The empty stream and a probe without a terminal event leave nothing to deliver, so the
    // client closes with its own error and the list grows from 1 to 2.
    run(agent.client().resumeDurableRun(3, QStringLiteral("r7"), [&resumed](const CursorStreamEvent& event) { resumed << event; }));
    ASSERT_EQ(resumed.size(), 2);
    EXPECT_EQ(resumed.last().message, QStringLiteral("stream_ended_without_result"));

    m_home.writeLog(QStringLiteral("r7"), QByteArray(R"({"seq":1,"event":"run","payload":{"runId":"r7"}})") + "\n"
                                              + R"({"seq":2,"event":"bogus","payload":{}})" + "\n"
                                              + R"({"seq":3,"event":"message","payload":)" + assistant("z") + "}\n");
    // Seq 1 is not above the given position 1, seq 2 has an event name the client does not know
    // and is skipped, and seq 3 remains. One unreadable entry thus does not end the replay.
    EXPECT_EQ(seqsOf(run(agent.client().fetchRunEventsSince(1, QStringLiteral("r7")))), QList<int>{3});

    // The count is compared with its earlier value, not with 0, because the resumes above may
    // already have raised it.
    const int healthBefore = service.calls(QStringLiteral("Health"));
    EXPECT_FALSE(run(agent.client().cancelRun(QStringLiteral(" "))));
    EXPECT_EQ(run(agent.client().probeRunLifecycle(QString())).lifecycle, AiCursorRunLifecycle::unknown);
    EXPECT_EQ(service.calls(QStringLiteral("Health")), healthBefore) << "blank ids never reach the sidecar";

    // A busy refusal is not transient, because it has its own retry with a new key and force; an
    // ended stream is not one either. Inside the loop the variable row hides the helper function
    // of that name.
    struct Row {
        const char* text;
        bool transient;
    };
    for (const Row& row : {Row{"UNAVAILABLE", true}, Row{"Connection Reset by peer", true},
                           Row{"AI runtime is not responding. Open Runtime setup", true},
                           Row{"Agent a already has active run r", false}, Row{"durable_stream_ended", false}})
        EXPECT_EQ(CursorAgentClient::isTransientTransportFailure(QString::fromLatin1(row.text)), row.transient) << row.text;
}

// Adds one-shot generation to the transport fixture, so the same scripts and the same reset of the
// sidecar apply.
class MetaGenerateTest : public CursorTransportTest {
protected:
    // Only instructions and time limit vary. The text is padded on purpose, so the message sent
    // shows whether it was trimmed, and the run token "rt" serves as credential.
    CursorMetaGenerateResult generate(QString instructions, std::chrono::milliseconds timeout = CursorMetaGenerateService::defaultTimeout)
    {
        return run(agent.metaGenerate().generate(QStringLiteral("ask"), QStringLiteral("gpt-5"), m_project.path(),
                                                                  std::move(instructions), std::nullopt, QStringLiteral(" the text "),
                                                                  std::nullopt, QStringLiteral("rt"), timeout));
    }
};

TEST_F(MetaGenerateTest, ChoosesTheCredentialAndCollectsTheAnswer)
{
    const CursorApiKeyResolution personal{CursorApiKeySource::personalAccount, QStringLiteral(" own ")};
    const CursorApiKeyResolution host{CursorApiKeySource::environment, QStringLiteral("host")};
    // Turns the result into a pair of key and run token, so one comparison also proves that the
    // credential not chosen stays empty.
    const auto chosen = [](const CursorApiKeyResolution& resolution, std::optional<QString> key, std::optional<QString> token) {
        const CursorMetaCredentials credentials = CursorMetaGenerateService::chooseCredentials(resolution, key, token);
        return std::make_pair(credentials.key, credentials.runToken);
    };
    // A personal key wins over both the turn's key and the run token, and comes out trimmed.
    EXPECT_EQ(chosen(personal, QStringLiteral("turn"), QStringLiteral("rt")), std::make_pair(QStringLiteral("own"), QString()));
    EXPECT_EQ(chosen(host, std::nullopt, QStringLiteral(" rt ")), std::make_pair(QString(), QStringLiteral("rt")))
        << "the host's key is never sent";
    EXPECT_EQ(chosen(CursorApiKeyResolution{}, QStringLiteral(" turn "), std::nullopt), std::make_pair(QStringLiteral("turn"), QString()));

    // Both parts are trimmed and joined by a "---" line; with blank instructions the separator
    // goes too and only the text is left.
    EXPECT_EQ(CursorMetaGenerateService::composeMessage(QStringLiteral(" Shorten. "), QStringLiteral(" text ")),
              QStringLiteral("Shorten.\n\n---\n\ntext"));
    EXPECT_EQ(CursorMetaGenerateService::composeMessage(QStringLiteral("  "), QStringLiteral(" text ")), QStringLiteral("text"));

    startTurnAnswers(QStringLiteral("r1"));
    // Both follow scripts below hold this by reference, so it has to live until the last generate
    // call has ended.
    QByteArray done = R"({"status":"finished","result":" from result ","usage":{"inputTokens":7,"outputTokens":3}})";
    service.onFollowRun([&done](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "run", R"({"runId":"r1"})"), row(2, "message", assistant("Hel")), row(3, "message", assistant("lo")),
                         row(4, "done", done)};
        return script;
    });
    // The message texts "Hel" and "lo" are joined and win over the "from result" text of the
    // terminal event; the usage still comes from that event.
    const CursorMetaGenerateResult joined = generate(QStringLiteral("Shorten."));
    EXPECT_EQ(joined.text, QStringLiteral("Hello"));
    ASSERT_TRUE(joined.usage);
    EXPECT_EQ(joined.usage->inputTokens, 7);
    const QVariantMap sent = service.requests(QStringLiteral("StartTurn")).value(0);
    EXPECT_EQ(sent.value(QStringLiteral("messageJson")), QStringLiteral("\"Shorten.\\n\\n---\\n\\nthe text\""));
    EXPECT_EQ(sent.value(QStringLiteral("keepAgent")), false);
    EXPECT_EQ(sent.value(QStringLiteral("mode")), QStringLiteral("ask"));

    // Without any message event the answer falls back to the terminal event's result, trimmed of
    // its blanks.
    service.onFollowRun([&done](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "run", R"({"runId":"r1"})"), row(2, "done", done)};
        return script;
    });
    EXPECT_EQ(generate(QString()).text, QStringLiteral("from result"));

    // Taken after the two successful runs, as the baseline for the two calls below that must not
    // start a turn.
    const int starts = service.calls(QStringLiteral("StartTurn"));
    const CursorMetaGenerateResult blank =
        run(agent.metaGenerate().generate(QStringLiteral("ask"), QStringLiteral("gpt-5"), QStringLiteral("  "), QString(),
                                                           std::nullopt, QStringLiteral("x")));
    EXPECT_FALSE(blank.text);
    EXPECT_FALSE(blank.usage);
    EXPECT_EQ(service.calls(QStringLiteral("StartTurn")), starts);

    // A sidecar that cannot be reached fails the key check: an empty answer, no failure.
    service.on(QStringLiteral("Health"), [](const QVariantMap&) -> QVariantMap { throw std::runtime_error("down"); });
    const CursorMetaGenerateResult unreachable = generate(QStringLiteral("Go."));
    EXPECT_FALSE(unreachable.text);
    EXPECT_EQ(service.calls(QStringLiteral("StartTurn")), starts);
}

// A run that exceeds the limit gives up its partial text but keeps its usage, since the 11 input
// tokens were spent either way.
TEST_F(MetaGenerateTest, ATimeOutCancelsTheRunAndAnswersTheUsageSoFar)
{
    startTurnAnswers(QStringLiteral("r1"));
    service.on(QStringLiteral("CancelRun"), [](const QVariantMap&) { return QVariantMap{{QStringLiteral("ok"), true}}; });
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        script.events = {row(1, "run", R"({"runId":"r1"})"), row(2, "message", assistant("partial")),
                         row(3, "message", R"({"type":"usage","usage":{"inputTokens":11,"outputTokens":2}})")};
        // The stream brings no "done" and stays open, so only the time limit can end this
        // generation.
        script.holdOpen = true;
        return script;
    });
    const CursorMetaGenerateResult result = generate(QStringLiteral("Go."));
    EXPECT_FALSE(result.text);
    ASSERT_TRUE(result.usage);
    EXPECT_EQ(result.usage->inputTokens, 11);
    EXPECT_TRUE(console.contains(QStringLiteral("Cursor meta generate exceeded 45s")));
    // The cancel may be sent after generate has returned, so the test processes events until the
    // call shows up, and only then reads its run id.
    EXPECT_TRUE(processEventsWhile([this] { return service.calls(QStringLiteral("CancelRun")) == 0; }));
    EXPECT_EQ(service.requests(QStringLiteral("CancelRun")).value(0).value(QStringLiteral("runId")), QStringLiteral("r1"));
    // The protected session may also be given up later than the answer, hence a wait here where
    // the other tests compare with 0 at once.
    EXPECT_TRUE(processEventsWhile([this] { return agent.sidecar().protectedSessions() != 0; }));
}

} // namespace
