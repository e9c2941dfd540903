/*
 * Runs the agent facade against the fixture's fake sidecar service: a test scripts the service's
 * answers with service.on or onFollowRun, runs a facade call to its end and then checks the
 * outcome. A script has to be in place before the call that needs it, because the service answers
 * from it while the call runs. Stream events go through a Collected sink, whose list of sequence
 * numbers shows a loss, a repeat or a wrong order in one comparison. Blank ids and missing
 * credentials are checked through call counts that must stay at 0.
 */
#include "app/remote/cursor/cursor_client_fixture.h"
#include "app/remote/cursor/run_log_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/cursor_workspace_controller/cursor_workspace_links.h"
#include "services/ai/agent/cursor_agent_service.h"

#include <QRegularExpression>

namespace {

struct Collected {
    QList<CursorStreamEvent> events;
    // The sink captures this, so the Collected must outlive the call that holds the sink and must
    // not be moved meanwhile.
    CursorEventSink sink()
    {
        return [this](const CursorStreamEvent& event) { events.append(event); };
    }
    QList<int> seqs() const
    {
        QList<int> out;
        // An event without a sequence number shows up as 0, so it stays visible in the compared
        // list.
        for (const auto& event : events)
            out << event.seq.value_or(0);
        return out;
    }
};

} // namespace

using CursorAgentFacade = CursorClientTest;

