/*
 * Exercises the rules that decide what a message row of the assistant chat offers, such as retry,
 * resume, feedback or building a plan, and the edits made to single messages. A test sets up a
 * transcript with show, starts or ends a turn with runTurnFor and endTurn, and then queries state,
 * whose answers follow from the shown messages, the turns and the delivery errors. Edits go
 * through messageEdits and are compared in the list, the snapshot cache and the stored documents.
 * As state is asked live, a test can change one input and ask again.
 */
#include "app/controller/ai_assistant_controller/message_actions_fixture.h"

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/assistant_pieces.h"

using namespace message_actions_test;

namespace {

// A reply that ends in a line of JSON with an id, a prompt and options. It is read as a question
// put to the user, which the tests answer under the id q1.
const QString questionReply =
    QStringLiteral("Which database?\n{\"id\":\"q1\",\"prompt\":\"Proceed?\",\"options\":[\"Yes\",\"No\"]}");

class ChatMessageState : public MessageActionsFixture {};

} // namespace

TEST_F(ChatMessageState, FailedTurnPredicates)
{
    struct Case {
        const char* name;
        QList<MessageModel> messages;
        bool runningFor = false; // the selected chat's turn answers "u1"
        bool failed;
    };
    // The questions are asked about u1 throughout. In the third case u2 stands between u1 and a2,
    // and a2 still counts as an answer to u1. In the last case u1 is not in the transcript, and an
    // id that is not found has not failed.
    const QList<Case> cases = {
        {"an error reply fails its question", {user("u1"), reply("a1", "Error: model unavailable")}, false, true},
        {"the failed status wins over a later reply", {user("u1", Status::failed), reply("a1")}, false, true},
        {"a valid reply anywhere after answers", {user("u1"), user("u2"), reply("a2")}, false, false},
        {"the last question without a reply", {reply("a0"), user("u1", Status::pending)}, false, true},
        {"... not while its turn runs", {reply("a0"), user("u1", Status::pending)}, true, false},
        {"an empty reply is a reply", {user("u1"), reply("a1", "  ")}, false, false},
        {"an unknown message", {reply("a0")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.messages);
        // The turn is set either way in each case, so a turn left running by one case cannot
        // change the result of the next.
        if (c.runningFor)
            runTurnFor("u1");
        else
            endTurn();
        // One expected value serves three questions: as long as no other turn of the chat runs, a
        // failed message shows its recovery row and offers a retry, and one that has not failed
        // does neither.
        EXPECT_EQ(state.isAssistantResponseFailed("u1"), c.failed);
        EXPECT_EQ(state.userMessageDeliveryUi("u1").visible, c.failed);
        EXPECT_EQ(state.canRetryAssistantResponse("u1"), c.failed);
    }
    endTurn();

    // While the transcript file is read, nothing has failed.
    show({user("u1", Status::failed)});
    piecesOf(controller).chats().setLocalHydrateInProgress(true);
    EXPECT_FALSE(state.isAssistantResponseFailed("u1"));
    piecesOf(controller).chats().setLocalHydrateInProgress(false);
    // With the flag lowered the same message counts as failed again, so the flag only masks the
    // state. The lookup goes by chat: an id other than the shown chat's yields nothing.
    EXPECT_EQ(state.latestFailedUserMessageId("c"), "u1");
    EXPECT_FALSE(state.latestFailedUserMessageId("other"));
}

TEST_F(ChatMessageState, RecoveryRowTextsAndBusyChat)
{
    // The two questions fail in different ways. u1 has an error reply, which is hidden while the
    // recovery row carries an error text; u2 has only the failed status, with no reply and no
    // recorded error, so its row falls back to the generic text.
    show({user("u1"), reply("a1", "Error: quota exceeded"), user("u2", Status::failed)});
    EXPECT_TRUE(state.isHiddenDeliveryErrorAssistantMessage("a1"));
    EXPECT_FALSE(state.userMessageDeliveryUi("u1").errorText.isEmpty());
    EXPECT_EQ(state.userMessageDeliveryUi("u2").errorText, AiChatMessageState::genericDeliveryError);
    // A recorded error takes the place of the generic text, without its surrounding blanks.
    AiAssistantDelivery::Testing(piecesOf(controller).delivery()).deliveryErrors().insert("u2", " Network lost ");
    EXPECT_EQ(state.assistantDeliveryErrorForUserMessage("u2"), "Network lost");

    // Resume only where the chat's durable run can be picked up.
    EXPECT_FALSE(state.userMessageDeliveryUi("u2").canResume);
    // Eligibility is kept for the chat, not for a message: setting it for c makes the row of u2
    // resumable.
    piecesOf(controller).delivery().setDurableResumeEligible("c", true);
    EXPECT_TRUE(state.userMessageDeliveryUi("u2").canResume);

    // Another turn of the chat runs: the row shows, but offers nothing.
    runTurnFor("u3");
    const AiUserMessageDeliveryUi busy = state.userMessageDeliveryUi("u2");
    EXPECT_TRUE(busy.visible);
    // The flags are joined with or, so a single offer left on fails the check.
    EXPECT_FALSE(busy.canRetry || busy.canResume || busy.canEdit || busy.canDelete);
    EXPECT_FALSE(state.canDeleteFailedUserMessage("u2"));
}

TEST_F(ChatMessageState, SupersededRepliesAndCompletedActions)
{
    // u2 is pending but no turn has been started, so a1 still shows its actions; a pending
    // question alone does not hide them.
    show({user("u1"), reply("a1"), user("u2", Status::pending)});
    EXPECT_EQ(state.userMessageIdPrecedingAssistant("a1"), "u1");
    EXPECT_TRUE(state.shouldShowCompletedAssistantActions("a1"));

    // The turn answering u1 again replaces a1; a1 waits while u2 is pending.
    runTurnFor("u1");
    EXPECT_TRUE(state.isSupersededAssistantDuringActiveTurn("a1"));
    EXPECT_FALSE(state.shouldShowCompletedAssistantActions("a1"));
    runTurnFor("u2");
    // a1 belongs to u1, so a turn answering u2 does not supersede it. Its actions are hidden all
    // the same while that turn runs, which shows that the two predicates are separate.
    EXPECT_FALSE(state.isSupersededAssistantDuringActiveTurn("a1"));
    EXPECT_FALSE(state.shouldShowCompletedAssistantActions("a1"));
    endTurn();
    show({user("u1", Status::failed), reply("a1")});
    EXPECT_FALSE(state.shouldShowCompletedAssistantActions("a1")) << "the question's turn did not complete";
}

TEST_F(ChatMessageState, ContextExclusionKeepsTheSummaryUntilIncludedAgain)
{
    // Entry 0 is the chat c that the lambda below finds by its id. Its summary reaches up to a1,
    // so it covers the very message that is toggled.
    auto& list = AiAssistantChats::Testing(piecesOf(controller).chats()).chatList();
    list[0].conversationSummary = "S";
    list[0].conversationSummaryThroughMessageId = "a1";
    // Returns a copy made at each call, so a check after a toggle reads the current fields. It
    // dereferences the lookup, so c has to be in the list.
    const auto chat = [&] { return *piecesOf(controller).chats().chatSessionById("c"); };

    // A text comes back only when the toggle is refused, as the view-only case below shows; an
    // empty result means that it went through.
    EXPECT_FALSE(piecesOf(controller).messageEdits().toggleMessageInContext("a1"));
    EXPECT_TRUE(state.isMessageExcludedFromContext("a1"));
    EXPECT_EQ(chat().conversationSummary, "S");
    EXPECT_FALSE(piecesOf(controller).messageEdits().toggleMessageInContext("a1"));
    EXPECT_FALSE(state.isMessageExcludedFromContext("a1"));
    // The summary and the id it reaches up to are cleared as a pair, since an id left behind would
    // mark messages as summarised with no summary to stand for them.
    EXPECT_EQ(chat().conversationSummary, "");
    EXPECT_EQ(chat().conversationSummaryThroughMessageId, "");
    // The toggle is not awaited, so the events are drained to let its write reach the store before
    // the document is read.
    drainEvents();
    EXPECT_EQ(read("Projects/p/Chats/c").value("excludedFromContextMessageIds").toList().size(), 0);

    // A view-only user changes nothing.
    side.canEdit = false;
    EXPECT_EQ(piecesOf(controller).messageEdits().toggleMessageInContext("a1"), AiPromptSendGuard::viewOnly);
    // a1 is included at this point, so a toggle that went through in spite of the refusal would
    // show up as an exclusion.
    EXPECT_FALSE(state.isMessageExcludedFromContext("a1"));
}

TEST_F(ChatMessageState, AnExcludedIdChangedInPlaceIsLookedUpAnew)
{
    // The ids are looked up in a set made from the chat's list: a change to
    // the list that keeps its length is seen as well as one that does not.
    auto& list = AiAssistantChats::Testing(piecesOf(controller).chats()).chatList();
    list[0].excludedFromContextMessageIds = {"a1"};
    EXPECT_TRUE(state.isMessageExcludedFromContext("a1"));
    // The list keeps its length of 1 while its only id changes from a1 to u1. A set renewed only
    // when the length changes would go on answering for a1.
    list[0].excludedFromContextMessageIds[0] = "u1";
    EXPECT_FALSE(state.isMessageExcludedFromContext("a1"));
    EXPECT_TRUE(state.isMessageExcludedFromContext("u1"));
    list[0].excludedFromContextMessageIds.append("a1");
    EXPECT_TRUE(state.isMessageExcludedFromContext("a1"));
    // Down from two ids to none: the set has to be emptied too, or u1 would still be found in it.
    list[0].excludedFromContextMessageIds.clear();
    EXPECT_FALSE(state.isMessageExcludedFromContext("u1"));
}

TEST_F(ChatMessageState, DeletingOneMessage)
{
    const QString messages = "Projects/p/Chats/c/Messages";
    // Both messages are stored and shown, and the snapshot is taken from the shown list, so the
    // deletion has three copies to keep in step.
    put(messages + "/u1", user("u1").toMap(MessageModel::Form::store));
    put(messages + "/a1", reply("a1").toMap(MessageModel::Form::store));
    show({user("u1"), reply("a1")});
    piecesOf(controller).chats().messageSnapshots().put("c", piecesOf(controller).chats().messages());
    AiAssistantChats::Testing(piecesOf(controller).chats()).questionAnswers().insert("a1:q1", "Yes");
    // Answers are keyed by message id and question id with a colon between them. a10:q1 also
    // begins with a1, so it survives only if the id is matched up to the colon.
    AiAssistantChats::Testing(piecesOf(controller).chats()).questionAnswers().insert("a10:q1", "No");

    // An unknown id is answered with a message; nullopt, as on the next line, stands for success.
    EXPECT_EQ(runTask(piecesOf(controller).messageEdits().deleteSingleChatMessage("nope")), AiChatMessageEdits::messageNotFound);
    EXPECT_EQ(runTask(piecesOf(controller).messageEdits().deleteSingleChatMessage("a1")), std::nullopt);
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 1);
    // The entry for c has to be there still: the snapshot shrinks to the one message left and is
    // not dropped.
    EXPECT_EQ(piecesOf(controller).chats().messageSnapshots().peek("c")->size(), 1);
    EXPECT_FALSE(exists(messages + "/a1"));
    EXPECT_TRUE(exists(messages + "/u1"));
    EXPECT_EQ(piecesOf(controller).chats().questionAnswers().keys(), QStringList{"a10:q1"});
    piecesOf(controller).chats().messageSnapshots().remove("c");

    // u1 is still in the store, but with no chat selected there is no conversation to delete it
    // from.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId().reset();
    EXPECT_EQ(runTask(piecesOf(controller).messageEdits().deleteSingleChatMessage("u1")), AiChatMessageEdits::noConversation);
}

