/*
 * Drives the transcript loader from the choice of a chat to the message list that ends up shown,
 * with cloud listings, frame ends and time all under the test's control. A typical case stores
 * cloud messages, holds the queries, selects a chat, starts the load, changes something while the
 * listing waits, then releases the queries and compares the ids shown. Holding has to come before
 * the load, or the listing may be answered before the state in between can be checked. The
 * selection generation ties each piece of background work to the chat it was started for, and the
 * loader's id sets carry what is known of a chat from one load to the next.
 */
#include "assistant_store_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/project/ai_chat_transcript_restore_side.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/ai/session_neighbour_fakes.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

namespace {

using namespace std::chrono_literals;
using Status = MessageAssistantDeliveryStatus;

const QString transcriptProjectId = "tp";

QString messagesPathOf(const QString& chatId)
{
    return "Projects/" + transcriptProjectId + "/Chats/" + chatId + "/Messages";
}

// `second` is an offset from a fixed time in UTC, so it alone decides where a message sorts and no
// result depends on the clock of the machine.
MessageModel transcriptMessage(const QString& id, MessageRole role, const QString& content, int second,
                 const QString& chatId = "c1")
{
    MessageModel m;
    m.uid = id;
    m.projectId = transcriptProjectId;
    m.chatId = chatId;
    m.role = role;
    m.content = content;
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(second);
    return m;
}

// Keeps order and duplicates, so comparing the ids also catches a wrongly sorted list and a
// message that a merge has doubled.
QStringList uidsOf(const QList<MessageModel>& messages)
{
    QStringList out;
    for (const MessageModel& m : messages)
        out << m.uid;
    return out;
}

// The assistant of project "tp" over the local store (behind a store whose
// queries a test can hold), with a temporary home for transcript files, the
// key-value store open, frames that end only when the test says so, and a
// loader whose turn-context neighbour records what it is asked.
class TranscriptLoading : public AssistantStoreFixture {
protected:
    void SetUp() override
    {
        AssistantStoreFixture::SetUp();
        // Tests here reuse the same chat ids. A snapshot or transcript file left by an earlier one
        // would be painted first and hide what the loader does.
        piecesOf(controller).chats().messageSnapshots().clear();
        piecesOf(controller).chats().localTranscripts().removeProject(transcriptProjectId);
        // The project is set both as the controller's selection and, below, as the session's
        // project. The two have to name the same one as the stored messages and files.
        controller.setSelectedProjectSource([] { return std::optional(ProjectModel{transcriptProjectId, "Project", "flutter_app"}); });
        AiAssistantChats::Testing(chats).sessionProjectId() = transcriptProjectId;
    }
    void TearDown() override
    {
        // Pending writes and first-paint records of this test's chats go with it.
        drainEvents();
        // First-paint records are removed by chat id only, so a test that uses another id has to
        // add it to this list. The queue is drained beforehand because a write still waiting would
        // otherwise bring a removed file back.
        for (const char* chatId : {"c1", "c2", "A", "B", "empty", "draft"}) {
            piecesOf(controller).chats().localTranscripts().remove(chatId, transcriptProjectId);
            AiChatFirstPaintStore::remove(appContainer().read(localKeyValueStore), chatId);
        }
        piecesOf(controller).chats().localTranscripts().removeProject(transcriptProjectId);
        piecesOf(controller).chats().messageSnapshots().clear();
        AssistantStoreFixture::TearDown();
    }

    // Sets the selection directly instead of going through the chat list, so no load starts by
    // itself and the test decides when it does. Raising the generation makes work begun for the
    // previous selection stale.
    void select(const QString& chatId)
    {
        AiAssistantChats::Testing testing(chats);
        testing.selectedChatId() = chatId;
        testing.raiseChatSelectionGeneration();
        loader.resetMessagePagination();
    }
    void putCloud(const MessageModel& m) { put(messagesPathOf(m.chatId) + "/" + m.uid, m.toMap(MessageModel::Form::store)); }
    void writeLocalFile(const QString& chatId, const QList<MessageModel>& messages)
    {
        // The cases rely on the file being there when the load starts, so the save is run as a
        // task here and checked at once. A failed ASSERT leaves only this helper, not the test
        // that called it.
        runTask(piecesOf(controller).chats().localTranscripts().saveNow(chatId, messages, transcriptProjectId, {}));
        ASSERT_TRUE(piecesOf(controller).chats().localTranscripts().exists(chatId, transcriptProjectId));
    }
    // Runs queued work (and worker threads) until no cloud import is left.
    void settleImports()
    {
        // The time limit turns an import that never ends into a failure instead of a hang. The
        // last drain runs what the end of the import has queued, such as follow-up updates of the
        // list.
        EXPECT_TRUE(processEventsWhile([&] { return !loader.cloudImportChatIds().isEmpty(); }, 10000));
        drainEvents();
    }

