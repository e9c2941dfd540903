/*
 * Checks how a session is reset, loaded, restored and left, and how each chat keeps its own
 * composer draft through switches and queued-prompt edits. The tests run the assistant's own
 * pieces over the local store, while recording neighbours stand in for the session's calls to the
 * chat list and the tools send. State is put in place through the Testing accessors, then a
 * session, list or draft call runs, and the pieces, the store or the recorded calls are compared.
 * The selected chat id ties them together, as it decides whose draft the composer is stored under.
 * Tab keys in the store are removed after each test, since all tests share one project id.
 */
#include "assistant_store_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/ai/session_neighbour_fakes.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

namespace {

// Both constants must name the same project: the storage keys are built from the id, while written
// documents are read back under the path.
const QString projectId = "sp";
const QString chatsPath = "Projects/sp/Chats";

// The update time is given in seconds after a fixed creation time, so a test decides which of two
// copies is newer without the real clock: 10 is newer than 5, and two equal numbers are a tie.
ChatSessionModel sessionChatOf(const QString& id, qint64 budget = 0, int updatedSecond = 0)
{
    ChatSessionModel chat;
    chat.uid = id;
    chat.projectId = projectId;
    chat.contextTokenBudget = budget;
    chat.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    chat.updatedAt = chat.createdAt.addSecs(updatedSecond);
    return chat;
}

MessageModel sessionMessageOf(const QString& id, const QString& chatId)
{
    MessageModel m;
    m.uid = id;
    m.chatId = chatId;
    m.role = MessageRole::user;
    m.content = "text";
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return m;
}

// Filled by position, so the order here must follow the model's fields: id, file name, type, size,
// local path. "f1" gives "f1.png" and "/tmp/f1.png".
ChatPendingAttachmentModel attachmentOf(const QString& id)
{
    return {id, id + ".png", "image/png", 10, "/tmp/" + id + ".png"};
}

// The assistant of project "sp" over the local store, with a session whose
// neighbours are recording fakes.
class ChatSession : public AssistantStoreFixture {
protected:
    void SetUp() override
    {
        AssistantStoreFixture::SetUp();
        // The source reads openProject anew at each call, so a test closes the project simply by
        // resetting that member.
        controller.setSelectedProjectSource([this] { return openProject; });
        // From here on the session's calls to these two neighbours are recorded, and tests can
        // check their names and order.
        piecesOf(controller).session().useNeighbours(chatList, toolsSend);
    }
    void TearDown() override
    {
        // Stored tabs and selections would be restored by the next test, which uses the same
        // project id.
        KeyValueContainer& stored = appContainer().read(localKeyValueStore).getStorage();
        for (const QString& prefix : {AiAssistantChatList::openTabsKeyPrefix, AiAssistantChatList::selectedChatKeyPrefix,
                                      AiAssistantChatList::allTabsClosedKeyPrefix})
            stored.remove(prefix + projectId);
        // Transcript imports still running are waited for first, while the controller and the
        // store they work on are still there.
        EXPECT_TRUE(processEventsWhile([&] { return !piecesOf(controller).transcript().cloudImportChatIds().isEmpty(); }));
        drainEvents();
        piecesOf(controller).chats().messageSnapshots().clear();
        AssistantStoreFixture::TearDown();
    }

    std::optional<ProjectModel> openProject = ProjectModel{projectId, "Project", "flutter_app"};
    // Has to stay above the members below, which take references into it when they are
    // constructed.
    ControllerAiAssistant controller;
    // Declared before the recording neighbour, which is built on it. Tests read tabs and drafts
    // from this one, and calls from chatList.
    AiAssistantChatList& realChatList = piecesOf(controller).chatList();
    FakeChatListNeighbour chatList{realChatList};
    FakeToolsSendNeighbour toolsSend;
    AiAssistantChats& chats = piecesOf(controller).chats();
    AiAssistantSession& session = piecesOf(controller).session();
    AiAssistantLiveDraft& draft = piecesOf(controller).liveDraft();
};

} // namespace

