// The conversation context: the turns that exclude the prompt being sent,
// the agent's working folder, the chat's edited paths (normalised, without
// repeats, stored back), the summary without its vanished history file, and
// the workspace permission.

#include "prompt_send_fixture.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/context/ai_turn_conversation_of_context.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "remote/cursor/cursor_stream_event.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QTemporaryDir>

namespace {

// Only these four fields are filled; the rest keep the model's defaults, so the tests below turn
// on id, chat, role and text alone.
MessageModel message(const QString& id, const QString& chatId, MessageRole role, const QString& content)
{
    MessageModel m;
    m.uid = id;
    m.chatId = chatId;
    m.role = role;
    m.content = content;
    return m;
}

} // namespace

class ConversationContextTest : public PromptSendFixture {
protected:
    // The edited paths live in the app container's store and not in the fixture, so they are
    // removed here while the chat's id and its context are still at hand, before the base class
    // tears down.
    void TearDown() override
    {
        conversation.clearConversationEditedFiles(chat);
        PromptSendFixture::TearDown();
    }
    KeyValueContainer& storage() { return appContainer().read(localKeyValueStore).getStorage(); }
};

TEST_F(ConversationContextTest, TurnsComeFromTheWindowWithoutThePromptBeingSent)
{
    // Of these five messages only u1 and a1 may come out: x1 belongs to another chat, a2 is blank
    // and u2 is the prompt itself. The spaces around a1's text are trimmed on the way.
    conversationSide.window = {
        message("u1", chat, MessageRole::user, "first"),
        message("a1", chat, MessageRole::assistant, "  answer  "),
        message("x1", "other", MessageRole::user, "elsewhere"),
        message("a2", chat, MessageRole::assistant, "   "),
        message("u2", chat, MessageRole::user, "the prompt"),
    };
    // The session has to name u2 as the message being answered before the turns are read, because
    // that is what marks it as the prompt to leave out.
    session().answerUserMessage(QStringLiteral("u2"));
    const QList<AiConversationTurn> turns = conversation.conversationTurnsFromContextWindow();
    const QList<AiConversationTurn> expected{{"first", "User"}, {"answer", "Assistant"}};
    EXPECT_EQ(turns, expected);
}

TEST_F(ConversationContextTest, AgentWorksInItsExistingWorktreeElseThePendingOneElseTheProject)
{
    // Real folders are needed because the choice depends on whether a path exists on disk. They
    // are removed when the test ends.
    QTemporaryDir worktree;
    QTemporaryDir pendingTree;
    ASSERT_TRUE(worktree.isValid() && pendingTree.isValid());
    const QString project = QStringLiteral("/work/p");
    EXPECT_EQ(conversation.agentCwdForChat(chat, project), project);

    conversationSide.pendingWorktree = pendingTree.path();
    EXPECT_EQ(conversation.agentCwdForChat(chat, project), pendingTree.path());

    // The session's own folder wins although the pending one is still set. It is given with spaces
    // on both sides and comes back without them.
    session().workIn(QStringLiteral("  ") + worktree.path() + QStringLiteral(" "));
    EXPECT_EQ(conversation.agentCwdForChat(chat, project), worktree.path());

    // The folder "gone" is never created. The pending worktree is cleared as well, since it ranks
    // before the project and would otherwise be the answer.
    session().workIn(worktree.path() + QStringLiteral("/gone"));
    conversationSide.pendingWorktree.reset();
    EXPECT_EQ(conversation.agentCwdForChat(chat, project), project) << "a vanished worktree falls back";
}