    ManualFrameScheduler frames;
    ControllerAiAssistant controller;
    AiAssistantChats& chats = piecesOf(controller).chats();
    FakeTurnContextNeighbour context;
    // Built from the controller, its pieces and `context`, so it must stay declared after them:
    // members are constructed in declaration order and destroyed in reverse. It is separate from
    // the controller's own `transcript()`, and waiting on one does not wait on the other.
    AiAssistantTranscriptLoader loader{controller, chats, piecesOf(controller).chatList(), piecesOf(controller).turns(),
                                       piecesOf(controller).delivery(), context};
};

TEST(TranscriptLists, AnEditThatKeepsAMessagesLengthIsAChange)
{
    const QList<MessageModel> shown{transcriptMessage("m1", MessageRole::user, "fix the bug", 1)};
    QList<MessageModel> sameLength = shown;
    // Both texts have 11 characters, so a comparison of ids and lengths alone would call the lists
    // equal and the edit would not be shown.
    sameLength[0].content = "fix the bag";
    EXPECT_TRUE(AiAssistantTranscriptLoader::sameMessageList(shown, QList<MessageModel>(shown)));
    EXPECT_FALSE(AiAssistantTranscriptLoader::sameMessageList(shown, sameLength));
}

} // namespace

TEST_F(TranscriptLoading, DraftAndCloudEmptyChatsEndTheirLoadAtOnce)
{
    // A draft chat never reaches the cloud.
    AiAssistantChatList::Testing(piecesOf(controller).chatList()).draftChatIds() << "draft";
    select("draft");
    loader.loadMessagesForSelectedChat();
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_TRUE(loader.cloudImportChatIds().isEmpty());
    EXPECT_EQ(latency->queries(), 0);

    // A chat without a local file whose cloud listing is empty: both listings
    // are tried once, then the chat is known to be empty.
    latency->holdQueries();
    select("empty");
    loader.loadMessagesForSelectedChat();
    EXPECT_TRUE(chats.isMessagesLoading());
    EXPECT_TRUE(loader.cloudImportChatIds().contains("empty"));
    latency->releaseQueries();
    settleImports();
    EXPECT_TRUE(loader.cloudEmptyChatIds().contains("empty"));
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_EQ(latency->queries(), 2) << "the ordered listing and the unordered fallback";

    // The shortcut for a chat known to be empty must still report the end of the hydrate, so the
    // count has to rise by one although no query is sent.
    const int hydrates = context.hydratesEnded;
    loader.loadMessagesForSelectedChat();
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_EQ(context.hydratesEnded, hydrates + 1);
    settleImports();
    EXPECT_EQ(latency->queries(), 2) << "loading it again asks nothing";
}