// Fills each piece with something to lose, resets once, and then checks what is gone and what has
// to outlive the session.
TEST_F(ChatSession, ResetClearsTheSessionAndKeepsTheSurvivors)
{
    AiAssistantChats::Testing testing(chats);
    testing.sessionProjectId() = projectId;
    testing.chatList() = {sessionChatOf("c1")};
    testing.selectedChatId() = "c1";
    AiAssistantChatList::Testing listTesting(realChatList);
    listTesting.draftChatIds() << "d1";
    listTesting.openChatTabIds() = {"c1"};
    // The first-entry rule is held in memory and also in the store, set two lines further down;
    // the reset has to clear both.
    listTesting.openDefaultChatOnFirstEntryProjectIds() << projectId;
    testing.questionAnswers().insert("a1:q1", "yes");
    appContainer().read(localKeyValueStore).setByKey(AiAssistantSession::firstEntryStorageKey(projectId), true);
    chats.setMessages({sessionMessageOf("m1", "c1")});
    piecesOf(controller).chats().messageSnapshots().put("c1", chats.messages());
    // Storing attachments also files the live composer under the selected chat, so the selection
    // above must come first. The assertion that follows makes sure there is a draft to lose.
    draft.setComposerPendingAttachments({attachmentOf("f1")});
    ASSERT_TRUE(draft.composerDrafts().contains("c1"));
    piecesOf(controller).delivery().rememberDeliveryErrorForUserMessage(QString("failed"), "m1");
    piecesOf(controller).delivery().setDurableResumeEligible("c1", true);
    AiAssistantTurns& turns = piecesOf(controller).turns();
    AiActiveTurnSession& running = turns.ensureTurn("c1");
    running.setStreaming(true);
    // The future is kept as a copy, because the reset removes the turn; the reference to the
    // running session must not be used after it.
    const SharedFuture<bool> completer = running.openAgentTurn();
    turns.markUserAbortedTurn("c1");
    // Gives the reset a live subscription to cancel.
    chatList.subscribed = true;
    const QString model = piecesOf(controller).composer().selectedModelId();
    // Taken before the reset, to be compared with the number after it.
    const quint64 generation = chats.chatSelectionGeneration();

    session.resetSessionState();

    EXPECT_FALSE(chats.sessionProjectId());
    EXPECT_TRUE(chats.chatList().isEmpty());
    EXPECT_FALSE(chats.selectedChatId());
    EXPECT_TRUE(chats.messages().isEmpty());
    EXPECT_FALSE(realChatList.isDraft("d1"));
    EXPECT_TRUE(realChatList.openChatTabIds().isEmpty());
    EXPECT_TRUE(chats.questionAnswers().isEmpty());
    EXPECT_TRUE(realChatList.isChatsLoading()) << "the list reads as loading until the next project's chats arrive";
    EXPECT_FALSE(AiAssistantChatList::Testing(realChatList).openDefaultChatOnFirstEntryProjectIds().contains(projectId))
        << "the first-entry rule is consumed";
    EXPECT_FALSE(chats.isMessagesLoading());
    // The number must rise, so that work begun under the old selection can be told from current
    // work.
    EXPECT_GT(chats.chatSelectionGeneration(), generation);
    EXPECT_FALSE(piecesOf(controller).chats().messageSnapshots().contains("c1"));
    // The live composer and the stored draft are separate copies, and both must go; a draft left
    // in the store would come back with the next selection.
    EXPECT_TRUE(draft.pendingAttachments().isEmpty());
    EXPECT_FALSE(draft.composerDrafts().contains("c1"));
    EXPECT_TRUE(piecesOf(controller).delivery().deliveryErrors().isEmpty());
    EXPECT_TRUE(turns.turnKeys().isEmpty());
    EXPECT_FALSE(turns.boundTurnId());
    ASSERT_TRUE(completer.isSettled()) << "a waiter of the ended turn is released";
    EXPECT_FALSE(appContainer().read(localKeyValueStore).getByKey(AiAssistantSession::firstEntryStorageKey(projectId)).isValid());
    EXPECT_TRUE(chatList.calls.contains("cancelChatsSubscription"));
    // The whole list is compared, so the order counts: the timer is stopped before the waiting
    // questions are ended, and those are told the reason.
    EXPECT_EQ(toolsSend.calls, (QStringList{"cancelPendingToolsTimer", "cancelPendingAskWaiters:session_reset"}));

    // Survivors.
    EXPECT_TRUE(turns.isUserAbortedTurn("c1"));
    // The stop mark and the resume flag are kept by chat id and not in the turn, which is why they
    // remain although no turn is left.
    EXPECT_TRUE(piecesOf(controller).delivery().durableResumeEligible().value("c1"));
    EXPECT_EQ(piecesOf(controller).composer().selectedModelId(), model);
}

