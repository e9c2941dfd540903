/*
 * Checks when a reply's artifacts are applied to the project and when opening a chat back-fills
 * them from its history. The back-fill reloads the files when the folder is the source of truth
 * and otherwise applies the newest reply, and it marks the chat so that this happens once. The
 * tests watch two signs: the reload count of the fake side and the captured log line for a reply
 * without artifacts. That line stands for \"the reply was processed\", so the tests use replies
 * with nothing to apply to see whether the step ran.
 */
#include "app/controller/ai_assistant_controller/message_actions_fixture.h"

#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/artifacts/ai_generated_artifacts.h"
#include "support/message_capture.h"
#include "support/assistant_pieces.h"

#include <functional>
#include <optional>

using namespace message_actions_test;
using namespace std::chrono_literals;

namespace {

class FakeBackfillSide final : public AiArtifactBackfillSide {
public:
    bool diskSourceOfTruth() const override { return disk; }
    void reloadDiskFileModels() override { ++reloads; }

    // Picks the branch of the back-fill: true leads to a reload of the files, false to applying a
    // reply.
    bool disk = true;
    int reloads = 0;
};

class GeneratedArtifacts : public MessageActionsFixture {
protected:
    void SetUp() override
    {
        MessageActionsFixture::SetUp();
        // Hands over a bare pointer to a fixture member, so the tear-down has to take it back
        // before that member is destroyed.
        artifacts.useSide(&backfillSide);
        useMode(AiAgentMode::agent);
        // Made last: the set-up installs its own message handler.
        capture.emplace();
    }
    void TearDown() override
    {
        artifacts.useSide(nullptr);
        // Released before the base tear-down, the reverse of the set-up order, so the message
        // handlers are undone from the last one installed.
        capture.reset();
        MessageActionsFixture::TearDown();
    }
    // Through auto, so the mode is also the effective one when it was stored before.
    void useMode(AiAgentMode mode)
    {
        piecesOf(controller).composer().setAgentMode(AiAgentMode::autoMode);
        piecesOf(controller).composer().setAgentMode(mode);
    }
    QStringList noArtifactLines() const { return capture->startingWith(AiGeneratedArtifacts::noArtifactsLine); }

    // Optional because it must be built after the base set-up and destroyed before the base
    // tear-down, which a plain member could not do.
    std::optional<MessageCapture> capture;
    FakeBackfillSide backfillSide;
    AiGeneratedArtifacts& artifacts = piecesOf(controller).generatedArtifacts();
};

} // namespace

TEST_F(GeneratedArtifacts, AFolderProjectReloadsItsFilesOncePerChat)
{
    show({user("u1"), reply("a1")});
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    EXPECT_EQ(backfillSide.reloads, 1) << "reopening the chat does not repeat it";
    EXPECT_TRUE(noArtifactLines().isEmpty()) << "the reply is not applied beside the reload";

    // The same messages stay shown and just the selected chat changes, so the second reload is due
    // to the mark being kept by chat id.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "d";
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    EXPECT_EQ(backfillSide.reloads, 2) << "another chat has its own back-fill";
}

TEST_F(GeneratedArtifacts, NothingRunsOrIsMarkedWithoutAStoredSelectedChatInAnOpenProject)
{
    struct Case {
        // Each case breaks one precondition and then mends it, so the next case starts again from
        // a stored, selected chat in an open project.
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // References to the live state, so the lambdas below change what the back-fill reads.
    auto& selected = AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId();
    auto& drafts = AiAssistantChatList::Testing(piecesOf(controller).chatList()).draftChatIds();
    const Case cases[] = {
        {"no chat selected", [&] { selected.reset(); }, [&] { selected = "c"; }},
        {"an empty draft", [&] { drafts.insert("c"); show({}); },
         [&] { drafts.remove("c"); show({user("u1"), reply("a1")}); }},
        {"no open project", [&] { controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); }); },
         [&] { controller.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "x"}); }); }},
    };
    show({user("u1"), reply("a1")});
    for (const Case& c : cases) {
        c.arrange();
        runTask(artifacts.maybeBackfillArtifactsFromHistory());
        c.undo();
        EXPECT_EQ(backfillSide.reloads, 0) << c.name;
        // Not being marked matters as much as not reloading: a marked chat would get no back-fill
        // once the precondition is met.
        EXPECT_FALSE(artifacts.backfillRan("c")) << c.name;
    }
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    EXPECT_EQ(backfillSide.reloads, 1) << "the chat was never marked by the refusals";
}

TEST_F(GeneratedArtifacts, HeldFilesEndTheBackfillAfterTheChatIsMarked)
{
    show({user("u1"), reply("a1")});
    // One file already held is enough to make the back-fill leave the project alone.
    runTask(piecesOf(controller).projectFiles().registerNewFileLocal("lib/main.dart", "void main() {}"));
    ASSERT_FALSE(piecesOf(controller).projectFiles().files().isEmpty());
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    EXPECT_EQ(backfillSide.reloads, 0);
    // The mark is set even though nothing was reloaded, so the chat counts as handled.
    EXPECT_TRUE(artifacts.backfillRan("c"));
}