TEST_F(TranscriptLoading, LocalLayersPaintFirstAndMessagesFromOtherDevicesStillArrive)
{
    // This device saw a question and a long answer; meanwhile another device
    // added a follow-up and its reply, and the cloud holds a shorter copy of
    // the answer (its document was written before the reply was complete).
    // The answer is long enough for the file to be read on a worker, and
    // for that read to outlast the start of the load.
    const QString longAnswer = "the full long answer" + QString(2'000'000, 'x');
    const QList<MessageModel> local = {transcriptMessage("u1", MessageRole::user, "question", 1),
                                       transcriptMessage("a1", MessageRole::assistant, longAnswer, 2)};
    writeLocalFile("c1", local);
    // Of the two messages only the last user message goes into this record, which is why the first
    // paint shows `u1` without its answer.
    AiChatFirstPaintStore::saveLastUser(appContainer().read(localKeyValueStore), "c1", local);
    drainEvents();
    putCloud(transcriptMessage("u1", MessageRole::user, "question", 1));
    // 8 characters against the 2,000,020 of the local copy, so taking the cloud's version would
    // cut the answer short.
    putCloud(transcriptMessage("a1", MessageRole::assistant, "the full", 2));
    putCloud(transcriptMessage("u2", MessageRole::user, "from the laptop", 3));
    putCloud(transcriptMessage("a2", MessageRole::assistant, "reply on the laptop", 4));
    latency->holdQueries();

    select("c1");
    loader.loadMessagesForSelectedChat();
    EXPECT_EQ(uidsOf(chats.messages()), QStringList{"u1"}) << "the first-paint record shows at once";
    // The two flags differ here on purpose: something is already shown, so the chat no longer
    // counts as loading, while the file is still being read.
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_TRUE(chats.isLocalHydrateInProgress());

    EXPECT_TRUE(processEventsWhile([&] { return chats.isLocalHydrateInProgress(); }, 10000));
    EXPECT_EQ(uidsOf(chats.messages()), (QStringList{"u1", "a1"})) << "then the local file";
    // Waits until a query is actually held. Before that there is nothing to release, and the local
    // layers could not be told apart from the cloud's.
    EXPECT_TRUE(processEventsWhile([&] { return latency->heldQueries() == 0; }, 5000)) << "then the cloud is asked";

    latency->releaseQueries();
    settleImports();
    EXPECT_EQ(uidsOf(chats.messages()), (QStringList{"u1", "a1", "u2", "a2"}));
    EXPECT_EQ(chats.messages().at(1).content, longAnswer) << "the longer copy wins";
    EXPECT_FALSE(chats.isMessagesLoading());
    // The merged list must reach the snapshot cache too, with the messages of the other device in
    // it.
    EXPECT_EQ(uidsOf(*piecesOf(controller).chats().messageSnapshots().peek("c1")), (QStringList{"u1", "a1", "u2", "a2"}));
}

TEST_F(TranscriptLoading, ACloudImportPaintsTheNewestUserMessageFirstThenTheWholeTranscript)
{
    // 24 messages: the first 12 come first, the rest after a pause.
    for (int i = 0; i < 24; ++i)
        putCloud(transcriptMessage(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')),
                     i % 2 ? MessageRole::assistant : MessageRole::user, "text", i));
    QList<QStringList> painted;
    // Connected before the selection so that no paint is missed. Each change signal adds the ids
    // shown at that moment, which makes the steps in between visible after the import has ended.
    QObject::connect(&controller, &ControllerAiAssistant::changed, [&] { painted << uidsOf(chats.messages()); });

    select("c1");
    loader.loadMessagesForSelectedChat();
    settleImports();
    ASSERT_FALSE(painted.isEmpty());
    // Looks for the step anywhere in the record, as other changes may be signalled before it.
    EXPECT_TRUE(painted.contains(QStringList{"m22"})) << "the newest user message alone, before the rest";
    EXPECT_EQ(chats.messages().size(), 24);
    EXPECT_EQ(chats.messages().first().uid, "m00");
    EXPECT_TRUE(loader.cloudEmptyChatIds().isEmpty());
    EXPECT_TRUE(piecesOf(controller).chats().localTranscripts().exists("c1", transcriptProjectId)) << "written to disk at once";
    EXPECT_EQ(context.backfilled, 1);
}