TEST_F(ChatSession, AChatDocumentWriteKeepsTheNewerBudgetAndRollsBackOnFailure)
{
    AiAssistantChats::Testing testing(chats);
    struct Row {
        const char* name;
        ChatSessionModel held;
        ChatSessionModel written;
        qint64 budget;
    };
    // Each row gives the held copy, the written copy and the budget to expect. In the first, the
    // held copy is from second 10 and the written one from second 5, so 200000 stays although
    // 50000 was written. A tie also goes to the held copy.
    const Row rows[] = {
        {"the held copy is newer: its budget stays", sessionChatOf("c", 200000, 10), sessionChatOf("c", 50000, 5), 200000},
        {"the held copy is older: the new budget", sessionChatOf("c", 200000, 5), sessionChatOf("c", 50000, 10), 50000},
        {"same time: the held budget", sessionChatOf("c", 200000, 5), sessionChatOf("c", 50000, 5), 200000},
        {"equal budgets", sessionChatOf("c", 50000, 10), sessionChatOf("c", 50000, 5), 50000},
    };
    for (const Row& row : rows) {
        // The list is refilled for each row, as the write before it has replaced the chat.
        testing.chatList() = {row.held};
        runTask(session.updateChatSession(row.written));
        EXPECT_EQ(chats.chatList().first().contextTokenBudget, row.budget) << row.name;
        // The stored document has to carry the same budget as the list; otherwise the next load
        // would bring the older figure back.
        EXPECT_EQ(read(chatsPath + "/c").value("contextTokenBudget").toLongLong(), row.budget) << row.name;
    }

    // A failed write puts the previous copy back and does not throw.
    ChatSessionModel held = sessionChatOf("c", 1000, 1);
    held.title = "Before";
    testing.chatList() = {held};
    ChatSessionModel renamed = sessionChatOf("c", 1000, 2);
    renamed.title = "After";
    // Makes the store refuse the write, so that the list has to return from "After" to "Before".
    latency->failWrites = true;
    EXPECT_NO_THROW(runTask(session.updateChatSession(renamed)));
    EXPECT_EQ(chats.chatList().first().title, "Before");

    // Nothing without a chat id or without an open project.
    latency->failWrites = false;
    // Writes work again at this point, so what keeps the following chats out of the store is the
    // missing id or project and not a failure.
    runTask(session.updateChatSession(sessionChatOf("")));
    openProject.reset();
    runTask(session.updateChatSession(sessionChatOf("other")));
    // A document that was never written reads as an empty map.
    EXPECT_TRUE(read(chatsPath + "/other").isEmpty());
}

