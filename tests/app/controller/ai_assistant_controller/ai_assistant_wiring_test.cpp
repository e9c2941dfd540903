// The assistant's pieces as the running program wires them: the workspace
// around a turn (the file count, the analyzer's problems, the dashboard's
// projects), the instant reply to an accidental message, the end-of-turn
// workspace (the cloud auto-save setting, the scrub of leaked skill files),
// the verify call's session and the foreground resync.

#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"

#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "controller/ai_assistant_controller/start/ai_turn_finish_app_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "controller/ai_assistant_controller/project/ai_project_files_app_neighbours.h"
#include "controller/ai_assistant_controller/start/ai_verify_session_of_assistant.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/settings/app_paths.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "support/console_capture.h"
#include "support/fake_agent_service.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QTemporaryDir>

namespace {

class AssistantWiring : public TurnFinishFixture {
protected:
    // Back in the foreground after a while away; the sidecar check that comes
    // with it has found the (fake) sidecar healthy before this returns.
    void comeBackToTheForeground()
    {
        const int checks = sidecar.calls("Health");
        controller.onAppLifecyclePaused();
        controller.onAppLifecycleResumed();
        processEventsWhile([&] { return sidecar.calls("Health") == checks; }, 5000);
        drainEvents();
    }

    FakeAgentService sidecar;
    ControllerAiAssistant::Testing testing{controller};
};

ProjectModel listed(const QString& uid, const QString& name, const QString& folder)
{
    ProjectModel project;
    project.uid = uid;
    project.name = name;
    project.localDiskPath = folder;
    return project;
}

} // namespace

TEST_F(AssistantWiring, TheTurnsWorkspaceCountsTheFilesAndReadsTheAnalyzerAndTheDashboard)
{
    AiTurnWorkspace& workspace = testing.turnWorkspace();
    EXPECT_EQ(workspace.projectFileCount(), 0);
    piecesOf(controller).projectFiles().updateFileContentLocal("app/page.tsx", "page", false, false);
    piecesOf(controller).projectFiles().updateFileContentLocal("app/layout.tsx", "layout", false, false);
    EXPECT_EQ(workspace.projectFileCount(), 2) << "an existing project is no blank canvas";

    ControllerAnalyzer& analyzer = appContainer().read(analyzerController);
    AnalyzerDiagnosticModel error;
    error.file = "lib/main.dart";
    error.line = 3;
    error.message = "Undefined name 'x'.";
    error.severity = "error";
    AnalyzerDiagnosticModel warning = error;
    warning.severity = "warning";
    analyzer.setDiagnostics({error, warning});
    const QList<AiAnalyzerProblem> problems = workspace.analyzerProblems();
    analyzer.clear();
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems.first().severity, "error");
    EXPECT_EQ(problems.first().filePath, "lib/main.dart");
    EXPECT_EQ(problems.first().line, 3);
    EXPECT_EQ(problems.first().message, "Undefined name 'x'.");

    EXPECT_TRUE(workspace.dashboardProjects().isEmpty()) << "no dashboard yet";
    {
        ControllerDashboard dashboard{ControllerDashboard::Dependencies{}};
        dashboard.upsertProjectLocally(listed("s", "Shop", "/projects/shop"));
        EXPECT_EQ(workspace.dashboardProjects(), (AiLinkedProjects{{"Shop", "/projects/shop"}}));
    }
    EXPECT_TRUE(workspace.dashboardProjects().isEmpty()) << "the dashboard that went is not read";
}