TEST_F(TranscriptLoading, ALongChatShowsItsNewestPageWhileTheRestIsRead)
{
    const auto id = [](int i) { return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < 120; ++i)
        putCloud(transcriptMessage(id(i), i % 2 ? MessageRole::assistant : MessageRole::user, "text", i));
    // A message deleted here that the cloud still lists (in an older page).
    loader.noteDeletedMessage(id(10));
    // The first page is read; the next one waits.
    latency->holdQueriesAfter(1);
    select("c1");
    loader.loadMessagesForSelectedChat();
    ASSERT_TRUE(processEventsWhile([&] { return latency->heldQueries() == 0; }, 5000));
    ASSERT_EQ(chats.messages().size(), 50) << "the newest page shows before the rest is read";
    // The newest 50 of 120 run from 70 to 119. The deleted `m010` is not among them, so it can
    // only turn up in the pages still to come.
    EXPECT_EQ(chats.messages().first().uid, id(70));
    EXPECT_EQ(chats.messages().last().uid, id(119));
    EXPECT_FALSE(chats.isMessagesLoading());

    // The user sends a message meanwhile; then the older pages come in.
    QList<MessageModel> shown = chats.messages();
    // Second 500 lies after all of the stored messages, so this one belongs at the end. The cloud
    // does not have it, so an import that replaced the list instead of merging into it would lose
    // it.
    shown << transcriptMessage("sent", MessageRole::user, "sent while loading", 500);
    chats.setMessages(shown);
    latency->releaseQueries();
    settleImports();
    QStringList expected;
    for (int i = 0; i < 120; ++i)
        if (i != 10)
            expected << id(i);
    expected << "sent";
    EXPECT_EQ(uidsOf(chats.messages()), expected) << "the whole chat in order, the deleted message left out";
    // The mark has to outlive this import. Forgotten while the cloud still has the message, it
    // would let the next load bring the message back.
    EXPECT_TRUE(loader.deletedMessageIds().contains(id(10))) << "the cloud still lists it";
}

TEST_F(TranscriptLoading, AnImportOverTakenByAChatSwitchPublishesNothing)
{
    putCloud(transcriptMessage("x1", MessageRole::user, "old chat", 1, "A"));
    latency->holdQueries();
    select("A");
    loader.loadMessagesForSelectedChat();
    EXPECT_TRUE(processEventsWhile([&] { return latency->heldQueries() == 0; }, 5000));

    // As a draft, B asks the cloud for nothing, so whatever appeared in its list could only have
    // come from the import of A.
    AiAssistantChatList::Testing(piecesOf(controller).chatList()).draftChatIds() << "B";
    select("B");
    loader.loadMessagesForSelectedChat();
    latency->releaseQueries();
    settleImports();
    EXPECT_TRUE(chats.messages().isEmpty()) << "A's messages never reach B";
    EXPECT_TRUE(loader.stagedCloudMessages().isEmpty());
    EXPECT_FALSE(loader.cloudImportChatIds().contains("A"));
    // An import that was overtaken has learned nothing about the chat. Marking A as empty would
    // make its next load skip the cloud, and its message would stay hidden.
    EXPECT_FALSE(loader.cloudEmptyChatIds().contains("A"));
}

TEST_F(TranscriptLoading, ACloudLoadEndingAfterALocalWriteIsMergedByIdNotDropped)
{
    putCloud(transcriptMessage("u1", MessageRole::user, "question", 1));
    putCloud(transcriptMessage("a1", MessageRole::assistant, "part", 2));
    // Stored last but dated first, so its place at the head of the result shows that the merge
    // sorts by time and not by arrival.
    putCloud(transcriptMessage("u0", MessageRole::user, "an older question from elsewhere", 0));
    latency->holdQueries();
    select("c1");
    loader.loadMessagesForSelectedChat();
    EXPECT_TRUE(processEventsWhile([&] { return latency->heldQueries() == 0; }, 5000));

    // While the listing waits, a turn streams a longer reply and the
    // transcript is written to disk.
    const QList<MessageModel> streaming = {transcriptMessage("u1", MessageRole::user, "question", 1),
                                           transcriptMessage("a1", MessageRole::assistant, "part of a longer reply", 2)};
    chats.setMessages(streaming);
    // The import began when no file existed. Finding one at its end must not make it throw the
    // listing away, since `u0` is known only to the cloud.
    writeLocalFile("c1", streaming);
    latency->releaseQueries();
    settleImports();

    EXPECT_EQ(uidsOf(chats.messages()), (QStringList{"u0", "u1", "a1"})) << "the other device's message is added";
    // The streamed text is longer than the cloud's `part`, so the copy already shown is kept under
    // the same id.
    EXPECT_EQ(chats.messages().at(2).content, "part of a longer reply");
    EXPECT_FALSE(chats.isMessagesLoading());
}