TEST_F(ChatSession, ReplacingAChatTakesTheFirstWithItsIdAndAReadEndsOnlyForItsChat)
{
    // Two copies of one id (a merge may briefly hold both): only the first is replaced.
    ChatSessionModel first = sessionChatOf("c");
    first.title = "First";
    ChatSessionModel second = sessionChatOf("c");
    second.title = "Second";
    // The copies stand at 0 and 2 with another chat between them, so the checks by index also show
    // that no chat has moved.
    AiAssistantChats::Testing(chats).chatList() = {first, sessionChatOf("d"), second};
    ChatSessionModel renamed = sessionChatOf("c");
    renamed.title = "Renamed";
    // The result tells whether a chat with this id was found.
    EXPECT_TRUE(chats.replaceChat(renamed));
    ASSERT_EQ(chats.chatList().size(), 3);
    EXPECT_EQ(chats.chatList().at(0).title, "Renamed");
    EXPECT_EQ(chats.chatList().at(2).title, "Second");

    // A chat the list does not hold is not added.
    EXPECT_FALSE(chats.replaceChat(sessionChatOf("missing")));
    EXPECT_EQ(chats.chatList().size(), 3);
    // A lookup without a match gives a null pointer, which callers have to check before use.
    EXPECT_EQ(chats.chatSessionById("missing"), nullptr);

    // The end of an older read of another chat leaves the running read alone.
    chats.beginLocalHydrate("a");
    chats.beginLocalHydrate("b");
    // "b" has taken over the running read, so the end of "a" does not match the held id and is
    // ignored. Were it not, "b" would read as finished while still loading.
    chats.finishLocalHydrate("a");
    EXPECT_EQ(chats.hydratingChatId(), "b");
    EXPECT_TRUE(chats.isLocalHydrateInProgress());
    chats.finishLocalHydrate("b");
    EXPECT_FALSE(chats.hydratingChatId());
}

TEST_F(ChatSession, EnsuringTheOpenProjectWaitsForABusyTurnAndRestoresTabs)
{
    // Another project is loaded and one of its turns streams: nothing changes.
    AiAssistantChats::Testing(chats).sessionProjectId() = "old";
    // The busy turn belongs to a chat of the old project; loading the new one now would take its
    // session away from under it.
    piecesOf(controller).turns().ensureTurn("c-old").setStreaming(true);
    session.ensureSessionForOpenProject();
    EXPECT_FALSE(chatList.calls.contains("loadForProject"));
    // Comparing with a list of one line also shows that the skip is logged once and names both
    // projects.
    EXPECT_EQ(linesStartingWith("ControllerAiAssistant.ensureSessionForOpenProject: skip loadForProject "
                                "\u2014 turn in flight (bound=old selected=sp)"),
              QStringList{"ControllerAiAssistant.ensureSessionForOpenProject: skip loadForProject \u2014 turn in "
                          "flight (bound=old selected=sp)"});
    EXPECT_EQ(chats.sessionProjectId(), "old");

    // Idle: the open project is loaded from scratch.
    piecesOf(controller).turns().ensureTurn("c-old").setStreaming(false);
    session.ensureSessionForOpenProject();
    // One call and no more: an idle turn no longer holds the load back.
    EXPECT_EQ(chatList.calls, QStringList{"loadForProject"});

    // The open project is the loaded one but its chats are gone: the stored
    // tabs come back, the stored selection among them, and the chats load.
    chatList.calls.clear();
    AiAssistantChats::Testing(chats).sessionProjectId() = projectId;
    // The stored tabs and the padded selection are the input of the restore. " t2 " is trimmed to
    // "t2" before it is looked up among the tabs.
    appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::openTabsKeyPrefix + projectId, QVariantList{"t1", "t2"});
    appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::selectedChatKeyPrefix + projectId, " t2 ");
    session.ensureSessionForOpenProject();
    EXPECT_EQ(realChatList.openChatTabIds(), (QStringList{"t1", "t2"}));
    EXPECT_EQ(chats.selectedChatId(), "t2");
    EXPECT_TRUE(realChatList.isChatsLoading());
    // The order is part of the check: the default-chat step comes before the chats are loaded.
    EXPECT_EQ(chatList.calls, (QStringList{"maybeOpenDefaultChatOnFirstEntry", "loadChats"}));
    EXPECT_TRUE(piecesOf(controller).transcript().cloudEmptyChatIds().contains("t2")) << "the selected tab's transcript loaded";

    // A stored selection that is no open tab falls back to the first tab.
    AiAssistantChats::Testing(chats).selectedChatId().reset();
    // Selection and tabs are both emptied so that the next call restores again. The store still
    // lists t1 and t2, and "closed" is neither, so t1 is taken.
    AiAssistantChatList::Testing(realChatList).openChatTabIds().clear();
    appContainer().read(localKeyValueStore).setByKey(AiAssistantChatList::selectedChatKeyPrefix + projectId, "closed");
    session.ensureSessionForOpenProject();
    EXPECT_EQ(chats.selectedChatId(), "t1");
}