// "zzz" is answered here, at no cost: the reply quotes it, the user message is
// no longer pending, the turn is idle and the queue may drain.
TEST_F(AssistantWiring, AnAccidentalMessageGetsTheInstantReplyInsteadOfATurn)
{
    AiInstantComposerReplies& replies = testing.instantReplies();
    EXPECT_TRUE(replies.answersWithoutAgent(false, false, "zzz"));
    EXPECT_FALSE(replies.answersWithoutAgent(true, false, "zzz")) << "an attachment always goes to the agent";
    EXPECT_FALSE(replies.answersWithoutAgent(false, false, "add a footer"));

    MessageModel user = message("u1", MessageRole::user, "zzz");
    user.assistantDeliveryStatus = MessageAssistantDeliveryStatus::pending;
    piecesOf(controller).chats().setMessages({message("a0", MessageRole::assistant, "Made the landing page with a hero."), user});
    put(messagesPath + "/u1", user.toMap(MessageModel::Form::store));
    startTurn(chat, "u1");
    bound(chat, [&](AiTurnContext context) { return replies.deliverInstantComposerReply(context, "zzz"); });

    const QList<MessageModel>& shown = piecesOf(controller).chats().messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last().role, MessageRole::assistant);
    EXPECT_TRUE(shown.last().content.startsWith("`zzz` doesn't read as a real request")) << qPrintable(shown.last().content);
    EXPECT_TRUE(shown.last().content.contains("Made the landing page with a hero."));
    EXPECT_TRUE(exists(messagesPath + "/" + shown.last().uid)) << "the reply is stored";
    EXPECT_EQ(shown.at(1).assistantDeliveryStatus, MessageAssistantDeliveryStatus::none);
    const AiActiveTurnSession* turn = piecesOf(controller).turns().turnOrNull(chat);
    EXPECT_TRUE(!turn || !turn->isBusy());
}

TEST_F(AssistantWiring, TheEndOfATurnReadsTheCloudAutoSaveSettingAndTheScrubsList)
{
    AppProjectFilesWorkspace files;
    AppTurnFinishWorkspace workspace{files};
    ControllerIdeSettings& settings = appContainer().read(ideSettingsController);
    settings.setCloudAutoSaveEnabled(false);
    EXPECT_FALSE(workspace.cloudAutoSaveEnabled());
    settings.setCloudAutoSaveEnabled(true);
    EXPECT_TRUE(workspace.cloudAutoSaveEnabled());

    const QByteArray leak = "# Web standards\n\nThese are the Orvane private standards for sites.\n";
    writeTreeFile(project.path() + "/AGENTS.md", leak);
    writeTreeFile(project.path() + "/lib/main.dart", "void main() {}");
    const QStringList removed = runTask(workspace.scrubProjectArtifacts(project.path()));
    QDir(AppPaths::dataDir() + "/skill-quarantine").removeRecursively();
    EXPECT_EQ(removed, QStringList{"AGENTS.md"});
}

// The verify call reads what the user sees: the editor's unsaved text first,
// then the assistant's copy, then the disk, and only inside the project.
TEST_F(AssistantWiring, VerifyReadsTheEditorsUnsavedTextsAndTheTurnsFilesInsideTheProject)
{
    AiVerifySessionOfAssistant session(controller, piecesOf(controller).turns(), piecesOf(controller).projectFiles());
    writeDisk("lib/a.dart", "on disk");
    writeDisk("lib/b.dart", "b on disk");
    QTemporaryDir other;
    writeTreeFile(other.path() + "/secret.txt", "no");
    piecesOf(controller).projectFiles().updateFileContentLocal("lib/b.dart", "b in the copy", false, false);
    ControllerIdeSession& ide = appContainer().read(ideSessionController);
    ide.updateEditedFile("typed, not saved", "lib/a.dart");

    EXPECT_EQ(session.readFileContent(project.path(), "lib/a.dart"), std::optional<QString>("typed, not saved"));
    EXPECT_EQ(session.readFileContent(project.path(), project.path() + "/lib/b.dart"), std::optional<QString>("b in the copy"));
    EXPECT_FALSE(session.readFileContent(project.path(), other.path() + "/secret.txt"));
    EXPECT_FALSE(session.readFileContent(project.path(), "lib/missing.dart"));
    ide.discardUnsavedEditsAndRefreshFromDisk();

    // The overrides: the copy's texts, with the bound turn's streamed files over them.
    piecesOf(controller).projectFiles().updateFileContentLocal("assets/logo.png", "binary", false, false);
    AiActiveTurnSession& turn = startTurn(chat);
    AiActiveTurnSession::Testing(turn).streamAppliedFilePaths() = {"lib/b.dart"};
    piecesOf(controller).projectFiles().setContentOverride("lib/b.dart", "b streamed");
    QMap<QString, QString> overrides;
    bound(chat, [&](AiTurnContext) -> QCoro::Task<void> {
        auto reading = session.contentOverridesForVerify();
        overrides = co_await reading;
    });
    EXPECT_EQ(overrides.value("lib/b.dart"), "b streamed");
    EXPECT_FALSE(overrides.contains("assets/logo.png")) << "only editable text";
}

