/*
 * Tests the steps that follow a turn's stream: the workspace refresh, the source control refresh,
 * the storing of a plan and the clearing of the harness checkpoint. Each test writes paths, text
 * or display steps straight into the active turn session, calls one step of the finish, and then
 * reads the calls the fakes recorded and the state left in the session and the chat. Call lists
 * are compared whole where the order of the steps matters.
 */
#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"

#include "services/ai/core/ai_cursor_mode_contract.h"
#include "support/assistant_pieces.h"

namespace {

class AssistantAfterStreamSteps : public TurnFinishFixture {
protected:
    void refresh()
    {
        bound(chat, [&](AiTurnContext context) {
            return finish.refreshWorkspaceAfterCursorTurn(context, project.path());
        });
    }
    static AiContextLastTouch touch(const QString& path) { return AiContextLastTouch{path, "edit", {}}; }
};

} // namespace

TEST_F(AssistantAfterStreamSteps, TheRefreshScrubsThenRepairsOnlyTheTurnsLibPathsThenRefreshesTheIndexView)
{
    AiActiveTurnSession& session = startTurn(chat);
    // The turn's files sit in separate records: the cursor edits, the files applied from the
    // stream, the edited paths and the chat's stored list. The scrubbed files are spread over
    // three of them, so forgetting them in just one place would fail below.
    AiActiveTurnSession::Testing(session).cursorEditedPaths() = {touch("lib/services/api.dart"), touch(".cursor/skills/x/SKILL.md"),
                                 touch("lib/main.dart")};
    AiActiveTurnSession::Testing(session).streamAppliedFilePaths() = {"lib/data/model.dart"};
    AiActiveTurnSession::Testing(session).editedPaths() = {"AGENTS.md", "lib/main.dart"};
    files.storeEditedFilesForChat(chat, {"AGENTS.md", "lib/main.dart"});
    // The scrub reports a folder, and with backslashes, while the turn noted
    // .cursor/skills/x/SKILL.md: forgetting that file takes both a change of slashes and a match
    // on everything below the folder.
    finishWorkspace.scrubbed = {".cursor\\skills\\x", "AGENTS.md"};
    // Both reported paths have to reach the tree update and the change notes, not just one of
    // them.
    finishWorkspace.relocated = {"lib/services/api.dart", "lib/utils/helper/api_helper.dart"};

    refresh();
    const QString root = project.path();
    EXPECT_EQ(finishWorkspace.calls,
              (QStringList{"scrub:" + root, "relocate:" + root,
                           "tree:lib/services/api.dart,lib/utils/helper/api_helper.dart", "refreshUi:" + root}));
    // One path comes from the stream and one from the cursor edits. lib/main.dart lies directly
    // under lib and is not asked for.
    EXPECT_EQ(finishWorkspace.relocateAskedFor, (QStringList{"lib/data/model.dart", "lib/services/api.dart"}))
        << "only what the turn wrote under the misplaced folders";
    QStringList touched;
    for (const AiContextLastTouch& t : piecesOf(controller).turns().ensureTurn(chat).cursorEditedPaths())
        touched << t.path;
    EXPECT_EQ(touched, (QStringList{"lib/services/api.dart", "lib/main.dart"})) << "a scrubbed file is forgotten";
    EXPECT_EQ(piecesOf(controller).turns().ensureTurn(chat).editedPaths(), QSet<QString>{"lib/main.dart"});
    EXPECT_EQ(files.editedFilePathsForChat(chat), QStringList{"lib/main.dart"}) << "nor does the chat's list";
    EXPECT_EQ(workspace.notedChanges,
              (QStringList{"p:lib/services/api.dart", "p:lib/utils/helper/api_helper.dart"}));
}

TEST_F(AssistantAfterStreamSteps, NoRepairForAWebProjectOrATurnThatWroteNothingUnderLibAndAFailureEndsTheGuard)
{
    struct Case {
        const char* name;
        QString type;
        QString written;
        bool relocateAsked;
    };
    // The first case has a fitting path but the wrong project type. The third has a services
    // folder outside lib, so the folder's name alone must not lead to a repair.
    const QList<Case> cases{{"web project", "web_basic", "lib/services/api.dart", false},
                            {"nothing under the folders", "flutter_app", "lib/main.dart", false},
                            {"a user's layout", "flutter_app", "test/services/api_test.dart", false},
                            {"flutter turn", "flutter_game", "lib/core/x.dart", true}};
    for (const Case& c : cases) {
        typeId = c.type;
        AiActiveTurnSession::Testing(startTurn(chat)).streamAppliedFilePaths() = {c.written};
        // The fake gathers its calls over all cases, so it is emptied before each refresh.
        finishWorkspace.calls.clear();
        refresh();
        EXPECT_EQ(finishWorkspace.calls.filter("relocate:").size(), c.relocateAsked ? 1 : 0) << c.name;
        // Expected in every case: leaving out the repair must not leave out the step after it.
        EXPECT_EQ(finishWorkspace.calls.filter("refreshUi:").size(), 1) << c.name;
    }

    // The last case left a flutter_game project with a path under lib/core, so the repair is asked
    // for again and now throws. The refresh logs the failure instead of passing it on, but skips
    // the steps that remain.
    finishWorkspace.relocateThrows = true;
    finishWorkspace.calls.clear();
    EXPECT_NO_THROW(refresh());
    EXPECT_TRUE(finishWorkspace.calls.filter("refreshUi:").isEmpty()) << "the guard ends at the failure";
    EXPECT_FALSE(linesStartingWith("ControllerAiAssistant._refreshWorkspaceAfterCursorTurn: ").isEmpty());
}