TEST_F(ConversationContextTest, EditedPathsAreNormalisedDedupedAndStoredBack)
{
    const QString key = AiConversationEditedFilesStore::keyPrefix + chat;
    // Turning the backslash into a slash makes the first two entries equal, so one stays; the
    // blank one is dropped. Four stored entries become two, in their first order.
    storage().write(key, QStringList{"lib\\main.dart", "lib/main.dart", " ", "README.md"});
    const QStringList expected{"lib/main.dart", "README.md"};
    EXPECT_EQ(conversation.editedFilePathsForChat(chat), expected);
    // Reading also repairs the store: the cleaned list replaces the one written above, so this
    // getter is not free of side effects.
    EXPECT_EQ(storage().read(key).toStringList(), expected);

    conversation.clearConversationEditedFiles(chat);
    // Clearing removes the key itself rather than storing an empty list, which is why the read
    // gives an invalid value.
    EXPECT_FALSE(storage().read(key).isValid());
    storage().write(key, QStringList{"lib\\only.dart"});
    EXPECT_EQ(conversation.editedFilePathsForChat(chat), QStringList{"lib\\only.dart"})
        << "one path is left as it is";

    // Recording cleans the whole list, including the single path left alone above. "lib/only.dart"
    // is already known, so it keeps its place at the front and only "lib/b.dart" is added behind
    // it.
    conversation.recordEditedFilePaths(chat, {"lib/b.dart", "lib\\only.dart"});
    EXPECT_EQ(conversation.editedFilePathsForChat(chat), (QStringList{"lib/only.dart", "lib/b.dart"}));
    EXPECT_TRUE(conversation.editedFilePathsForChat(QString()).isEmpty());
}

TEST_F(ConversationContextTest, SummaryWithoutItsHistoryFileGivesNoPath)
{
    EXPECT_FALSE(conversation.conversationSummaryForAgentPrompt());
    // The summary is written straight into the held chat, with spaces that the getter must trim.
    AiAssistantChats::Testing(piecesOf(controller).chats()).chatList()[0].conversationSummary = QStringLiteral("  earlier work ");
    EXPECT_EQ(conversation.conversationSummaryForAgentPrompt(), std::optional(QStringLiteral("earlier work")));
    // A summary alone gives no history path; the file has to exist too.
    EXPECT_FALSE(conversation.conversationHistoryPathForAgentPrompt());
    // An id that would climb out of the chats folder gives an empty path, while a plain id such as
    // "c" becomes one folder below it.
    EXPECT_TRUE(AiAssistantConversationContext::historyPathForChat(QStringLiteral("../x")).isEmpty());
    EXPECT_TRUE(AiAssistantConversationContext::historyPathForChat(QStringLiteral("c")).endsWith(
        QStringLiteral("/.orvane/builder/context/chats/c/history.md")));
}

TEST_F(ConversationContextTest, WorkingMemoryIsTheChatsSectionOrNone)
{
    EXPECT_FALSE(conversation.workingMemoryForAgentPrompt());
    // Only two keys are set, and the section below holds just their two paragraphs under the fixed
    // heading.
    AiAssistantChats::Testing(piecesOf(controller).chats()).chatList()[0].contextWorkingMemory = {
        {"activeGoal", "Ship the header"}, {"editedPaths", QStringList{"lib/a.dart"}}};
    const std::optional<QString> section = conversation.workingMemoryForAgentPrompt();
    ASSERT_TRUE(section);
    // The whole text is compared, so a changed word or blank line in the section fails here.
    EXPECT_EQ(*section, QStringLiteral("## Working memory (this Orvane chat — binding)\n"
                                       "Carry these facts forward. Follow-ups refer to this thread.\n\n"
                                       "Active goal: Ship the header\n\n"
                                       "Recently edited in this chat:\n- lib/a.dart"));
}