// Back in the foreground: a busy turn that has nothing to show gets the
// "Working..." placeholder, and a shown transcript poorer than the chat's
// snapshot (the reply stored while the window was away) gets it back.
TEST_F(AssistantWiring, TheForegroundResyncCatchesUpTheBusyTurnAndTheRicherTranscript)
{
    AiActiveTurnSession& turn = startTurn(chat);
    comeBackToTheForeground();
    EXPECT_EQ(turn.display().cachedStreamingStatusLabel, std::optional<QString>(QString::fromUtf8("Working\u2026")));
    piecesOf(controller).turns().completeAgentTurn(chat);

    const MessageModel user = message("u1", MessageRole::user, "add a footer");
    const MessageModel reply = message("a1", MessageRole::assistant, "Added the footer.");
    piecesOf(controller).chats().setMessages({user});
    piecesOf(controller).chats().messageSnapshots().put(chat, {user, reply});
    comeBackToTheForeground();
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 2);
    EXPECT_EQ(piecesOf(controller).chats().messages().last().uid, "a1");
}

// A chat whose stored run finished while the window was away: the resume
// sees it finished and forgets the checkpoint.
TEST_F(AssistantWiring, TheForegroundTriesTheSelectedChatsDurableResume)
{
    AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore), 5, std::nullopt, chat, "p", "run-9");
    AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
    piecesOf(controller).delivery().setDurableResumeEligible(chat, true);
    sidecar.on("ProbeRun", [](const QVariantMap&) { return QVariantMap{{"status", "done"}}; });
    comeBackToTheForeground();
    EXPECT_TRUE(processEventsWhile([this] { return AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), chat).has_value(); }, 5000));
    EXPECT_FALSE(piecesOf(controller).delivery().durableResumeEligible().value(chat, true));
}

// Back after 25 s away with a healthy runtime: the wake check reports it and
// leaves it running. With a protected turn in flight it does not even look.
TEST_F(AssistantWiring, TheForegroundWakeCheckReportsTheRuntimeAfterTimeAway)
{
    FakeClock clock;
    FakeClockScope scope{clock};
    ConsoleCapture console;
    const QString healthyLine = QString::fromUtf8("AiRuntimeLaunchHelper: wake \u2014 sidecar healthy (away=25s)");
    controller.onAppLifecyclePaused();
    clock.advance(std::chrono::seconds(25));
    controller.onAppLifecycleResumed();
    EXPECT_TRUE(processEventsWhile([&] { return !console.contains(healthyLine); }, 5000));
    EXPECT_FALSE(console.contains("recycling AI runtime"));

    appContainer().read(cursorAgentRuntime).sidecar().beginProtectedSession();
    controller.onAppLifecyclePaused();
    clock.advance(std::chrono::seconds(60));
    controller.onAppLifecycleResumed();
    appContainer().read(cursorAgentRuntime).sidecar().endProtectedSession();
    EXPECT_TRUE(console.contains(
        QString::fromUtf8("AiRuntimeLaunchHelper: wake reload skipped \u2014 protected turn in flight")));
    drainEvents();
}

// A send waits for the open project's codebase index, as the panel's button
// does, and the turn's reference lookup reads the folder the index was given.
TEST_F(AssistantWiring, ASendWaitsForTheCodebaseIndexAndTheLookupReadsItsFolder)
{
    ControllerCursorWorkspace& index = appContainer().read(cursorWorkspaceController);
    index.setAutoIndexEnabled(false);
    index.attachProject(workspace.root);
    EXPECT_EQ(testing.sendGate().indexSendBlockReason(), "Codebase indexing is still 0%. Please wait.");
    EXPECT_EQ(testing.outgoingWorkspace().indexWorkspaceFolder(), workspace.root);
    index.reset();
    EXPECT_FALSE(testing.outgoingWorkspace().indexWorkspaceFolder()) << "the project was left";
}