TEST_F(ChatSession, EachChatKeepsItsOwnDraftAndAQueuedPromptEditGivesTheComposerBack)
{
    AiAssistantChats::Testing testing(chats);
    AiAssistantLiveDraft::Testing live(draft);

    // Without a selection nothing is stored.
    live.promptText() = "orphan";
    draft.persistLiveComposerDraftToSelectedChat();
    // With no chat selected the text must not be filed under an empty id, where a later read
    // without a selection could pick it up.
    EXPECT_FALSE(draft.composerDrafts().contains(""));

    testing.selectedChatId() = "c1";
    live.promptText() = "hello";
    // Writing the prompt text directly stores nothing; this call files text and attachments
    // together under c1, as the next two checks show.
    draft.setComposerPendingAttachments({attachmentOf("f1")});
    EXPECT_EQ(draft.composerDrafts().load("c1").text, "hello");
    EXPECT_EQ(draft.composerDrafts().load("c1").attachments.size(), 1);

    testing.selectedChatId() = "c2";
    // c2 is already selected here, so clearing the composer does not reach the draft of c1.
    draft.clearLiveComposerDraft();
    live.promptText() = "  ";
    draft.persistLiveComposerDraftToSelectedChat();
    EXPECT_EQ(draft.composerDrafts().load("c2").text, "  ") << "blanks are a draft";
    EXPECT_EQ(draft.composerDrafts().load("c1").text, "hello") << "c1's draft is untouched";
    // Unlike blanks, an empty text with no attachments is no draft, so storing it removes the
    // entry.
    live.promptText().clear();
    draft.persistLiveComposerDraftToSelectedChat();
    EXPECT_FALSE(draft.composerDrafts().contains("c2")) << "an empty draft is removed";

    // While a queued prompt of c1 is edited, the composer is not stored.
    testing.selectedChatId() = "c1";
    const AiComposerDraft before{"hello", {}, {attachmentOf("f1")}};
    // The last argument is the composer as it was before the edit, kept so that a cancel can bring
    // it back.
    live.editQueuedPrompt("q1", "c1", before);
    live.promptText() = "the queued prompt's text";
    draft.persistLiveComposerDraftToSelectedChat();
    // Had the edited text been stored, c1 would have lost "hello" to the words of a queued prompt.
    EXPECT_EQ(draft.composerDrafts().load("c1").text, "hello");
    draft.cancelQueuedPromptEdit();
    EXPECT_FALSE(draft.isEditingQueuedPrompt());
    EXPECT_EQ(draft.promptText(), "hello");
    EXPECT_EQ(draft.pendingAttachments(), before.attachments);
    // The cancel puts the kept draft back into the composer and into the store, so the two agree
    // again.
    EXPECT_EQ(draft.composerDrafts().load("c1"), before);

    // Without a kept draft the composer and c1's draft are cleared.
    live.editQueuedPrompt("q2", "c1", std::nullopt);
    // Nothing was kept this time, so there is nothing to return to, and the edited text must not
    // stay behind as a draft.
    draft.cancelQueuedPromptEdit();
    EXPECT_TRUE(draft.promptText().isEmpty());
    EXPECT_TRUE(draft.pendingAttachments().isEmpty());
    EXPECT_FALSE(draft.composerDrafts().contains("c1"));

    // An edit of another chat's prompt leaves the shown composer alone.
    live.promptText() = "typing in c1";
    // The edited prompt belongs to c2 while c1 is on screen, so the kept draft must not be written
    // over what is being typed.
    live.editQueuedPrompt("q3", "c2", before);
    // Clearing the queues has to end the edit too, as the prompt it refers to no longer exists.
    draft.clearAllPromptQueues();
    EXPECT_FALSE(draft.isEditingQueuedPrompt());
    EXPECT_EQ(draft.promptText(), "typing in c1");
    EXPECT_FALSE(draft.composerDrafts().contains("c2"));
}

