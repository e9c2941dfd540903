// The assistant's own agent run through the application's transport, the
// agent client and the in-process fake service: the wiring of send, follow,
// probe and the client's report of a stream that never ended.

#include "app/remote/cursor/cursor_client_fixture.h"
#include "app/remote/cursor/run_log_fixture.h"

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "support/assistant_pieces.h"

#include <QTemporaryDir>

namespace {

// The fields go in by position: sequence number, event name, JSON payload.
FakeStreamEvent row(int seq, const char* name, const QByteArray& payload)
{
    return {seq, QString::fromLatin1(name), payload};
}

class AgentRunThroughTheClient : public CursorClientTest {
protected:
    void SetUp() override
    {
        // The sidecar belongs to the application container and not to this fixture, so its state
        // would carry over from one test to the next. It is reset here and again in TearDown.
        appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
        // The store is shared through the same container, so only a test that finds it not ready
        // initialises it.
        if (!appContainer().read(localKeyValueStore).isReady())
            run(appContainer().read(localKeyValueStore).init());
        controller.setSelectedProjectSource([] {
            ProjectModel project;
            project.uid = "p";
            return std::optional(project);
        });
        ChatSessionModel chat;
        chat.uid = "c";
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << chat;
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("c");
        session.setActiveTurn(true);
        // The tests call the agent run directly, so the run token is put into the turn's billing
        // state by hand.
        AiActiveTurnSession::Testing(session).billing().runToken = QStringLiteral("run-token");
        // These ids match the ones the follow scripts send, "r1" for the run and "a1" for the
        // agent.
        service.on(QStringLiteral("StartTurn"), [](const QVariantMap&) {
            return QVariantMap{{QStringLiteral("runId"), QStringLiteral("r1")}, {QStringLiteral("agentId"), QStringLiteral("a1")}};
        });
    }
    void TearDown() override
    {
        // Pending writes go first: a delayed write that fired after the clear would bring the
        // checkpoint back. A failed run keeps its checkpoint under "c", and the next test uses the
        // same chat id.
        AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore), "c", AiCursorCheckpointClearReason::terminalSuccess);
        appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
    }
    void runTurn()
    {
        // The tests check the turn straight after this call, so it has to return only when the
        // send has settled.
        run(piecesOf(controller).agentRun().runCursorAgentSend("c", {}, "task", "gpt-5", "p", m_project.path(), std::nullopt));
    }
    // Looks up the turn of "c" on each call, which SetUp has already made active and given a
    // token.
    AiActiveTurnSession& session() { return piecesOf(controller).turns().ensureTurn("c"); }

    TemporaryHome m_home;
    QTemporaryDir m_project;
    ControllerAiAssistant controller;
};

} // namespace

TEST_F(AgentRunThroughTheClient, ARunEndsAtItsDoneEvent)
{
    service.onFollowRun([](const QVariantMap&) {
        FakeFollowScript script;
        // A full run in four events: the agent id, the run id, one piece of text and a done event
        // with status "finished". The first is what cursorAgentIdFor returns below.
        script.events = {row(1, "agent", R"({"agentId":"a1"})"), row(2, "run", R"({"runId":"r1"})"),
                         row(3, "message", R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hi"}]}})"),
                         row(4, "done", R"({"status":"finished"})")};
        return script;
    });
    runTurn();
    EXPECT_EQ(session().currentStreamText(), "Hi");
    EXPECT_FALSE(session().composerError());
    EXPECT_EQ(piecesOf(controller).streamEvents().cursorAgentIdFor("c"), "a1");
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), "c"));
    const QList<QVariantMap> starts = service.requests(QStringLiteral("StartTurn"));
    // One StartTurn shows that the run was started once and not sent again.
    ASSERT_EQ(starts.size(), 1);
}

TEST_F(AgentRunThroughTheClient, ARunWhoseStreamNeverEndsFails)
{
    // Every follow ends cleanly without a terminal event while the sidecar
    // says the run is gone: the client gives up and reports it.
    service.on(QStringLiteral("ProbeRun"), [](const QVariantMap&) { return QVariantMap{{QStringLiteral("status"), QStringLiteral("")}}; });
    service.onFollowRun([](const QVariantMap&) {
        // The same two events are served on each follow, with the same sequence numbers 1 and 2.
        // The text must still read "part" once, however many times the client follows.
        FakeFollowScript script;
        script.events = {row(1, "run", R"({"runId":"r1"})"),
                         row(2, "message", R"({"type":"assistant","message":{"content":[{"type":"text","text":"part"}]}})")};
        return script;
    });
    runTurn();
    EXPECT_EQ(session().currentStreamText(), "part");
    // Asserted rather than expected, because the next line dereferences the code for its failure
    // message.
    ASSERT_TRUE(session().composerErrorCode());
    EXPECT_TRUE(session().composerError()) << session().composerErrorCode()->toStdString();
    EXPECT_TRUE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), "c")) << "kept for a retry";
}
