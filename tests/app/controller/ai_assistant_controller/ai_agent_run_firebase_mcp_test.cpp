// An agent send of a project linked to Firebase, through the assistant's own
// run, the application's transport, the agent client and the in-process fake
// service: the run carries the Firebase command line's MCP server.

#include "app/remote/cursor/cursor_client_fixture.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/project/integration_binding_helper.h"
#include "support/assistant_pieces.h"
#include "support/firebase_cli_fixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// SetUp gives chat "c" an active turn and scripts the fake service for a run that finishes at
// once. sentServers() then performs a whole send and reads the server list back from the request
// the service received, so the test sees what really went out.
class FirebaseMcpOfARun : public CursorClientTest {
protected:
    void SetUp() override
    {
        // The runtime is reached through the application container and not owned by the test, so
        // its sidecar is reset before and after to keep one test's state out of the next.
        appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
        if (!appContainer().read(localKeyValueStore).isReady())
            run(appContainer().read(localKeyValueStore).init());
        ChatSessionModel chat;
        chat.uid = "c";
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << chat;
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("c");
        session.setActiveTurn(true);
        AiActiveTurnSession::Testing(session).billing().runToken = QStringLiteral("run-token");
        service.on(QStringLiteral("StartTurn"), [](const QVariantMap&) {
            return QVariantMap{{QStringLiteral("runId"), QStringLiteral("r1")}, {QStringLiteral("agentId"), QStringLiteral("a1")}};
        });
        // Two events are enough: the run announces itself with the same r1 that StartTurn
        // returned, then reports that it finished, which gives the send an end to reach.
        service.onFollowRun([](const QVariantMap&) {
            FakeFollowScript script;
            script.events = {{1, QStringLiteral("run"), R"({"runId":"r1"})"},
                             {2, QStringLiteral("done"), R"({"status":"finished"})"}};
            return script;
        });
    }
    void TearDown() override
    {
        // Waiting writes are dropped before the clear, since one that landed afterwards would
        // bring the checkpoint of chat "c" back.
        AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore), "c", AiCursorCheckpointClearReason::terminalSuccess);
        appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
    }
    // The MCP servers of the run's one start.
    QJsonObject sentServers()
    {
        run(piecesOf(controller).agentRun().runCursorAgentSend("c", {}, "task", "gpt-5", "p", m_project.path(),
                                                               std::nullopt));
        // The test sends twice and the service keeps both requests, so the last one belongs to
        // this call.
        const QList<QVariantMap> starts = service.requests(QStringLiteral("StartTurn"));
        if (starts.isEmpty())
            return {};
        // The servers travel as JSON text inside the request and have to be parsed once more.
        return QJsonDocument::fromJson(starts.last().value(QStringLiteral("mcpServersJson")).toString().toUtf8()).object();
    }

    // Its tools folder holds the firebase command that the server entry must name.
    FirebaseCliFixture m_cli;
    QTemporaryDir m_project;
    ControllerAiAssistant controller;
};

} // namespace

TEST_F(FirebaseMcpOfARun, ARunOfALinkedProjectStartsWithTheFirebaseServerPinnedToItsProject)
{
    // The unlinked send is the control: chat and folder stay the same, so the binding is the only
    // difference between the two runs.
    EXPECT_FALSE(sentServers().contains(QStringLiteral("orvane-firebase"))) << "not linked yet";

    IntegrationBindingModel binding;
    binding.providerId = IntegrationBindingHelper::googleProviderId;
    binding.resourceId = QStringLiteral("shop-live");
    // Saved for the same folder that sentServers() hands to the run.
    IntegrationBindingHelper::upsertBinding(binding, m_project.path());
    const QJsonObject entry = sentServers().value(QStringLiteral("orvane-firebase")).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("command")).toString(), m_cli.tools().folder() + QStringLiteral("/firebase"));
    // The folder is given as an absolute path, which does not depend on the directory the server
    // process starts in.
    EXPECT_EQ(entry.value(QStringLiteral("args")).toVariant().toStringList(),
              (QStringList{"mcp", "--dir", QFileInfo(m_project.path()).absoluteFilePath()}));
    EXPECT_EQ(entry.value(QStringLiteral("env")).toObject().value(QStringLiteral("FIREBASE_PROJECT")).toString(),
              QStringLiteral("shop-live"));
}
