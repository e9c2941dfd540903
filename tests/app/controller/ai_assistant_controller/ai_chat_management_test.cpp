/*
 * Checks renaming, pinning, favouriting, deleting and disposal of assistant chats against both the
 * list in memory and the document store. SetUp seeds the same three chats in the two places, so a
 * test can run a management task and compare what the controller shows with what is stored under
 * Projects/p/Chats. Deletion is followed through the open tabs, the selection, the stored
 * messages, the transcript file, the snapshot cache and a running turn. Tests that need a certain
 * selection or tab list set it through the Testing accessors before the task starts.
 */
#include "app/controller/ai_assistant_controller/message_actions_fixture.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/management/ai_chat_management.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/fake_clock.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QFile>

using namespace message_actions_test;

namespace {

class ChatManagement : public MessageActionsFixture {
protected:
    void SetUp() override
    {
        MessageActionsFixture::SetUp();
        // Bound by reference, so the assignment below replaces the controller's own list and not a
        // copy of it.
        auto& list = AiAssistantChats::Testing(piecesOf(controller).chats()).chatList();
        list = {chatNamed("a", "A"), chatNamed("b", "B"), chatNamed("c", "Plans")};
        for (const ChatSessionModel& chat : list)
            put("Projects/p/Chats/" + chat.uid, chat.toMap());
        // The order counts: with b between a and c, a deletion test can tell the tab that moves
        // into its place from the one before it.
        AiAssistantChatList::Testing(piecesOf(controller).chatList()).openChatTabIds() = {"a", "b", "c"};
    }
    // Looks the chat up anew at each call; a null result means it is no longer in the list, so a
    // test asks again after a task instead of keeping the pointer.
    const ChatSessionModel* chat(const QString& id) { return piecesOf(controller).chats().chatSessionById(id); }
    QString transcriptFile(const QString& chatId)
    {
        return QDir(home.path()).filePath(".orvane/builder/transcripts/p/" + chatId + ".json");
    }
    AiChatManagement& management = piecesOf(controller).chatManagement();
};

} // namespace

TEST_F(ChatManagement, RenameFavouriteAndPinChangeTheListAtOnce)
{
    // Three spaces trim to nothing, so the title stays B.
    runTask(management.renameChat("b", "   "));
    EXPECT_EQ(chat("b")->title, "B") << "a blank title changes nothing";

    // The task is held and not yet run to its end: the list already has the trimmed title when
    // renameChat returns, and runTask then lets the store write finish.
    auto renaming = management.renameChat("b", "  Shipping  ");
    EXPECT_EQ(chat("b")->title, "Shipping") << "before the write answers";
    runTask(std::move(renaming));
    runTask(management.toggleChatPinned("b"));
    runTask(management.toggleChatFavorite("b"));
    const QVariantMap stored = read("Projects/p/Chats/b");
    EXPECT_EQ(stored.value("title").toString(), "Shipping");
    EXPECT_TRUE(stored.value("isPinned").toBool());
    EXPECT_TRUE(stored.value("isFavorite").toBool());

    // Without edit rights the toggle answers with the view-only message. The pin was set above, so
    // a toggle that went through would show as false here.
    side.canEdit = false;
    EXPECT_EQ(runTask(management.toggleChatPinned("b")), AiPromptSendGuard::viewOnly);
    EXPECT_TRUE(chat("b")->isPinned);
}

TEST_F(ChatManagement, DeletingTheSelectedMiddleTabSelectsTheTabInItsPlace)
{
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "b";
    // The chat gets a trace in each place checked below: a stored message, the shown transcript,
    // the local file and the snapshot.
    put("Projects/p/Chats/b/Messages/m1", msg("m1", MessageRole::user, "hi", Status::none, "b").toMap(MessageModel::Form::store));
    const QList<MessageModel> transcript{msg("m1", MessageRole::user, "hi", Status::none, "b")};
    show(transcript);
    runTask(piecesOf(controller).chats().localTranscripts().saveNow("b", transcript, "p", {}));
    piecesOf(controller).chats().messageSnapshots().put("b", transcript);
    // The file has to be there first, or the later check that it is gone would prove nothing.
    ASSERT_TRUE(QFile::exists(transcriptFile("b")));

    runTask(management.deleteChat("b"));
    EXPECT_FALSE(chat("b"));
    // The tabs were a, b, c with b at index 1. Once b is removed, index 1 holds c, so c is
    // selected and not a.
    EXPECT_EQ(piecesOf(controller).chatList().openChatTabIds(), (QStringList{"a", "c"}));
    EXPECT_EQ(piecesOf(controller).chats().selectedChatId(), "c");
    EXPECT_FALSE(exists("Projects/p/Chats/b"));
    // Checked apart from the chat, because removing a Firestore document does not in itself remove
    // the documents in its subcollections.
    EXPECT_FALSE(exists("Projects/p/Chats/b/Messages/m1"));
    EXPECT_FALSE(QFile::exists(transcriptFile("b")));
    EXPECT_FALSE(piecesOf(controller).chats().messageSnapshots().contains("b"));
}