TEST_F(CursorAgentFacade, SendTurnStartsTheRunWithTheProjectsOptionsAndForwardsItsEvents)
{
    // With neither key nor run token the refusal arrives as a single event through the sink, so
    // the consumer needs no second error path.
    Collected none;
    run(agent.service().sendTurn(CursorAgentTurnRequest{.message = "hi", .projectFolder = "/p"}, none.sink()));
    ASSERT_EQ(none.events.size(), 1);
    EXPECT_EQ(none.events.first().message, QStringLiteral("missing_run_token"));
    EXPECT_EQ(service.calls("StartTurn"), 0) << "nothing reaches the sidecar without a key or run token";

    service.on("StartTurn", [](const QVariantMap&) { return QVariantMap{{"agentId", "a1"}, {"runId", "r1"}}; });
    service.onFollowRun([](const QVariantMap& request) {
        EXPECT_EQ(request.value("runId"), "r1");
        FakeFollowScript script;
        script.events = {{1, "run", R"({"runId":"r1"})"},
                         {2, "message", R"({"type":"assistant","message":{"content":[{"type":"text","text":"ok"}]}})"},
                         {3, "done", R"({"status":"finished"})"}};
        // The stream stays open after "done", so sendTurn can return only by acting on the
        // terminal event, not on the stream's end.
        script.holdOpen = true;
        return script;
    });
    CursorAgentTurnRequest request;
    // The padding checks trimming: " tok " must come out as "orvane-run-token:tok" in the setting
    // sources below.
    request.runToken = " tok ";
    request.message = "Build it";
    request.mode = "agent";
    request.modelId = "composer-1";
    request.projectFolder = "/work/shop";
    request.force = true;
    Collected got;
    run(agent.service().sendTurn(request, got.sink()));
    EXPECT_EQ(got.seqs(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(got.events.last().kind, CursorStreamEventKind::done);
    const QVariantMap sent = service.requests("StartTurn").first();
    EXPECT_EQ(sent.value("cwd"), "/work/shop");
    EXPECT_EQ(sent.value("messageJson"), "\"Build it\"");
    EXPECT_EQ(sent.value("settingSourcesJson"), "[\"project\",\"orvane-run-token:tok\"]");
    // The request names no model parameters; "fast" set to "false" is added on the way to the
    // sidecar.
    EXPECT_EQ(sent.value("modelParamsJson"), "[{\"id\":\"fast\",\"value\":\"false\"}]");
    EXPECT_EQ(sent.value("force"), true);
    EXPECT_TRUE(QRegularExpression("^orvane-\\d+-\\d+-[0-9a-f]+$").match(sent.value("idempotencyKey").toString()).hasMatch());
    // The cancel may reach the service after sendTurn has returned, so the loop keeps processing
    // events, for 5 seconds at most.
    QElapsedTimer waited;
    waited.start();
    while (!service.followCancelled() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(service.followCancelled()) << "the follow ends after the terminal event";
}

TEST_F(CursorAgentFacade, CancelCloseAndProbeForwardOnlyRealIds)
{
    // The handler agrees only to the exact id "r1", so a true answer for " r1 " below also proves
    // that the id was trimmed.
    service.on("CancelRun", [](const QVariantMap& r) { return QVariantMap{{"ok", r.value("runId") == "r1"}}; });
    service.on("CloseAgent", [](const QVariantMap& r) { return QVariantMap{{"ok", r.value("agentId") == "a1"}}; });
    service.on("ProbeRun", [](const QVariantMap&) {
        return QVariantMap{{"finished", true}, {"status", "done"}, {"doneJson", R"({"status":"finished"})"}};
    });
    auto& facade = agent.service();
    EXPECT_FALSE(run(facade.cancelRun("  ")));
    EXPECT_FALSE(run(facade.closeAgent("")));
    EXPECT_EQ(run(facade.probeRunLifecycle(" ")).lifecycle, AiCursorRunLifecycle::unknown);
    // This sum must be read before the real ids are used, since those calls raise the same
    // counters.
    EXPECT_EQ(service.calls("CancelRun") + service.calls("CloseAgent") + service.calls("ProbeRun"), 0);

    EXPECT_TRUE(run(facade.cancelRun(" r1 ")));
    EXPECT_TRUE(run(facade.closeAgent("a1")));
    const CursorProbeResult probe = run(facade.probeRunLifecycle("r1"));
    EXPECT_EQ(probe.lifecycle, AiCursorRunLifecycle::finished);
    EXPECT_EQ(probe.status, QStringLiteral("done"));
    EXPECT_FALSE(probe.terminal) << "the probe's terminal event is not passed on";
}

TEST_F(CursorAgentFacade, ResumeReadsTheLogFirstThenFollowsAboveIt)
{
    TemporaryHome home;
    home.writeLog("r7", R"({"seq":3,"event":"run","payload":{"runId":"r7"}})"
                        "\n"
                        R"({"seq":4,"event":"message","payload":{"type":"assistant","message":{"content":[{"type":"text","text":"a"}]}}})"
                        "\n");
    service.onFollowRun([](const QVariantMap& request) {
        EXPECT_EQ(request.value("afterSeq"), 4) << "the follow starts after the log";
        FakeFollowScript script;
        script.events = {{4, "message", R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"}]}})"},
                         {5, "done", R"({"status":"finished"})"}};
        script.holdOpen = true;
        return script;
    });
    Collected resumed;
    // Resuming above 2, the log gives 3 and 4, the follow is asked for events after 4, its
    // repeated 4 is dropped and 5 ends the run.
    run(agent.service().resumeDurableRun(2, "r7", resumed.sink()));
    EXPECT_EQ(resumed.seqs(), (QList<int>{3, 4, 5})) << "no event twice";

    Collected logged;
    run(agent.service().fetchRunEventsSince(-1, "r7", logged.sink()));
    EXPECT_EQ(logged.seqs(), (QList<int>{3, 4}));
    EXPECT_EQ(service.calls("FollowRun"), 1) << "the replay never asks the sidecar";

    // A blank run id ends quietly: the sink gets no error event, unlike a turn without
    // credentials.
    Collected blank;
    run(agent.service().resumeDurableRun(0, " ", blank.sink()));
    EXPECT_TRUE(blank.events.isEmpty());
}

TEST_F(CursorAgentFacade, WorkspaceCallsReachTheProvidersIndex)
{
    service.on("IndexWorkspace", [](const QVariantMap&) { return QVariantMap{{"fileCount", 4}}; });
    auto& index = appContainer().read(cursorWorkspaceController);
    // With automatic indexing off, the ready phase and the 4 files below come from the explicit
    // refresh.
    index.setAutoIndexEnabled(false);
    agent.service().setWorkspaceIndex(std::make_shared<ApplicationCursorWorkspaceIndex>());
    run(agent.service().refreshWorkspaceUi("/work/shop"));
    EXPECT_EQ(index.projectRoot(), QStringLiteral("/work/shop"));
    EXPECT_EQ(index.phase(), CodebaseIndexPhase::ready);
    EXPECT_EQ(index.fileCount(), 4);
}