TEST_F(TranscriptLoading, RicherCopyRule)
{
    struct Row {
        const char* name;
        QList<MessageModel> puts;
        QStringList contents;
    };
    // Each row puts its messages, in order, into a fresh collection and lists the contents that
    // should remain. `one` and `two` are equally long, so the last row pins down that only a
    // strictly longer copy replaces the one held.
    const Row rows[] = {
        {"an empty id is ignored", {transcriptMessage("", MessageRole::user, "x", 0)}, {}},
        {"longer wins", {transcriptMessage("a", MessageRole::assistant, "ab", 0), transcriptMessage("a", MessageRole::assistant, "abc", 0)},
         {"abc"}},
        {"shorter loses", {transcriptMessage("a", MessageRole::assistant, "abc", 0), transcriptMessage("a", MessageRole::assistant, "ab", 0)},
         {"abc"}},
        {"the first of equal length stays",
         {transcriptMessage("a", MessageRole::assistant, "one", 0), transcriptMessage("a", MessageRole::assistant, "two", 0)},
         {"one"}},
    };
    for (const Row& row : rows) {
        AiAssistantTranscriptLoader::RicherMessages richer;
        for (const MessageModel& m : row.puts)
            AiAssistantTranscriptLoader::putRicherMessage(richer, m);
        QStringList contents;
        for (const MessageModel& m : richer.messages)
            contents << m.content;
        EXPECT_EQ(contents, row.contents) << row.name;
    }
}

TEST_F(TranscriptLoading, MergeKeepsTombstonesOnlyWhileTheCloudListsThem)
{
    select("c1");
    const quint64 generation = chats.chatSelectionGeneration();
    // Seeded and then checked, so that its absence after the deletion proves something was removed
    // and not that it was never there.
    piecesOf(controller).chats().messageDisplays().seed(ParsedAiChatDisplay::empty(), "gone", "deleted here");
    ASSERT_TRUE(piecesOf(controller).chats().messageDisplays().contains("gone"));
    loader.noteDeletedMessage("gone");
    EXPECT_FALSE(piecesOf(controller).chats().messageDisplays().contains("gone")) << "its parsed display goes with it";
    loader.noteDeletedMessage("pruned");
    chats.setMessages({transcriptMessage("gone", MessageRole::user, "deleted here", 1), transcriptMessage("b", MessageRole::assistant, "b", 3)});
    // The rows carry only ids. `gone` is listed and so keeps its deletion mark, `pruned` is not
    // and loses it, and `a` is listed without being shown, which adds no message to the list.
    const QList<QVariantMap> listed = {{{"uid", "gone"}}, {{"uid", "a"}}, {{"uid", "b"}}};

    // The cloud still lists the deleted message: it stays out.
    loader.publishMergedChatMessages(QString("c1"), generation, listed, false);
    EXPECT_EQ(uidsOf(chats.messages()), QStringList{"b"});
    EXPECT_EQ(loader.deletedMessageIds(), QSet<QString>{"gone"}) << "an id the cloud no longer lists is forgotten";

    // A stale generation or another chat changes nothing.
    loader.publishMergedChatMessages(QString("c1"), generation - 1, {}, false);
    loader.publishMergedChatMessages(QString("other"), generation, {}, false);
    EXPECT_EQ(loader.deletedMessageIds(), QSet<QString>{"gone"});

    // No chat id is given, but the generation is current, so this call is accepted. Its listing no
    // longer has `gone`, and the last mark goes.
    loader.publishMergedChatMessages(std::nullopt, generation, {{{"uid", "b"}}}, false);
    EXPECT_TRUE(loader.deletedMessageIds().isEmpty());
}