TEST_F(AssistantAfterStreamSteps, SourceControlRefreshesOnlyForTouchedPathsThatAreNotLeakedSkillFiles)
{
    AiActiveTurnSession& session = startTurn(chat);
    // Both count as leaked skill files, though only one lies under .cursor; with nothing else
    // touched there is nothing to refresh.
    AiActiveTurnSession::Testing(session).cursorEditedPaths() = {touch(".cursor/AGENTS.md"), touch("assets/skills/a.md")};
    finish.noteCursorTurnPathsForCloudSync({chat});
    EXPECT_TRUE(finishWorkspace.calls.isEmpty());

    // One ordinary file is enough, even beside the leaked ones, and it counts although it is
    // recorded in the chat's list and not in the turn session.
    files.recordConversationEditedFile(chat, "lib/main.dart");
    finish.noteCursorTurnPathsForCloudSync({chat});
    EXPECT_EQ(finishWorkspace.calls, QStringList{"sourceControl"});
}

TEST_F(AssistantAfterStreamSteps, ThePlanBodyComesFromTheCaptureElseFromALongEnoughPlanModeReply)
{
    piecesOf(controller).composer().setEffectiveAgentMode(AiAgentMode::plan);
    AiActiveTurnSession& session = startTurn(chat);
    // 79 characters are too few to be kept as a plan, even in plan mode; the reply further down
    // has 80 under its plan heading.
    const QString short79(79, QLatin1Char('p'));
    finish.storePlanBodyAfterTurn({chat}, short79);
    EXPECT_FALSE(finish.lastPlanBodyByChat().contains(chat));

    const QString reply = QStringLiteral("Intro\n\n## Plan\n") + QString(80, QLatin1Char('s'));
    finish.storePlanBodyAfterTurn({chat}, reply);
    EXPECT_EQ(finish.lastPlanBodyByChat().value(chat),
              AiCursorModeContract::planBodyFromAssistantResponse(reply).value_or(QString()));

    // A captured body is not held to that length: its 15 characters are stored with the outer
    // spaces cut off, and they replace the body taken from the earlier reply.
    session.capturePlanBody("  1. Do the thing  ");
    finish.storePlanBodyAfterTurn({chat}, short79);
    EXPECT_EQ(finish.lastPlanBodyByChat().value(chat), "1. Do the thing");

    // The finish binds its reply as the chat's plan message.
    MessageModel user = message("u1", MessageRole::user, "plan it");
    // The user's message is placed in the store and in the chat before the finish, so the reply
    // becomes the second message and the last one is the plan.
    put(messagesPath + "/u1", user.toMap(MessageModel::Form::store));
    piecesOf(controller).chats().setMessages({user});
    bound(chat, [&](AiTurnContext context) { return finish.finishAgentStream(context, "p", "The plan.", true); });
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 2);
    EXPECT_EQ(finish.lastPlanMessageIdByChat().value(chat), piecesOf(controller).chats().messages().last().uid);
}

TEST_F(AssistantAfterStreamSteps, OpenTodosAreTheOpenStepsAndTheCheckpointIsClearedOnlyWhenSet)
{
    ParsedAiChatDisplay display;
    display.statusSteps = {{"Read files", false, true, false}, {" Write tests ", true, false, false},
                           {"Skip me", false, false, true}, {"Write tests", false, false, false}};
    AiActiveTurnSession::Testing(startTurn(chat)).display().streamDisplayCache = display;
    EXPECT_EQ(finish.openHarnessTodosForTurn({chat}), QStringList{"Write tests"});

    const QString chatDocument = QStringLiteral("Projects/p/Chats/") + other;
    runTask(finish.persistHarnessCheckpointAfterTurn({other}, {"Write tests"}));
    EXPECT_FALSE(exists(chatDocument)) << "an empty checkpoint is not written again";

    // The second entry of the list is the chat that is looked up by its id below.
    AiAssistantChats::Testing(piecesOf(controller).chats()).chatList()[1].harnessCheckpoint = {{"openTodos", QStringList{"x"}}};
    runTask(finish.persistHarnessCheckpointAfterTurn({other}, {"Write tests"}));
    EXPECT_TRUE(piecesOf(controller).chats().chatSessionById(other)->harnessCheckpoint.isEmpty());
    EXPECT_TRUE(exists(chatDocument));
}