TEST_F(ChatSession, LeavingTheWorkspaceDiscardsTheProjectsWorktrees)
{
    FakeWorktreeNeighbour worktrees;
    // The replacement has to be in place before the first discard, which would otherwise go to the
    // assistant's own worktrees.
    session.useWorktrees(worktrees);
    AiActiveTurnSession& turn = piecesOf(controller).turns().ensureTurn("c1");
    // Gives the turn a worktree path and a pending apply, both of which must be cleared.
    turn.holdWorktreeForApply("/home/u/.orvane/worktrees/sp/c1");

    // The folder comes with blanks around it and is recorded trimmed, as "/projects/sp".
    worktrees.projectRoot = "  /projects/sp  ";
    runTask(session.discardAllWorktreesForProject());
    // Without a workbench folder the discard still has to happen, now with the folder that holds
    // the project's worktrees.
    worktrees.projectRoot.reset();
    runTask(session.discardAllWorktreesForProject());
    EXPECT_EQ(worktrees.discarded, (QStringList{"sp|/projects/sp", "sp|/home/u/.orvane/worktrees/sp"}))
        << "the workbench folder, else the project's worktree folder";
    EXPECT_FALSE(turn.worktreePendingApply());
    EXPECT_FALSE(turn.agentWorktreePath());
    // Leaving also turns the transcript's automatic scrolling off, and it is still off after both
    // calls.
    EXPECT_TRUE(controller.isTranscriptAutoScrollSuppressed());

    openProject.reset();
    runTask(session.discardAllWorktreesForProject());
    EXPECT_EQ(worktrees.discarded.size(), 2) << "nothing without an open project";
}

TEST_F(ChatSession, SwitchingChatsGivesEachChatItsOwnComposerDraftAndEndsAQueuedPromptEdit)
{
    // This test goes through the assistant's own chat list, since the draft handling under test
    // happens inside its selectChat.
    AiAssistantChatList& list = piecesOf(controller).chatList();
    AiAssistantComposerDraft& composer = piecesOf(controller).composerDraft();
    // Each creation also selects the new chat, so the second one is on screen when the typing
    // starts.
    const std::optional<QString> first = list.createChat();
    const std::optional<QString> second = list.createChat();
    ASSERT_TRUE(first && second);
    // A switch ignores text reports until its frame has been drawn, as the field's reset is no edit.
    const auto select = [&](const QString& chatId) {
        list.selectChat(chatId);
        // Plays the text field's report of its own reset. If it were taken as typing, each draft
        // checked below would be replaced by this text.
        composer.setPromptText("the field's reset", false);
        // Ends the frame, after which text reports count again; without it the next setPromptText
        // would be ignored too.
        FrameScheduler::instance().endFrame();
    };
    FrameScheduler::instance().endFrame(); // creating a chat selects it

    composer.setPromptText("for the second chat", false);
    select(*first);
    // The composer must not carry the second chat's text over, and the ignored report has left no
    // text either.
    EXPECT_TRUE(composer.promptText().isEmpty()) << "the first chat has no draft";
    composer.setPromptText("for the first chat", false);
    select(*second);
    // Coming back loads the text that was filed when this chat was left.
    EXPECT_EQ(composer.promptText(), "for the second chat");

    // Leaving a chat while one of its queued prompts is edited ends the edit:
    // the chat keeps what its composer held before, not the queued text.
    AiAssistantLiveDraft::Testing(draft).editQueuedPrompt("q1", *second, AiComposerDraft{"before the edit", {}, {}});
    // The kept text differs from "for the second chat" on purpose, so that the last check can tell
    // the kept draft from the earlier one.
    composer.setPromptText("the queued prompt's text", false);
    // The switch ends the edit before anything is filed, so the second chat gets "before the edit"
    // and the queued text is dropped.
    select(*first);
    EXPECT_FALSE(draft.isEditingQueuedPrompt());
    EXPECT_EQ(composer.promptText(), "for the first chat");
    select(*second);
    EXPECT_EQ(composer.promptText(), "before the edit");

    // The session reset forgets every chat's draft and the live composer.
    session.resetSessionState();
    EXPECT_TRUE(composer.promptText().isEmpty());
    // The first chat had a stored draft from the switches above, so its absence shows that the
    // reset also reaches chats that are not selected.
    EXPECT_FALSE(composer.draftStore().contains(*first));
}