TEST_F(TranscriptLoading, HeavySideEffectsWaitForTwoFrameEnds)
{
    ChatSessionModel chat;
    chat.uid = "c1";
    // Second 100 is well after the last message at second 2, so the chat starts with a time that
    // its transcript does not bear out.
    chat.lastMessageAt = transcriptMessage("x", MessageRole::user, "", 100).createdAt;
    AiAssistantChats::Testing(chats).chatList() = {chat};
    select("c1");
    const quint64 generation = chats.chatSelectionGeneration();
    // A user message marked pending although its reply is there.
    chats.setMessages({transcriptMessage("u1", MessageRole::user, "question", 1, "c1"), transcriptMessage("a1", MessageRole::assistant, "answer", 2)});
    QList<MessageModel> withStatus = chats.messages();
    withStatus[0].assistantDeliveryStatus = Status::pending;
    chats.setMessages(withStatus);

    loader.publishMergedChatMessages(QString("c1"), generation, {{{"uid", "u1"}}, {{"uid", "a1"}}}, true);
    EXPECT_EQ(chats.chatList().first().lastMessageAt, chats.messages().last().createdAt)
        << "the transcript's time moves lastMessageAt back";
    // Runs everything already queued, so a status that is still pending shows the work waits for a
    // frame and not just for the next turn of the event loop.
    drainEvents();
    EXPECT_EQ(chats.messages().first().assistantDeliveryStatus, Status::pending) << "nothing before a frame ends";

    frames.pumpFrames(1);
    drainEvents();
    EXPECT_EQ(chats.messages().first().assistantDeliveryStatus, Status::none) << "reconciled after the first frame";
    EXPECT_EQ(context.invalidated, 0);

    frames.pumpFrames(1);
    drainEvents();
    EXPECT_EQ(context.invalidated, 1) << "context caches after the second frame";
    // Read after the second frame, so the one further hydrate end can only come from advancing the
    // clock: the last step waits for a settling time, not for another frame.
    const int hydrates = context.hydratesEnded;
    clock.advance(AiAssistantTranscriptLoader::heavySideEffectsSettle);
    EXPECT_EQ(context.hydratesEnded, hydrates + 1);

    // A chat switch in between stops the rest, and the hydrate's end with it.
    loader.publishMergedChatMessages(QString("c1"), generation, {{{"uid", "u1"}}, {{"uid", "a1"}}}, true);
    drainEvents();
    // Switching raises the generation while the work still waits for its first frame. Frames and
    // time then pass as before, yet both counters stay where they were.
    select("c2");
    frames.pumpFrames(2);
    drainEvents();
    clock.advance(1s);
    EXPECT_EQ(context.invalidated, 1);
    EXPECT_EQ(context.hydratesEnded, hydrates + 1);
}

// Goes through the chat list and the controller's own transcript loader instead of the fixture's.
// `settleImports` watches the fixture's loader, so the wait for the import is written out here.
TEST_F(TranscriptLoading, SelectingAStoredChatInTheChatListLoadsItsTranscript)
{
    putCloud(transcriptMessage("u1", MessageRole::user, "question", 1));
    putCloud(transcriptMessage("a1", MessageRole::assistant, "answer", 2));
    ChatSessionModel chat;
    chat.uid = "c1";
    chat.projectId = transcriptProjectId;
    AiAssistantChats::Testing(chats).chatList() = {chat};

    // Held before the selection, so the import is still running when the test asks whether it has
    // started.
    latency->holdQueries();
    piecesOf(controller).chatList().selectChat("c1");
    EXPECT_TRUE(chats.isMessagesLoading()) << "nothing is known of the chat yet";
    // The layers are read after the chrome's frame and the empty panel's wait.
    drainEvents();
    // Draining alone must not start the load. Only the clock moving on by `emptyPanelWait` does,
    // which keeps the two conditions apart.
    EXPECT_FALSE(piecesOf(controller).transcript().isTranscriptLoadRunning("c1")) << "not before the wait";
    clock.advance(AiChatTranscriptRestoreSide::emptyPanelWait);
    drainEvents();
    EXPECT_TRUE(piecesOf(controller).transcript().isTranscriptLoadRunning("c1")) << "its cloud import runs";
    EXPECT_TRUE(processEventsWhile([&] { return latency->heldQueries() == 0; }, 5000)) << "the cloud is asked";
    latency->releaseQueries();
    EXPECT_TRUE(processEventsWhile([&] { return !piecesOf(controller).transcript().cloudImportChatIds().isEmpty(); }, 10000));
    drainEvents();
    EXPECT_EQ(uidsOf(chats.messages()), (QStringList{"u1", "a1"}));
    EXPECT_FALSE(chats.isMessagesLoading());
}