TEST_F(ChatMessageState, ForkCopiesTheMessagesUpToTheOneForkedFrom)
{
    // Forking from a1 takes u1 and a1 and leaves u2 out, so two of the three messages are copied.
    show({user("u1"), reply("a1"), user("u2")});
    // The progress panel holds its last state for a while on the clock.
    const std::optional<QString> forked =
        runTaskWaiting(piecesOf(controller).messageEdits().forkChatFromMessage("a1"), [&](const bool& done) {
            // Each pass moves the clock by 100 ms until the task is done. With the clock standing
            // still, the panel's hold would never end and neither would the wait for the fork.
            return processEventsWhile([&] {
                clock.advance(std::chrono::milliseconds(100));
                return !done;
            });
        });
    ASSERT_TRUE(forked);
    EXPECT_EQ(piecesOf(controller).chats().selectedChatId(), *forked);
    EXPECT_EQ(read("Projects/p/Chats/" + *forked).value("title").toString(), QStringLiteral("Fork · Plans"));
    const auto copies = runTask(CRUDFirestore::getDocuments("Projects/p/Chats/" + *forked + "/Messages"));
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2);
    QStringList contents;
    for (const QVariantMap& copy : *copies) {
        // The copies get uids of their own, and their chatId names the fork and not the chat they
        // came from.
        EXPECT_NE(copy.value("uid").toString(), "u1");
        EXPECT_EQ(copy.value("chatId").toString(), *forked);
        contents << copy.value("content").toString();
    }
    // Sorted so that the order in which the store returns the copies does not matter. Uppercase
    // sorts before lowercase, which puts the reply "Done" ahead of the question "do it".
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"Done: the page now loads.", "do it"}));

    side.canEdit = false;
    // The fork has become the selected chat, so c is selected again before the refusal is tried.
    // Without edit rights no id of a new chat comes back.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "c";
    show({user("u1")});
    EXPECT_FALSE(runTask(piecesOf(controller).messageEdits().forkChatFromMessage("u1")));
}

