/*
 * Runs an assistant's chat list for project "p" against a query store whose snapshots and failures
 * are handed out by the test, and compares the resulting chats, tabs and selection. A load opens a
 * listen, the scripted store answers it as cache or as server, and the list merges the answer with
 * drafts, restored tabs and local edits. Controller state changes during the call in many cases,
 * while writes to the key-value storage show up once events are drained, so the drain has to come
 * before a stored value is read or planted. Time and frames move by hand, which makes the
 * two-second fallback and the end of a chat switch exact. A few cases swap in the real store, to
 * check its query or the documents written.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_wiring/dashboard_wiring.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/conversations/ai_chat_records.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/ai/chat_list_fakes.h"
#include "support/ai/manual_display_parse_runner.h"
#include "support/assistant_pieces.h"

namespace {

using namespace crud_test;
using chat_list_test::RecordingTranscriptSide;
using chat_list_test::ScriptedQueryStore;
using Kind = AiChatSessionPaintKind;
using Action = AiChatFirstEntryAction;

// Chat times are minute offsets from this fixed UTC instant, so sort order follows from the
// numbers in a case: chatDoc("a", 3) was updated at 12:03.
const QDateTime base(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Builds a stored chat with valid fields. Entries in extra go in last and replace a default of the
// same name, so {"title", 5} swaps the text title for a number and leaves the rest valid.
QVariantMap chatDoc(const QString& id, int updatedMinute, const QVariantMap& extra = {})
{
    QVariantMap doc{{"uid", id},
                    {"projectId", "p"},
                    {"title", "Chat " + id},
                    {"createdAt", base},
                    {"updatedAt", base.addSecs(60 * updatedMinute)}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

// The chat id decides whose transcript the message belongs to. Passing the id of a chat that is
// not selected imitates a transcript left over from another chat.
MessageModel messageIn(const QString& chatId, const QString& id)
{
    MessageModel message;
    message.uid = id;
    message.chatId = chatId;
    message.projectId = "p";
    message.role = MessageRole::user;
    message.content = "hello";
    message.createdAt = base;
    return message;
}

// The assistant for project "p" over the local store, its live chat query
// answered by the test unless it switches to the real store's.
class ChatList : public CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so it is checked
        // here before its service is used.
        if (HasFatalFailure())
            return;
        // Wraps the fixture's service and is kept as a member, because the cases answer the open
        // listens through this same object.
        scripted = std::make_shared<ScriptedQueryStore>(service);
        useStore(scripted);
        GetStorageHelper& storage = appContainer().read(localKeyValueStore);
        // Initialisation is a task that has to finish before keys can be read or removed, and it
        // is skipped when the shared storage is ready already.
        if (!storage.isReady())
            runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        // Tabs, selection or first-entry marks left under "p" would be restored by the next load
        // and change what a case starts from.
        clearStoredState();
        // A transcript kept in memory decides how a selected chat is painted, so each case starts
        // with none.
        piecesOf(controller).chats().messageSnapshots().clear();
        // The source reads the member at every call, so assigning project in the middle of a case
        // changes what the controller sees, including no project at all.
        controller.setSelectedProjectSource([this] { return project; });
        controller.setUserRoleSource([] { return std::optional(UserRole::dev); });
    }
    void TearDown() override
    {
        // The subscription ends first, then the drain lets queued storage writes land, and only
        // then are the keys removed. Clearing before the drain would let a late write put a key
        // back.
        list.cancelChatsSubscription();
        drainEvents();
        clearStoredState();
        CrudFixture::TearDown();
    }

    // Removes the four kinds of key kept for project "p". A case that stores something under
    // another project or under a chat id has to remove it itself.
    static void clearStoredState()
    {
        KeyValueContainer& stored = appContainer().read(localKeyValueStore).getStorage();
        for (const QString& prefix : {AiAssistantChatList::openTabsKeyPrefix, AiAssistantChatList::selectedChatKeyPrefix,
                                      AiAssistantChatList::allTabsClosedKeyPrefix})
            stored.remove(prefix + "p");
        stored.remove(AiChatFirstEntryHelper::storageKey("p"));
    }
    // Gives an invalid QVariant when the key is absent, which lets a case tell a removed key from
    // a stored empty list.
    static QVariant stored(const QString& prefix) { return appContainer().read(localKeyValueStore).getByKey(prefix + "p"); }

    // A fresh load of "p" whose server answers with these chats.
    void loadWith(const QList<QVariantMap>& documents)
    {
        // The load has to come first, since it opens the listen that the push answers. The false
        // marks the documents as the server's answer rather than the cache's.
        list.loadForProject();
        scripted->push(documents, false);
        drainEvents();
    }
    // Keeps the list's own order, so comparing with an expected list checks the sorting as well as
    // the contents.
    QStringList listed() const
    {
        QStringList ids;
        for (const ChatSessionModel& chat : chats.chatList())
            ids << chat.uid;
        return ids;
    }
    // Stands "none" in for no selection, so it must not be used as a chat id.
    QString selected() const { return chats.selectedChatId().value_or("none"); }

    std::shared_ptr<ScriptedQueryStore> scripted;
    // Declared before the controller, so it is constructed earlier and destroyed later.
    ManualFrameScheduler frames;
    std::optional<ProjectModel> project = ProjectModel{"p", "Project", "flutter_app"};
    ControllerAiAssistant controller;
    // These two references point into the controller's pieces, so they have to be declared after
    // it: members are initialised in declaration order.
    AiAssistantChatList& list = piecesOf(controller).chatList();
    AiAssistantChats& chats = piecesOf(controller).chats();
};

} // namespace

TEST_F(ChatList, RealStoreListsOnlyTheFiftyMostRecentlyUpdatedChatsNewestFirst)
{
    useStore(service);
    // The number is padded to two digits and doubles as the update minute, so c07 was updated at
    // 12:07. Of minutes 0 to 59 the newest fifty are 59 down to 10, hence c59 first and c10 last.
    for (int i = 0; i < 60; ++i)
        put(QString("Projects/p/Chats/c%1").arg(i, 2, 10, QChar('0')), chatDoc(QString("c%1").arg(i, 2, 10, QChar('0')), i));
    list.loadForProject();
    drainEvents();
    EXPECT_FALSE(list.isChatsLoading());
    const QStringList ids = listed();
    ASSERT_EQ(ids.size(), 50);
    EXPECT_EQ(ids.first(), "c59");
    EXPECT_EQ(ids.last(), "c10");
}

TEST_F(ChatList, OrderedQueryFailureFallsBackToTheWholeCollectionAndItsFailureEndsLoading)
{
    list.loadForProject();
    ASSERT_EQ(scripted->listens.size(), 1);
    // Copied, because the fallback adds a second listen to the list and this one is examined on
    // its own.
    const Query ordered = scripted->listens.first().query;
    EXPECT_EQ(ordered.collectionPath, "Projects/p/Chats");
    ASSERT_EQ(ordered.orderings.size(), 1);
    EXPECT_EQ(ordered.orderings.first().field, "updatedAt");
    EXPECT_TRUE(ordered.orderings.first().descending);
    EXPECT_EQ(ordered.limit, 50);

    // The fallback fails too: loading still ends, so the panel leaves its spinner.
    scripted->fail(StoreErrorCode::InvalidArgument);
    // The fallback listen is opened from the event queue, not inside the failure call, so it
    // appears only after the drain.
    drainEvents();
    ASSERT_EQ(scripted->listens.size(), 2);
    EXPECT_TRUE(scripted->listens.last().query.orderings.isEmpty());
    EXPECT_FALSE(scripted->listens.last().query.limit);
    // The failed ordered listen no longer counts as live; two live ones would both deliver
    // snapshots.
    EXPECT_EQ(scripted->liveListens(), 1);
    EXPECT_TRUE(list.isChatsLoading());
    // No drain is needed here: the second failure ends loading within the call.
    scripted->fail(StoreErrorCode::PermissionDenied);
    EXPECT_FALSE(list.isChatsLoading());
    EXPECT_EQ(linesStartingWith("ControllerAiAssistant._loadChats: ").size(), 1);
    EXPECT_EQ(linesStartingWith("ControllerAiAssistant._subscribeChatsWithoutOrder: ").size(), 1);

    // A working fallback lists everything, sorted here.
    list.loadForProject();
    // A new load tries the ordered query again, so it has to fail once more before the push
    // reaches the unordered listen.
    scripted->fail(StoreErrorCode::InvalidArgument);
    drainEvents();
    // Pushed in the order of minutes 1, 9, 5, because a query without ordering promises none; the
    // list has to come out as 9, 5, 1.
    scripted->push({chatDoc("old", 1), chatDoc("new", 9), chatDoc("mid", 5)}, false);
    EXPECT_EQ(listed(), (QStringList{"new", "mid", "old"}));
    EXPECT_FALSE(list.isChatsLoading());
}

TEST_F(ChatList, EmptyCacheSnapshotWaitsForTheServerOrTheTwoSecondFallback)
{
    // Starts each of the three parts from the same point: tabs s1 and s2 on disk and an empty
    // snapshot from the cache. It drains first so that a write queued by the previous part cannot
    // replace the tabs planted here.
    const auto startWithStoredTabs = [&] {
        drainEvents();
        appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::openTabsKeyPrefix + "p", QVariantList{"s1", "s2"});
        list.loadForProject();
        scripted->push({}, true);
        EXPECT_TRUE(list.isChatsLoading()) << "an empty cache is not trusted";
        EXPECT_TRUE(AiAssistantChatList::Testing(list).isFallbackArmed());
        EXPECT_EQ(list.openChatTabIds(), (QStringList{"s1", "s2"}));
    };

    // The server answers in time: the restored tabs stay.
    startWithStoredTabs();
    // 1.5 s is inside the two-second limit, so the server's answer arrives while the fallback is
    // still armed and has to disarm it.
    clock.advance(std::chrono::milliseconds(1500));
    scripted->push({chatDoc("s1", 1), chatDoc("s2", 2)}, false);
    EXPECT_FALSE(AiAssistantChatList::Testing(list).isFallbackArmed());
    EXPECT_FALSE(list.isChatsLoading());
    EXPECT_EQ(list.openChatTabIds(), (QStringList{"s1", "s2"}));
    // No selection is stored, so the first restored tab is taken, although s2 has the later update
    // time.
    EXPECT_EQ(selected(), "s1");
    // Goes well past the limit, to show that the disarmed fallback does not fire later and cut the
    // tabs.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(list.openChatTabIds(), (QStringList{"s1", "s2"}));

    // No answer: after 2 s the tabs are cut in memory only.
    startWithStoredTabs();
    // 1999 ms must still be loading and the next millisecond reaches 2000, which pins the limit
    // from both sides.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(list.isChatsLoading());
    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_FALSE(list.isChatsLoading());
    EXPECT_TRUE(list.openChatTabIds().isEmpty());
    EXPECT_EQ(selected(), "none");
    EXPECT_EQ(stored(AiAssistantChatList::openTabsKeyPrefix).toStringList(), (QStringList{"s1", "s2"}))
        << "the cache may just be cold: the next start restores the tabs";

    // The server says the project has no chats: tabs and transcript go, also on disk.
    startWithStoredTabs();
    // Gives the server's empty answer a transcript to clear. The fallback above left the stored
    // tabs alone; this answer is final, so the stored list is emptied too.
    chats.setMessages({messageIn("s1", "m1")});
    scripted->push({}, false);
    drainEvents();
    EXPECT_FALSE(list.isChatsLoading());
    EXPECT_TRUE(list.openChatTabIds().isEmpty());
    EXPECT_TRUE(chats.messages().isEmpty());
    EXPECT_TRUE(stored(AiAssistantChatList::openTabsKeyPrefix).toList().isEmpty());
}

TEST_F(ChatList, MalformedChatDocumentIsSkippedAndLoggedWhileTheOthersApply)
{
    // Each row breaks the type of one field. Values are not converted: the text "yes" is no
    // boolean, and a single number inside the list of message ids spoils the whole document.
    const QList<std::pair<QString, QVariant>> badFields = {
        {"title", 5},
        {"excludedFromContextMessageIds", QVariantList{"m1", 2}},
        {"createdAt", "yesterday"},
        {"isPinned", "yes"},
        {"contextWorkingMemory", "notes"},
    };
    for (const auto& [field, value] : badFields) {
        SCOPED_TRACE(field.toStdString());
        // Emptied for each row, so the count of one below belongs to this row's field alone.
        console.clear();
        list.loadForProject();
        // The broken chat sits between the others by update time, 3, 2, 1, so the result also
        // shows that the order holds when the middle one is skipped.
        scripted->push({chatDoc("a", 3), chatDoc("bad", 2, {{field, value}}), chatDoc("c", 1)}, false);
        EXPECT_EQ(listed(), (QStringList{"a", "c"}));
        EXPECT_FALSE(list.isChatsLoading());
        EXPECT_EQ(linesStartingWith("ControllerAiAssistant._onChatsStreamDocs: skipped chat \"bad\": ").size(), 1);
        // The next snapshot, once the document is mended, brings it in.
        scripted->push({chatDoc("a", 3), chatDoc("bad", 2), chatDoc("c", 1)}, false);
        EXPECT_EQ(listed(), (QStringList{"a", "bad", "c"}));
    }
}

TEST_F(ChatList, SnapshotKeepsNewerLocalBudgetAndLastMessageTimeAndLeavesDraftsFirst)
{
    // Minutes are offsets from base, and an empty optional means that side has no last message
    // time. The budget follows the update times while the last message time is compared by itself,
    // so the two expectations are independent.
    struct Row {
        const char* name;
        qint64 localBudget;
        int localUpdatedMinute;
        std::optional<int> localLastMinute;
        qint64 storedBudget;
        int storedUpdatedMinute;
        std::optional<int> storedLastMinute;
        qint64 expectBudget;
        std::optional<int> expectLastMinute;
    };
    // Budget: local minute 5 against stored 0 keeps 9000, a tie at 5 also keeps 9000, and local 0
    // against stored 5 takes 5000. Last message: the later time wins, so 10 and 5 give 10
    // whichever side holds the 10, and a missing time never erases a present one.
    const QList<Row> rows = {
        {"local budget changed after the stored update", 9000, 5, {}, 5000, 0, {}, 9000, {}},
        {"same update time: local budget stays", 9000, 5, {}, 5000, 5, {}, 9000, {}},
        {"newer stored update brings its budget", 9000, 0, {}, 5000, 5, {}, 5000, {}},
        {"later local message time stays", 0, 0, 10, 0, 0, 5, 0, 10},
        {"later stored message time wins", 0, 0, 5, 0, 0, 10, 0, 10},
        {"stored time missing keeps local", 0, 0, 5, 0, 0, {}, 0, 5},
        {"stored time without a local one", 0, 0, {}, 0, 0, 7, 0, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loadWith({});
        ChatSessionModel local = ChatSessionModel::fromMap(chatDoc("a", row.localUpdatedMinute));
        local.contextTokenBudget = row.localBudget;
        // The local time is converted to the local zone while the stored one stays in UTC.
        // QDateTime compares instants, so the expectation holds in whatever zone the test runs.
        if (row.localLastMinute)
            local.lastMessageAt = base.addSecs(60 * *row.localLastMinute).toLocalTime();
        // Puts the local chat straight into the list, as if edited since the load. The push that
        // follows then has something to merge with.
        AiAssistantChats::Testing(chats).chatList() = {local};
        QVariantMap storedDoc = chatDoc("a", row.storedUpdatedMinute, {{"contextTokenBudget", row.storedBudget}});
        if (row.storedLastMinute)
            storedDoc.insert("lastMessageAt", base.addSecs(60 * *row.storedLastMinute));
        scripted->push({storedDoc}, false);
        ASSERT_EQ(listed(), QStringList{"a"});
        const ChatSessionModel& merged = chats.chatList().first();
        EXPECT_EQ(merged.contextTokenBudget, row.expectBudget);
        if (row.expectLastMinute)
            EXPECT_EQ(merged.lastMessageAt, base.addSecs(60 * *row.expectLastMinute));
        else
            EXPECT_FALSE(merged.lastMessageAt);
    }

    // A draft made while snapshots arrive stays first and selected.
    loadWith({chatDoc("a", 1)});
    const std::optional<QString> draft = list.createChat();
    ASSERT_TRUE(draft);
    scripted->push({chatDoc("a", 1), chatDoc("b", 2)}, false);
    // The draft comes first although it is in no snapshot; behind it the stored chats sort by
    // update time, b at minute 2 before a at minute 1.
    EXPECT_EQ(listed(), (QStringList{*draft, "b", "a"}));
    EXPECT_EQ(selected(), *draft);
    EXPECT_EQ(list.chatHistorySessions().size(), 2) << "drafts stay out of the history";
}

TEST_F(ChatList, SelectingAChatPaintsFromMemoryAsAnEmptyDraftOrAfterARestore)
{
    // Records each hydrate request as a pair of chat id and paint kind, which shows the path the
    // list chose for a selection.
    RecordingTranscriptSide transcript(controller, chats);
    list.setNeighbours(nullptr, nullptr, &transcript, nullptr);
    loadWith({chatDoc("a", 2), chatDoc("b", 1)});
    // Only a gets a transcript in memory, so selecting a can paint at once while b has to wait for
    // a restore.
    piecesOf(controller).chats().messageSnapshots().put("a", {messageIn("a", "m1")});

    list.selectChat("a");
    ASSERT_EQ(transcript.hydrates.size(), 1);
    EXPECT_EQ(transcript.hydrates.last(), std::pair(QString("a"), Kind::memory));
    EXPECT_EQ(chats.messages().size(), 1) << "painted at once from memory";
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_TRUE(list.isChatSwitchInProgress());
    // The switch counts as in progress until the next frame; one pumped frame is enough to end it.
    frames.pumpFrames(1);
    EXPECT_FALSE(list.isChatSwitchInProgress());

    list.selectChat("b");
    EXPECT_EQ(transcript.hydrates.last(), std::pair(QString("b"), Kind::needsRestore));
    EXPECT_TRUE(chats.messages().isEmpty());
    EXPECT_TRUE(chats.isMessagesLoading());

    // A new draft is selected and given a tab straight away. It has nothing to restore, so the
    // loading state left by b has to end.
    const std::optional<QString> draft = list.createChat();
    ASSERT_TRUE(draft);
    EXPECT_EQ(transcript.hydrates.last(), std::pair(*draft, Kind::emptyDraft));
    EXPECT_FALSE(chats.isMessagesLoading());
    EXPECT_EQ(list.openChatTabIds(), (QStringList{"a", "b", *draft}));

    // Selecting the selected chat does nothing while its transcript is its own...
    const qsizetype hydrates = transcript.hydrates.size();
    list.selectChat(*draft);
    EXPECT_EQ(transcript.hydrates.size(), hydrates);
    // ...and reloads it when another chat's messages are showing.
    chats.setMessages({messageIn("a", "m1")});
    list.selectChat(*draft);
    EXPECT_EQ(transcript.hydrates.size(), hydrates + 1);
    EXPECT_TRUE(chats.messages().isEmpty());

    // The selection is written to storage from the event queue, so it can be read back only after
    // this.
    drainEvents();
    EXPECT_EQ(stored(AiAssistantChatList::selectedChatKeyPrefix).toString(), *draft);
}

TEST_F(ChatList, DraftChatIsStoredOnlyOnItsFirstSendAndStaysADraftWhenThatFails)
{
    loadWith({chatDoc("a", 2), chatDoc("b", 1)});
    // The number in a draft's title is one more than the chats listed, drafts included: two stored
    // chats give "Conversation 3", and with that draft listed the next is "Conversation 4". The
    // newest draft goes to the front.
    const std::optional<QString> first = list.createChat();
    ASSERT_TRUE(first);
    const std::optional<QString> second = list.createChat();
    ASSERT_TRUE(second);
    EXPECT_EQ(chats.chatSessionById(*first)->title, "Conversation 3");
    EXPECT_EQ(chats.chatSessionById(*second)->title, "Conversation 4");
    EXPECT_EQ(listed(), (QStringList{*second, *first, "a", "b"}));
    EXPECT_FALSE(exists("Projects/p/Chats/" + *first)) << "a draft lives only in memory";

    // Writes the draft under the id it already has and takes it off the drafts, so its tab and
    // selection need no change.
    EXPECT_TRUE(runTask(list.persistDraftChat(*first)));
    EXPECT_FALSE(list.isDraft(*first));
    const QVariantMap written = read("Projects/p/Chats/" + *first);
    EXPECT_EQ(written.value("title").toString(), "Conversation 3");
    EXPECT_EQ(written.value("projectId").toString(), "p");
    EXPECT_TRUE(runTask(list.persistDraftChat(*first))) << "a stored chat needs no write";

    // Injected only after the first draft is stored, so it hits the second one's write. The
    // failure comes back as false and one log line, and the chat stays a draft that can be sent
    // again.
    backend->injectFault({StoreOperation::Write, "Projects/p/Chats", StoreErrorCode::PermissionDenied});
    EXPECT_FALSE(runTask(list.persistDraftChat(*second)));
    EXPECT_TRUE(list.isDraft(*second));
    EXPECT_FALSE(exists("Projects/p/Chats/" + *second));
    EXPECT_EQ(linesStartingWith("ControllerAiAssistant._persistDraftChat: ").size(), 1);

    // While the list loads no chat can be made.
    list.loadForProject();
    // The load empties the list at once and no answer is pushed, so the list is still loading here
    // and no id is returned.
    EXPECT_FALSE(list.createChat());
    EXPECT_TRUE(listed().isEmpty());
}

// The editor opens a project before its start loads the chats: a chat made in
// between (and the prompt typed into it) would be dropped by the load.
TEST_F(ChatList, NoChatIsMadeBetweenTheOpeningOfAProjectAndItsLoad)
{
    // Loading is false before the project opens, so the true below comes from beginProjectOpen and
    // not from an earlier load.
    ASSERT_FALSE(list.isChatsLoading());
    controller.beginProjectOpen();
    EXPECT_TRUE(list.isChatsLoading());
    EXPECT_FALSE(list.createChat());
    loadWith({chatDoc("c1", 1)});
    EXPECT_FALSE(list.isChatsLoading());
    EXPECT_TRUE(list.createChat().has_value());
}

TEST_F(ChatList, RestoredTabsAreDedupedAndCutToTheChatsThatExist)
{
    // Has two sets of expectations: what is restored from disk before a snapshot arrives, and what
    // is left once the server's chats are known.
    struct Row {
        const char* name;
        QVariant storedTabs;
        QVariant storedSelection;
        QStringList expectTabs;
        QString expectSelected;
        QStringList expectTabsAfterSnapshot;
        QString expectSelectedAfterSnapshot;
    };
    // Traced for the last row: "gone" and "c" are both restored and "gone" is selected, as nothing
    // is known about the chats yet. The snapshot lists a, b and c, so the tabs shrink to "c" and
    // the selection moves there. A stored selection counts only if it is among the restored tabs,
    // so "zzz" gives way to "b".
    const QList<Row> rows = {
        {"duplicates, blanks and non-texts drop out", QVariantList{"a", "", "a", 5, "b"}, "b", {"a", "b"}, "b",
         {"a", "b"}, "b"},
        {"a stored selection outside the tabs", QVariantList{"b", "a"}, "zzz", {"b", "a"}, "b", {"b", "a"}, "b"},
        {"not a list", "a", "a", {}, "none", {}, "none"},
        {"a tab whose chat is gone", QVariantList{"gone", "c"}, "gone", {"gone", "c"}, "gone", {"c"}, "c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lets the previous row's queued writes land before the new values are planted, or they
        // would overwrite them.
        drainEvents();
        appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::openTabsKeyPrefix + "p", row.storedTabs);
        appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::selectedChatKeyPrefix + "p", row.storedSelection);
        list.loadForProject();
        EXPECT_EQ(list.openChatTabIds(), row.expectTabs);
        EXPECT_EQ(selected(), row.expectSelected);
        scripted->push({chatDoc("a", 3), chatDoc("b", 2), chatDoc("c", 1)}, false);
        EXPECT_EQ(list.openChatTabIds(), row.expectTabsAfterSnapshot);
        EXPECT_EQ(selected(), row.expectSelectedAfterSnapshot);
        drainEvents();
        // After a server snapshot the cut list is also what the disk holds, so the next start does
        // not bring a vanished tab back.
        EXPECT_EQ(AiAssistantChatList::Testing(list).readPersistedOpenChatTabIds(), row.expectTabsAfterSnapshot);
    }
}

TEST_F(ChatList, FirstEntryRuleDecidesFromTheTabsAndDrafts)
{
    loadWith({chatDoc("a", 1)});
    // Gives write access to the list's internal state, so a row can set up a combination directly
    // without going through the calls that lead to it.
    AiAssistantChatList::Testing state(list);
    struct Row {
        const char* name;
        bool armed;
        bool hasProject;
        QStringList tabs;
        bool allClosed;
        bool tabIsDraft;
        Action expect;
    };
    // The loaded list holds only "a". A tab for "a" is therefore a stored chat and uses the rule
    // up, a tab "d" counts as a draft and leaves the rule armed, and a tab "later" is neither, so
    // the decision waits for its chat.
    const QList<Row> rows = {
        {"not armed", false, true, {}, false, false, Action::none},
        {"no chats path yet", true, false, {}, false, false, Action::wait},
        {"every tab was closed", true, true, {}, true, false, Action::consume},
        {"a stored chat is open", true, true, {"a"}, false, false, Action::consume},
        {"the default draft is open", true, true, {"d"}, false, true, Action::none},
        {"restored tabs whose chats have not arrived", true, true, {"later"}, false, false, Action::wait},
        {"nothing open", true, true, {}, false, false, Action::open},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStoredState();
        // An empty project id arms nothing, which gives the unarmed row.
        piecesOf(controller).chatList().armOpenDefaultChatOnFirstEntry(row.armed ? "p" : "");
        state.draftChatIds() = row.tabIsDraft ? QSet<QString>{"d"} : QSet<QString>{};
        state.openChatTabIds() = row.tabs;
        state.allChatTabsClosed() = row.allClosed;
        project = row.hasProject ? std::optional(ProjectModel{"p", "Project", "flutter_app"}) : std::nullopt;
        EXPECT_EQ(list.firstEntryAction(), row.expect);
        if (row.armed) {
            // Consume the memory mark so the next row starts unarmed.
            state.allChatTabsClosed() = true;
            // The project has to be back first: without one the decision is to wait, and the mark
            // would stay armed for the next row.
            project = ProjectModel{"p", "Project", "flutter_app"};
            list.maybeOpenDefaultChatOnFirstEntry();
        }
    }
}

TEST_F(ChatList, NewProjectOpensOneDraftUntilAStoredChatIsOpenOrEveryTabClosed)
{
    // Sending the first prompt stores the draft; the next snapshot ends the rule.
    list.armOpenDefaultChatOnFirstEntry(" p ");
    // The id was passed with blanks around it, yet the mark is under the plain "p", so it is
    // trimmed before the key is made.
    EXPECT_EQ(appContainer().read(localKeyValueStore).getByKey(AiChatFirstEntryHelper::storageKey("p")), QVariant(true));
    list.loadForProject();
    // The draft is there before any server answer; the load itself opens it.
    ASSERT_EQ(chats.chatList().size(), 1);
    const QString draft = chats.chatList().first().uid;
    EXPECT_EQ(chats.chatList().first().title, "Conversation 1");
    EXPECT_EQ(selected(), draft);
    scripted->push({}, false);
    EXPECT_EQ(listed(), QStringList{draft}) << "the server's empty list keeps the draft";
    EXPECT_EQ(list.firstEntryAction(), Action::none) << "still armed while the draft is open";
    ASSERT_TRUE(runTask(list.persistDraftChat(draft)));
    // Feeds the chat back as the server's document with the same id, so the open tab now belongs
    // to a stored chat and the mark is removed.
    scripted->push({chats.chatList().first().toMap()}, false);
    EXPECT_FALSE(appContainer().read(localKeyValueStore).getByKey(AiChatFirstEntryHelper::storageKey("p")).isValid());
    EXPECT_EQ(list.firstEntryAction(), Action::none);

    // Closing the draft unsent is a choice too: the rule ends and the next start opens nothing.
    drainEvents();
    clearStoredState();
    list.armOpenDefaultChatOnFirstEntry("p");
    // Opens the default draft again, as the rule was armed anew and the cleared storage holds no
    // tabs.
    loadWith({});
    ASSERT_EQ(chats.chatList().size(), 1);
    list.closeChatTab(chats.chatList().first().uid);
    EXPECT_TRUE(chats.chatList().isEmpty());
    EXPECT_TRUE(list.allChatTabsClosed());
    scripted->push({}, false);
    EXPECT_EQ(list.firstEntryAction(), Action::none);
    // The closed state has to reach the disk before the next load, which starts over from what is
    // stored.
    drainEvents();
    loadWith({});
    EXPECT_TRUE(chats.chatList().isEmpty());
    EXPECT_TRUE(list.openChatTabIds().isEmpty());
    EXPECT_EQ(selected(), "none");
}

TEST_F(ChatList, ClosingATabSelectsItsNeighbourOrLeavesNoneSelected)
{
    // closeIndex counts in the tabs as they stand just before closing, and the expected tabs are
    // those left after it.
    struct Row {
        const char* name;
        bool draftFirst;
        QString select;
        int closeIndex;
        QStringList expectTabs; // "D" stands for the draft
        QString expectSelected;
        bool expectAllClosed;
    };
    // Closing c at index 2 leaves nothing on its right, so b on its left is selected. Closing a at
    // index 0 moves b into its place and selects it. Closing b while a is selected leaves the
    // selection alone.
    const QList<Row> rows = {
        {"last of three, selected", false, "c", 2, {"a", "b"}, "b", false},
        {"first of three, selected", false, "a", 0, {"b", "c"}, "b", false},
        {"not selected", false, "a", 1, {"a", "c"}, "a", false},
        {"the only tab", false, "a", 0, {}, "none", true},
        {"a selected draft", true, "D", 0, {"a", "b", "c"}, "a", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        drainEvents();
        // The row with a single tab leaves its closed mark on disk, and the next load would
        // otherwise start from it.
        clearStoredState();
        loadWith({chatDoc("a", 3), chatDoc("b", 2), chatDoc("c", 1)});
        QString draft;
        // Made before the stored chats are selected, so the draft's tab is at index 0, where its
        // row closes it.
        if (row.draftFirst)
            draft = list.createChat().value_or(QString());
        const QStringList open = row.expectAllClosed ? QStringList{"a"} : QStringList{"a", "b", "c"};
        for (const QString& id : open)
            list.selectChat(id);
        list.selectChat(row.select == "D" ? draft : row.select);
        // The id is taken before closing, because afterwards this index holds another tab or none.
        const QString closing = list.openChatTabIds().at(row.closeIndex);
        list.closeChatTab(closing);
        QStringList tabs = list.openChatTabIds();
        // Turns the generated draft id into "D" for the comparison. The guard matters: replacing
        // an empty string would insert "D" into the other ids.
        if (!draft.isEmpty())
            tabs.replaceInStrings(draft, "D");
        EXPECT_EQ(tabs, row.expectTabs);
        EXPECT_EQ(selected(), row.expectSelected);
        EXPECT_EQ(list.allChatTabsClosed(), row.expectAllClosed);
        if (row.draftFirst)
            EXPECT_FALSE(chats.chatSessionById(draft)) << "a closed draft is gone";
        else
            EXPECT_TRUE(chats.chatSessionById(closing)) << "a closed stored chat stays in the history";
        drainEvents();
        // The key exists only while every tab is closed, so its mere presence is compared, not its
        // value.
        EXPECT_EQ(stored(AiAssistantChatList::allTabsClosedKeyPrefix).isValid(), row.expectAllClosed);
    }
}

TEST_F(ChatList, BusyQueriesTabStripAndReorders)
{
    loadWith({chatDoc("a", 2), chatDoc("b", 1, {{"title", "## **A very long title about the build of the project**"}})});
    list.selectChat("a");
    list.selectChat("b");
    const std::optional<QString> draft = list.createChat();
    // Sets the count directly, so a has a queued prompt without a turn having been started.
    AiAssistantTurns::Testing(piecesOf(controller).turns()).queuedPromptCounts()["a"] = 1;
    const QList<AiChatTabStripEntry> entries = list.chatTabStripEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], (AiChatTabStripEntry{"a", true, false, false, "Chat a"}));
    // The heading and bold marks are dropped from the label, and the words after "of" give way to
    // an ellipsis.
    EXPECT_EQ(entries[1], (AiChatTabStripEntry{"b", false, false, true, "A very long title about the build of…"}));
    EXPECT_EQ(entries[2], (AiChatTabStripEntry{*draft, false, false, false, "Conversation 3"}));

    // A settlement alone keeps the turn busy but not the tab; the selected
    // draft is idle, so the settling chat is the active one.
    piecesOf(controller).turns().ensureTurn("b").setBillingSettlementPending(true);
    EXPECT_TRUE(list.isTurnBusy("b"));
    EXPECT_FALSE(list.isChatSessionBusy("b"));
    EXPECT_EQ(list.activeChatSessionId(), "b");
    piecesOf(controller).turns().ensureTurn("b").setBillingSettlementPending(false);
    EXPECT_EQ(list.activeChatSessionId(), "a") << "then the chat with queued prompts";

    // The sidecar stays while any session is busy or still names its run.
    std::map<QString, std::unique_ptr<AiActiveTurnSession>> sessions;
    sessions["a"] = std::make_unique<AiActiveTurnSession>("a");
    EXPECT_FALSE(AiTurnBinding::anyOtherTurnBusy(sessions));
    // A blank run id counts as no run, so the session stays idle; "run-1" makes it busy although
    // no turn is active.
    sessions["a"]->followRun(" ");
    EXPECT_FALSE(AiTurnBinding::anyOtherTurnBusy(sessions));
    sessions["a"]->followRun("run-1");
    EXPECT_TRUE(AiTurnBinding::anyOtherTurnBusy(sessions));
    // Drops the run first, so the pending settlement is the only thing left that can make the
    // session busy.
    sessions["a"]->forgetRun();
    sessions["a"]->setBillingSettlementPending(true);
    EXPECT_TRUE(AiTurnBinding::anyOtherTurnBusy(sessions));

    const auto key = list.chatTabStripWatchKey();
    drainEvents();
    list.reorderOpenChatTabs(0, 0);
    // With three tabs the valid positions are 0 to 2, so a move to 3 is ignored, as is a move onto
    // the same place. The unchanged watch key shows that neither causes an update.
    list.reorderOpenChatTabs(0, 3);
    EXPECT_EQ(list.chatTabStripWatchKey(), key);
    // Takes the draft out of position 2 and puts it at 0, so a and b each move one place right.
    list.reorderOpenChatTabs(2, 0);
    EXPECT_EQ(list.openChatTabIds(), (QStringList{*draft, "a", "b"}));
    EXPECT_NE(list.chatTabStripWatchKey(), key);
    drainEvents();
    EXPECT_EQ(AiAssistantChatList::Testing(list).readPersistedOpenChatTabIds(), (QStringList{*draft, "a", "b"}));
}

TEST_F(ChatList, CreatingAProjectArmsItsDefaultChatUnlessItWasImported)
{
    const std::shared_ptr<DashboardNeighbours> dashboard = AppWiring::dashboardDependencies().neighbours;
    ASSERT_TRUE(dashboard);
    // The last argument decides: "create" stores the first-entry mark for the new project,
    // "import" does not.
    dashboard->onCreated(ProjectModel{"created1", "New", "web_app"}, "web_app", "create");
    dashboard->onCreated(ProjectModel{"imported1", "Old", "web_app"}, "web_app", "import");
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    EXPECT_EQ(storage.getByKey(AiChatFirstEntryHelper::storageKey("created1")), QVariant(true));
    EXPECT_FALSE(storage.getByKey(AiChatFirstEntryHelper::storageKey("imported1")).isValid());
    // The fixture's clean-up covers only project "p", so this mark has to be removed here.
    storage.getStorage().remove(AiChatFirstEntryHelper::storageKey("created1"));
}

TEST_F(ChatList, SwitchingChatsMovesTheQueuedParsesOfTheChatLeftBehind)
{
    loadWith({chatDoc("a", 2), chatDoc("b", 1)});
    list.selectChat("a");
    ManualDisplayParseRunner runner;
    AiMessageDisplayCache& cache = piecesOf(controller).chats().messageDisplays();
    // Declared after the runner, so it is destroyed before it and the runner outlives its use by
    // the cache.
    ScopedDisplayParseRunner scoped(cache, runner);
    // Of seven requested parses four are still waiting in the queue, which is the state the switch
    // to b then acts on.
    for (int i = 0; i < 7; ++i)
        cache.prefetch({}, {}, QString("m%1").arg(i), std::nullopt, QString("text %1").arg(i));
    ASSERT_EQ(cache.queuedCount(), 4);

    list.selectChat("b");
    drainEvents();
    EXPECT_EQ(cache.queuedCount(), AiMessageDisplayCache::keptOnDeprioritize);
    // The count is asked for again after each finish, so parses that move up from the queue
    // meanwhile are finished as well before the cache is cleared.
    while (runner.pending() > 0)
        runner.finish();
    cache.clear();
}

// Each chat keeps the mode it was last used in: selecting it puts the
// composer back in that mode, and a mode chosen in it is stored on the chat's
// document. A chat stored with the old default "agent" takes the preferred
// mode when that is auto; with no chat shown the composer is in
// the preferred mode.
TEST_F(ChatList, AChatsAgentModeIsStoredOnItAndComesBackWhenItIsSelected)
{
    AiAssistantComposer& composer = piecesOf(controller).composer();
    // Set before any chat is shown, so it becomes the preferred mode and is not stored on a chat.
    composer.setAgentMode(AiAgentMode::autoMode);
    useStore(service);
    put("Projects/p/Chats/a", chatDoc("a", 3, {{"agentModeId", "plan"}}));
    put("Projects/p/Chats/b", chatDoc("b", 2, {{"agentModeId", "ask"}}));
    put("Projects/p/Chats/c", chatDoc("c", 1, {{"agentModeId", "agent"}}));
    // Stored with the same mode as c. The two are selected under different preferred modes, which
    // is what makes their results differ.
    put("Projects/p/Chats/d", chatDoc("d", 0, {{"agentModeId", "agent"}}));
    list.loadForProject();
    drainEvents();

    list.selectChat("a");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::plan);
    EXPECT_EQ(composer.effectiveAgentMode(), AiAgentMode::plan);
    list.selectChat("b");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::ask);

    // b is shown, so the choice goes to b's session at once and to its document after the drain.
    // It also replaces auto as the preferred mode.
    composer.setAgentMode(AiAgentMode::debug);
    drainEvents();
    EXPECT_EQ(chats.chatSessionById("b")->agentModeId, "debug");
    EXPECT_EQ(read("Projects/p/Chats/b").value("agentModeId").toString(), "debug") << "stored on the chat's document";

    list.selectChat("a");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::plan);
    list.selectChat("b");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::debug);
    // The preferred mode is debug by now, not auto, so the stored "agent" is taken as it is.
    list.selectChat("c");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::agent);
    list.selectChat("b");
    // Makes auto the preferred mode again, so d, stored just like c, now opens in auto.
    composer.setAgentMode(AiAgentMode::autoMode);
    list.selectChat("d");
    EXPECT_EQ(composer.agentMode(), AiAgentMode::autoMode) << "a chat stored before auto follows the preferred auto";

    // With the last tab closed no chat is shown, and the composer falls back to the preferred
    // mode.
    for (const char* id : {"a", "b", "c", "d"})
        list.closeChatTab(id);
    EXPECT_EQ(composer.agentMode(), AiAgentMode::autoMode);
}

// Leaving a chat keeps its transcript in memory and has its local file
// written (debounced); the chat shown loads its edited-file list once.
TEST_F(ChatList, SwitchingChatsKeepsTheTranscriptLeftAndLoadsTheShownChatsEditedFiles)
{
    loadWith({chatDoc("a", 2), chatDoc("b", 1)});
    chats.setSessionProjectId(QStringLiteral("p"));
    // Stored before b is shown, so this is the list its first showing has to pick up.
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), "b", {"lib/b.dart"});
    list.selectChat("a");
    // Lets the switch to a finish before its transcript is set.
    frames.pumpFrames(2);
    chats.setMessages({messageIn("a", "m1"), messageIn("a", "m2")});
    AiChatLocalTranscriptStore& store = piecesOf(controller).chats().localTranscripts();
    // Drops a write already pending for a, so the one found after the switch can only come from
    // leaving the chat.
    store.remove("a", "p");

    list.selectChat("b");
    drainEvents();
    EXPECT_EQ(piecesOf(controller).chats().messageSnapshots().view("a").value_or(QList<MessageModel>()).size(), 2);
    EXPECT_TRUE(store.hasPendingWrite("a")) << "the chat left is written to its local file";
    // Takes the pending write back, so no transcript file for a is written after the case.
    store.remove("a", "p");

    // Changes the stored list behind b's back. A list read only now would hold lib/other.dart;
    // lib/b.dart shows that it was read at the switch.
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), "b", {"lib/other.dart"});
    EXPECT_EQ(piecesOf(controller).projectFiles().editedFilePathsForChat("b"), QStringList{"lib/b.dart"})
        << "loaded when the chat was shown, not at first use";
    // This key belongs to a chat and not to project "p", so the fixture's clean-up would leave it
    // behind.
    AiConversationEditedFilesStore::clear(appContainer().read(localKeyValueStore), "b");
}