TEST_F(ConversationContextTest, WorkspacePermissionNeedsTheLockedUserWithEditRights)
{
    struct Case {
        const char* name;
        std::optional<QString> user;
        std::optional<QString> lockUser;
        bool allows;
        bool expected;
    };
    // Each row after the first breaks one condition of the "editor" row. The last one shows that
    // equal ids are not enough: two empty ids match, yet permission is refused.
    const QList<Case> cases = {
        {"editor", "u", "u", true, true},
        {"view role, not a support open", "u", "u", false, false},
        {"lock of another user", "u", "v", true, false},
        {"nobody signed in", std::nullopt, "u", true, false},
        {"empty user id", "", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conversationSide.userId = c.user;
        conversationSide.lockUserId = c.lockUser;
        conversationSide.lockAllowsEdit = c.allows;
        EXPECT_EQ(conversation.canMutateProjectWorkspace(), c.expected);
    }
    // The user, lock and edit right set next are those of the "editor" row, so the missing project
    // alone turns the answer to false.
    controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
    conversationSide.userId = conversationSide.lockUserId = QStringLiteral("u");
    conversationSide.lockAllowsEdit = true;
    EXPECT_FALSE(conversation.canMutateProjectWorkspace()) << "no project";
}

// What the controller's own conversation context hands the agent: the chat's
// context window, so a message the user excluded and the messages folded into
// the summary stay out, and the summary comes instead.
TEST_F(ConversationContextTest, TheControllersTurnsLeaveOutExcludedAndSummarisedMessages)
{
    // The summary covers u1 and a1, the user excluded u3, and u4 is the prompt being answered,
    // which leaves u2 and a2.
    piecesOf(controller).chats().setMessages({
        message("u1", chat, MessageRole::user, "make a landing page"),
        message("a1", chat, MessageRole::assistant, "Made the landing page."),
        message("u2", chat, MessageRole::user, "add a pricing table"),
        message("a2", chat, MessageRole::assistant, "Added the pricing table."),
        message("u3", chat, MessageRole::user, "my password is hunter2"),
        message("u4", chat, MessageRole::user, "now a footer"),
    });
    // This points into the chat list itself, so the changes below reach the controller's chat. The
    // list must not grow or shrink while the pointer is in use.
    ChatSessionModel* held = nullptr;
    for (ChatSessionModel& candidate : AiAssistantChats::Testing(piecesOf(controller).chats()).chatList())
        if (candidate.uid == chat)
            held = &candidate;
    ASSERT_NE(held, nullptr);
    held->conversationSummary = QStringLiteral("A landing page was made.");
    held->conversationSummaryThroughMessageId = QStringLiteral("a1");
    // The summarised messages are listed here beside the one the user excluded, so a single list
    // keeps all three out of the window.
    held->excludedFromContextMessageIds = {"u1", "a1", "u3"};
    // The chat was changed directly through the pointer, so cached window contents have to be
    // dropped by hand before the turns are read.
    piecesOf(controller).contextWindow().invalidateContextCaches();
    session().answerUserMessage(QStringLiteral("u4"));

    // This is the controller's own context, unlike the fixture's, whose window and worktree the
    // tests above fill by hand.
    AiAssistantConversationContext& context = piecesOf(controller).conversationContext();
    const QList<AiConversationTurn> expected{{"add a pricing table", "User"}, {"Added the pricing table.", "Assistant"}};
    EXPECT_EQ(context.conversationTurnsFromContextWindow(), expected);
    EXPECT_EQ(context.conversationSummaryForAgentPrompt(), std::optional<QString>("A landing page was made."));
}

// The agent keeps its conversation between turns of a chat while the sidecar
// that ran it still runs: the next turn is a follow-up that resends no history.
// A sidecar started since knows nothing of it, so history goes again.
TEST_F(ConversationContextTest, TheAgentOfTheLastTurnIsRememberedWhileItsSidecarRuns)
{
    CursorSidecarProcess& sidecar = appContainer().read(cursorAgentRuntime).sidecar();
    // The sidecar belongs to the app container, so its token is kept and put back at the end for
    // the tests that follow.
    const QString token = sidecar.launchToken();
    sidecar.setLaunchToken(QStringLiteral("first-sidecar"));
    // This local name hides the fixture's member of the same name for the rest of the test.
    AiTurnConversationOfContext conversation(piecesOf(controller).conversationContext(), piecesOf(controller).streamEvents(),
                                             piecesOf(controller).agentRun());
    EXPECT_EQ(conversation.rememberedAgentId(chat), std::nullopt);

    CursorStreamEvent agent;
    agent.kind = CursorStreamEventKind::agent;
    agent.agentId = QStringLiteral("agent-7");
    // The agent event carries the id to remember. The turn is then completed, so the id has to
    // outlive the turn that brought it.
    piecesOf(controller).streamEvents().applyCursorStreamEvent(chat, agent, QStringLiteral("p"));
    piecesOf(controller).turns().completeAgentTurn(chat);
    EXPECT_EQ(conversation.rememberedAgentId(chat), std::optional<QString>("agent-7"));

    // A different launch token stands for a restarted sidecar. The id was stored under the first
    // token, so it no longer counts although chat and agent are unchanged.
    sidecar.setLaunchToken(QStringLiteral("second-sidecar"));
    EXPECT_EQ(conversation.rememberedAgentId(chat), std::nullopt);
    sidecar.setLaunchToken(token);
}