TEST_F(ChatMessageState, UnansweredQuestionsHoldTheChat)
{
    show({user("u1"), msg("a1", MessageRole::assistant, questionReply)});
    EXPECT_TRUE(state.hasUnansweredQuestionsInSelectedChat());
    EXPECT_FALSE(piecesOf(controller).promptQueue().canAutoDrainPromptQueue("c")) << "the question holds the queue";
    // An answer given while the reply streamed counts for the stored reply.
    piecesOf(controller).chats().recordQuestionAnswer("streaming:q1", "q1", "Yes");
    // The answer was recorded under streaming:q1, not a1:q1; the lookup for a1 still finds it
    // through the question id, which also lets the queue go on.
    EXPECT_TRUE(state.questionAnswerFor("a1", "q1"));
    EXPECT_FALSE(state.hasUnansweredQuestionsInSelectedChat());
    EXPECT_TRUE(piecesOf(controller).promptQueue().canAutoDrainPromptQueue("c"));
}

TEST_F(ChatMessageState, FeedbackIsOfferedOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char* name;
        // Gets the id of the reply under test and spoils one condition for it.
        std::function<void(const QString& id)> breakIt;
    };
    const QList<Case> cases = {
        {"signed out", [&](const QString&) { side.signedIn = false; }},
        {"view only", [&](const QString&) { side.canEdit = false; }},
        {"locked", [&](const QString& id) { state.lockResponseFeedback(id); }},
        {"suppressed", [&](const QString& id) { piecesOf(controller).delivery().suppressResponseFeedback(id); }},
        {"not the newest reply", [&](const QString& id) { show({user("u1"), reply(id), user("u3"), reply("a3")}); }},
        {"an error reply", [&](const QString& id) { show({user("u1"), reply(id, "Error: boom")}); }},
        {"the chat is busy", [&](const QString&) { runTurnFor("u9"); }},
        {"an unanswered question",
         [&](const QString& id) { show({user("u1"), msg(id, MessageRole::assistant, questionReply)}); }},
        {"its question failed",
         [&](const QString&) { AiAssistantDelivery::Testing(piecesOf(controller).delivery()).deliveryErrors().insert("u1", "x"); }},
        {"only narration", [&](const QString& id) { show({user("u1"), reply(id, "Let me check the files next.")}); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a reply id of its own, r1, r2 and so on. Locking and suppressing go by
        // reply id and nothing here takes them back, so a shared id would carry them into the next
        // case.
        const QString id = QStringLiteral("r%1").arg(++index);
        side = FakeMessageActionsSide();
        endTurn();
        AiAssistantDelivery::Testing(piecesOf(controller).delivery()).deliveryErrors().clear();
        show({user("u1"), reply(id)});
        // Feedback has to be on offer before the condition is broken; only then does the check
        // after breakIt show that this one condition withdraws it.
        ASSERT_TRUE(state.shouldShowResponseFeedback(id));
        c.breakIt(id);
        EXPECT_FALSE(state.shouldShowResponseFeedback(id));
    }
}

TEST_F(ChatMessageState, PlanBodyEditsAndChecklist)
{
    show({user("u1"), reply("a1")});
    EXPECT_FALSE(state.canBuildPlanForMessage("a1"));
    // The body is kept for the chat first and then bound to a1. Only with both in place can a1 be
    // built, and a2, which has no binding, has no body.
    piecesOf(controller).turnFinish().setLastPlanBody("c", "Plan\n- [ ] step one");
    piecesOf(controller).turnFinish().bindLastPlanMessageId("a1", "c");
    EXPECT_TRUE(state.canBuildPlanForMessage("a1"));
    EXPECT_FALSE(state.planBodyForMessage("a2"));
    state.togglePlanChecklistItem(1, "a1");
    EXPECT_EQ(state.planBodyForMessage("a1"), "Plan\n- [x] step one");
    state.togglePlanChecklistItem(0, "a1");
    EXPECT_EQ(state.planBodyForMessage("a1"), "Plan\n- [x] step one") << "not a checklist line";
    // A blank body is ignored, so the plan is not wiped. The chat's last plan is also the text
    // that was edited through a1, so the tick shows there as well.
    state.updatePlanBodyForMessage("   ", "a1");
    EXPECT_EQ(state.lastPlanBodyForSelectedChat(), "Plan\n- [x] step one");
}