TEST_F(GeneratedArtifacts, AReplyIsAppliedOnlyInModesThatWriteTheProject)
{
    struct Case {
        AiAgentMode mode;
        QString reply;
        bool logged;
    };
    // False has two causes here. The agent reply with a design section does hold something to
    // apply, so the line is not logged, while in the ask and plan modes the reply is not applied
    // at all.
    const Case cases[] = {
        {AiAgentMode::agent, "Done: the page now loads.", true},
        {AiAgentMode::multitask, "Done.", true},
        {AiAgentMode::agent, "## Design\nA calm blue page.", false},
        {AiAgentMode::ask, "Done: the page now loads.", false},
        {AiAgentMode::plan, "Done.", false},
    };
    for (const Case& c : cases) {
        useMode(c.mode);
        // The capture keeps lines across cases, so without this the count would include those of
        // earlier ones.
        capture->clear();
        runTask(artifacts.applyGeneratedArtifacts(c.reply));
        EXPECT_EQ(noArtifactLines().size(), c.logged ? 1 : 0) << AiAgentModeX::id(c.mode).toStdString() << " "
                                                              << c.reply.toStdString();
    }
}

// A turn the router sent to a mode of its own is applied by that mode, not by
// the composer's.
TEST_F(GeneratedArtifacts, TheTurnsRoutedModeDecidesOverTheComposers)
{
    struct Case {
        AiAgentMode composer;
        AiAgentMode routed;
        bool logged;
    };
    const Case cases[] = {
        {AiAgentMode::ask, AiAgentMode::agent, true},
        {AiAgentMode::agent, AiAgentMode::ask, false},
        {AiAgentMode::plan, AiAgentMode::multitask, true},
    };
    for (const Case& c : cases) {
        useMode(c.composer);
        // The route is set on the turn after the composer's mode. In the first case the composer
        // says ask and the turn says agent, and the reply is applied.
        piecesOf(controller).turns().turn().routeTo(c.routed);
        capture->clear();
        runTask(artifacts.applyGeneratedArtifacts(QStringLiteral("Done: the page now loads.")));
        EXPECT_EQ(noArtifactLines().size(), c.logged ? 1 : 0)
            << AiAgentModeX::id(c.composer).toStdString() << " -> " << AiAgentModeX::id(c.routed).toStdString();
    }
}

TEST_F(GeneratedArtifacts, TheNewestReplyIsBackfilledWhenTheFolderIsNotTheSourceOfTruth)
{
    backfillSide.disk = false;
    // The older reply has a design section and the newest has none. The log line below therefore
    // appears if a2 was taken and would be absent if a1 had been.
    show({user("u1"), reply("a1", "## Design\nOld."), user("u2"), reply("a2", "Done.")});
    runTask(artifacts.maybeBackfillArtifactsFromHistory());
    EXPECT_EQ(noArtifactLines().size(), 1) << "the newest reply has no design section";
    EXPECT_EQ(backfillSide.reloads, 0);
}

TEST_F(GeneratedArtifacts, ALongReplyWaitsAndIsDroppedWhenTheChatChanged)
{
    backfillSide.disk = false;
    // One character over the limit for applying at once, so this reply has to wait out the delay.
    const QString longReply(AiGeneratedArtifacts::immediateReplyLimit + 1, QChar('x'));
    show({user("u1"), reply("a1", longReply)});
    {
        // The inner scope lets this first task finish and go away before the second one starts.
        auto waiting = artifacts.maybeBackfillArtifactsFromHistory();
        // Changed while the task is waiting. On waking it finds another chat selected and drops
        // the reply, though it still ends normally.
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "d";
        clock.advance(AiGeneratedArtifacts::longReplyDelay);
        drainEvents();
        EXPECT_TRUE(waiting.isReady());
    }
    EXPECT_TRUE(noArtifactLines().isEmpty()) << "another chat is selected";

    // Chat d is selected now and has no mark yet, so it gets a back-fill of its own from the same
    // messages.
    auto waiting = artifacts.maybeBackfillArtifactsFromHistory();
    // One millisecond short of the delay nothing is applied, and the last millisecond releases the
    // reply, which pins the wait to its exact length.
    clock.advance(AiGeneratedArtifacts::longReplyDelay - 1ms);
    drainEvents();
    EXPECT_TRUE(noArtifactLines().isEmpty());
    clock.advance(1ms);
    drainEvents();
    EXPECT_TRUE(waiting.isReady());
    EXPECT_EQ(noArtifactLines().size(), 1);
}