TEST_F(ChatManagement, AFailedDeletionPutsTheChatBackWithItsLocalTranscript)
{
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "b";
    put("Projects/p/Chats/b/Messages/m1", msg("m1", MessageRole::user, "hi", Status::none, "b").toMap(MessageModel::Form::store));
    const QList<MessageModel> transcript{msg("m1", MessageRole::user, "hi", Status::none, "b")};
    runTask(piecesOf(controller).chats().localTranscripts().saveNow("b", transcript, "p", {}));
    // Set after the setup has been written; from here on the store refuses deletes, so the list,
    // tabs, selection and file must all end as they began.
    latency->failDeletes = true;

    runTask(management.deleteChat("b"));
    EXPECT_TRUE(chat("b"));
    // The comparison is order-sensitive: b has to be back between a and c, not at the end.
    EXPECT_EQ(piecesOf(controller).chatList().openChatTabIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(piecesOf(controller).chats().selectedChatId(), "b");
    EXPECT_TRUE(exists("Projects/p/Chats/b"));
    EXPECT_TRUE(QFile::exists(transcriptFile("b"))) << "nothing of the chat is lost";
}

TEST_F(ChatManagement, DeletingTheLastTabLeavesNoSelectionAndAnUnselectedChatKeepsTheSelection)
{
    // Only b is open while a and c stay in the chat list, so the selection becomes empty even
    // though other chats exist.
    AiAssistantChatList::Testing(piecesOf(controller).chatList()).openChatTabIds() = {"b"};
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "b";
    runTask(management.deleteChat("b"));
    EXPECT_FALSE(piecesOf(controller).chats().selectedChatId());
    EXPECT_TRUE(piecesOf(controller).chatList().allChatTabsClosed());

    AiAssistantChatList::Testing(piecesOf(controller).chatList()).openChatTabIds() = {"a", "c"};
    // The first deletion left this flag set, so it is lowered by hand along with the new tabs and
    // selection.
    AiAssistantChatList::Testing(piecesOf(controller).chatList()).allChatTabsClosed() = false;
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "c";
    // The shown list mixes a message of chat a with another one. Deleting a drops x1 and keeps u1,
    // one message of two.
    show({msg("x1", MessageRole::user, "from a", Status::none, "a"), user("u1")});
    runTask(management.deleteChat("a"));
    EXPECT_EQ(piecesOf(controller).chats().selectedChatId(), "c");
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 1);
    EXPECT_EQ(piecesOf(controller).chats().messages().first().uid, "u1");
}

TEST_F(ChatManagement, DeletingAStreamingChatStopsItsTurnAndClosesItsAgent)
{
    AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("b");
    session.setStreaming(true);
    session.setActiveTurn(true);
    // The blanks around the id are deliberate: the agent has to be closed as agent-7, without
    // them.
    session.followAgent(" agent-7 ");
    runTask(management.deleteChat("b"));
    EXPECT_FALSE(piecesOf(controller).turns().findTurn("b"));
    EXPECT_EQ(side.closedAgents, QStringList{"agent-7"});
    EXPECT_FALSE(exists("Projects/p/Chats/b"));
}

TEST_F(ChatManagement, DisposeCancelsEveryTimer)
{
    FakeClock clock;
    // In force before the notice and the draft start their timers, so that those run on this
    // clock. Declared after the clock, it is also destroyed before it.
    FakeClockScope scope{clock};
    piecesOf(controller).composer().showEffectiveModeNotice(true, AiAgentMode::agent, AiAgentMode::plan, false);
    ASSERT_TRUE(piecesOf(controller).composer().modeNotice());
    piecesOf(controller).composerDraft().setPromptText("draft", false);
    ASSERT_TRUE(AiAssistantComposerDraft::Testing(piecesOf(controller).composerDraft()).promptDraftNotifyPending());
    piecesOf(controller).turns().ensureTurn("c").setStreaming(true);

    controller.dispose();
    EXPECT_FALSE(AiAssistantComposerDraft::Testing(piecesOf(controller).composerDraft()).promptDraftNotifyPending());
    EXPECT_TRUE(piecesOf(controller).turns().turnKeys().isEmpty());
    EXPECT_FALSE(piecesOf(controller).chatList().hasChatsSubscription());
    clock.advance(std::chrono::seconds(5));
    drainEvents();
    EXPECT_TRUE(piecesOf(controller).composer().modeNotice()) << "the notice's timer never fired";
}
