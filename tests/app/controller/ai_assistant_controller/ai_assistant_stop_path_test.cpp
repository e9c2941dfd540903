// The stop path against fakes of its billing, sidecar, message store,
// questions and composer, over the real turn registry, chats and delivery
// statuses (on the local document store and the manual clock): whose turn a
// stop ends, the seal of the partial text, the workspace leave's wait for the
// settlement chain, the 2 s run cancel and the fresh agent it forces, the
// single-flight sidecar recycle, the transport-failure finish and the failure
// texts.

#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/stop/ai_assistant_stop_path.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/stop/ai_stop_path_application.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/ai/stop_path_fakes.h"
#include "support/ai/turn_start_fakes.h"
#include "support/coro_test.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stop_path_test;
using Status = MessageAssistantDeliveryStatus;

namespace {

// All messages get the fixture's project "p" and one fixed creation time, so tests tell them apart
// by id, chat and role, and by their place in the list, not by time.
MessageModel stopPathMessage(const QString& id, const QString& chatId, MessageRole role, const QString& content)
{
    MessageModel m;
    m.uid = id;
    m.projectId = "p";
    m.chatId = chatId;
    m.role = role;
    m.content = content;
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return m;
}

// Holds two chats of one project: "a" is selected and "b" plays the chat that is not shown. The
// stop path works on the controller's own chats, turns and delivery, so a test changes state
// through the controller and reads the result there or in the call lists of the fakes.
class StopPath : public crud_test::CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        // The lambda reads projectOpen each time it is asked, so a test closes the project by
        // clearing the flag after SetUp, without setting a new source.
        controller.setSelectedProjectSource([this]() -> std::optional<ProjectModel> {
            if (!projectOpen)
                return std::nullopt;
            return ProjectModel{"p", "Project", "flutter_app"};
        });
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b")}) {
            ChatSessionModel chat;
            chat.uid = id;
            chat.projectId = "p";
            AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << chat;
        }
        // Only "a" is selected. What a stop does to "b" therefore shows how a chat outside the
        // view is treated.
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "a";
    }
    void TearDown() override
    {
        // A stop of a chat that is not shown writes its message to these snapshots. They are
        // emptied before the base fixture goes down.
        piecesOf(controller).chats().messageSnapshots().clear();
        CrudFixture::TearDown();
    }

    // A streaming turn of `chatId` for the user message "u-<chat>".
    AiActiveTurnSession& streaming(const QString& chatId, const QString& text)
    {
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn(chatId);
        // This and the next two calls set the three signals that busy() reads. A stop has to clear
        // all of them before the chat counts as idle.
        session.setStreaming(true);
        session.setActiveTurn(true);
        session.openAgentTurn();
        // Ties the turn to the id "u-a" or "u-b", the key under which the delivery error is later
        // looked up. That id needs no message in the list: several tests read an error for "u-b"
        // without ever adding such a message.
        session.answerUserMessage("u-" + chatId);
        session.rewriteStreamingText(text);
        return session;
    }
    // Gives null when the chat has no session. ensureTurn would create one and so hide that a
    // session was dropped.
    const AiActiveTurnSession* find(const QString& chatId) { return piecesOf(controller).turns().findTurn(chatId); }
    // One signal left is enough for true, so an expected false proves that streaming, the active
    // turn and the agent turn's completer have all ended, or that the session is gone.
    bool busy(const QString& chatId)
    {
        const AiActiveTurnSession* session = find(chatId);
        return session && (session->isStreaming() || session->isActiveTurn() || session->agentTurnCompleter());
    }
    // Runs one recycle to its end. The 500 ms step is needed because the recycle waits that long
    // before it acts; with recycleGate set and not settled the last check would fail.
    void recycle(const QString& cause)
    {
        const std::shared_ptr<bool> done = startTask(stop.recycleSidecarAfterStreamTransportDeath(cause));
        clock.advance(500ms);
        drainEvents();
        EXPECT_TRUE(*done);
    }
    QString deliveryError(const QString& userMessageId)
    {
        // A message without an error gives an empty string here, not a failure.
        return piecesOf(controller).delivery().deliveryErrors().value(userMessageId);
    }

    // Declared before the controller because the project source set in SetUp reads it through the
    // fixture.
    bool projectOpen = true;
    ControllerAiAssistant controller;
    FakeStopBilling billing;
    FakeStopSidecar sidecar;
    FakeStopMessageStore messages;
    FakeStopQuestions questions;
    FakeStopComposer composer;
    FakeStopTurnSteps steps;
    AiMessageListMarks marks;
    turn_start_test::FakeFinishSteps finish;
    turn_start_test::FakeTurnWorkspace workspace;
    // Declared last, so it is built after the objects it is given and destroyed before them. A new
    // piece that it takes must be declared above it.
    AiAssistantStopPath stop{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).delivery(), finish, workspace},
                             {billing, sidecar, messages, questions, composer, steps, marks}};
};

} // namespace

// Uses one stop for the selected chat and a second one for every busy chat, so the second also
// shows that an already stopped chat is not sealed again.
TEST_F(StopPath, TheUsersStopEndsTheSelectedChatAndEveryBusyChatOnlyWhenAsked)
{
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "fix it")});
    streaming("a", "Working on **a**");
    streaming("b", "Working on b");

    runTask(stop.stopByUser());
    EXPECT_FALSE(busy("a"));
    EXPECT_TRUE(busy("b")) << "another chat's turn goes on";
    EXPECT_TRUE(piecesOf(controller).turns().isUserAbortedTurn("a"));
    EXPECT_FALSE(piecesOf(controller).turns().isUserAbortedTurn("b"));

    // The selected chat's partial text is shown and stored as its own message.
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 2);
    const MessageModel sealed = piecesOf(controller).chats().messages().last();
    EXPECT_EQ(sealed.role, MessageRole::assistant);
    EXPECT_EQ(sealed.chatId, "a");
    EXPECT_EQ(sealed.content, "Working on **a**");
    EXPECT_TRUE(stop.sealedInterruptMessageIds().contains(sealed.uid));
    EXPECT_EQ(piecesOf(controller).chats().messages().first().assistantDeliveryStatus, Status::failed);
    EXPECT_EQ(deliveryError("u-a"), AiAssistantStopPath::stoppedText);
    EXPECT_TRUE(questions.calls.contains("cancel user_aborted a"));
    // The seal is in the list as soon as the stop returns, but its save runs on its own, so the
    // event loop must run before the store is looked at.
    drainEvents();
    ASSERT_EQ(messages.saved.size(), 1);
    EXPECT_EQ(messages.saved.first().uid, sealed.uid);

    // With true the stop takes in "b" as well. "a" is idle by now, so it gains nothing: the shown
    // list stays at two messages and the one new save belongs to "b".
    runTask(stop.stopByUser(true));
    EXPECT_FALSE(busy("b"));
    EXPECT_EQ(deliveryError("u-b"), AiAssistantStopPath::stoppedText);
    // Chat b is not shown: its message goes to its snapshot and waits for the resync.
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 2);
    EXPECT_TRUE(marks.transcriptResyncPending);
    drainEvents();
    ASSERT_EQ(messages.saved.size(), 2);
    EXPECT_EQ(messages.saved.last().chatId, "b");
    EXPECT_EQ(messages.saved.last().content, "Working on b");
    // Each stopped turn with a project open is settled with its snapshot.
    EXPECT_TRUE(billing.calls.contains("settle a with snapshot"));
    EXPECT_TRUE(billing.calls.contains("settle b with snapshot"));
}

// The seal must be built from the turn's full text. A seal that reused the live display would lose
// everything after "because".
TEST_F(StopPath, AStopMidAnswerKeepsWhatHadArrivedAsTheMessagesAnswer)
{
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "why is the header dark?")});
    const QString read = "```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/a.dart\n```\n\n";
    AiActiveTurnSession& session = streaming("a", read + "The header is dark now because the theme changed.\n\nReload");
    // The live display lags the text, as between two refreshes.
    AiChatDisplayHelper::ParseOptions live;
    live.isStreaming = true;
    // Plants a display parsed from a shorter text than the session holds: it ends at "because",
    // while the session goes on to "Reload".
    AiActiveTurnSession::Testing(session).display().streamDisplayCache = AiChatDisplayHelper::parse(read + "The header is dark now because", live);
    // Checks the premise. If the planted display already had the full text, the later comparison
    // would prove nothing.
    ASSERT_EQ(session.display().streamDisplayCache->visibleSummary, "The header is dark now because");

    runTask(stop.stopByUser());
    const MessageModel sealed = piecesOf(controller).chats().messages().last();
    ASSERT_EQ(sealed.role, MessageRole::assistant);
    // The seal leaves a parsed display under the new message's id, and peek reads what is there.
    // It has to be the finished form: full summary, not streaming, with the one explore step kept.
    const std::optional<ParsedAiChatDisplay> shown = piecesOf(controller).chats().messageDisplays().peek(sealed.uid);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->visibleSummary, "The header is dark now because the theme changed.\n\nReload");
    EXPECT_FALSE(shown->isStreaming);
    EXPECT_EQ(shown->activities.size(), 1) << "the work log stays with it";
}

TEST_F(StopPath, AFailureStopsOnlyItsOwnChatAndItsErrorStaysInTheComposer)
{
    streaming("a", "still going");
    // "b" has no text, so there is nothing to seal, and it is not the selected chat. The failure
    // must reach it through the turn context alone.
    AiActiveTurnSession& failed = streaming("b", "");
    AiActiveTurnSession::Testing(failed).billing().runToken = "secret";

    // runWithTurn supplies the context of "b" while "a" stays selected. Code that fell back on the
    // selected chat would end the wrong turn.
    runTask(piecesOf(controller).turns().runWithTurn("b", [this](AiTurnContext context) {
        return stop.finishCursorTurnAfterFailure(context, "agent_stream_idle_timed_out");
    }));

    EXPECT_TRUE(busy("a"));
    EXPECT_FALSE(busy("b"));
    const QString text = "The assistant went quiet for too long. Tap Retry to continue in this chat.";
    EXPECT_EQ(deliveryError("u-b"), text);
    // The composer is handed the chat id together with the text, so the error belongs to "b"
    // although "a" is on screen.
    EXPECT_EQ(composer.shown, QStringList{"b: " + text});
    const QStringList expected{"flush b", "credentials b"};
    // Only the first two calls are compared, and in order: the flush comes before the credentials
    // step. Later billing calls are left open.
    EXPECT_EQ(billing.calls.mid(0, 2), expected);

    // A turn the user already stopped is not failed again.
    piecesOf(controller).turns().markUserAbortedTurn("a");
    runTask(piecesOf(controller).turns().runWithTurn("a", [this](AiTurnContext context) {
        return stop.finishCursorTurnAfterFailure(context, "boom");
    }));
    // Still busy means the failure returned early. Had it been handled, "a" would have gone idle
    // as "b" did.
    EXPECT_TRUE(busy("a"));
}

TEST_F(StopPath, OnlyAReplyTextIsSealed)
{
    struct Case {
        QString text;
        bool sealed;
    };
    // Empty text, blank text and a bare error line are not replies, so they leave no message
    // behind. "Half an answer" is sealed even though it is incomplete.
    const QList<Case> cases{{"", false}, {"   \n", false}, {"Error: 502 Bad Gateway", false}, {"Half an answer", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The list is set anew in each round, so the counts below do not add up over the cases.
        piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
        streaming("a", c.text);
        runTask(stop.stopByUser());
        // Two means the user message plus the sealed reply, one means the user message alone.
        EXPECT_EQ(piecesOf(controller).chats().messages().size(), c.sealed ? 2 : 1);
        // The user message is marked failed in all four cases; whether something was sealed makes
        // no difference to it.
        EXPECT_EQ(piecesOf(controller).chats().messages().first().assistantDeliveryStatus, Status::failed);
        // Takes back the mark of this round's stop, so the next case does not start with a turn
        // that already counts as aborted.
        piecesOf(controller).turns().clearUserAbortedTurn("a");
    }
}

TEST_F(StopPath, WithoutAProjectTheStopDropsTheBillingAndTheSubscriptionAndSealsNothing)
{
    // The source is asked at the time of the stop, so closing the project here is early enough.
    projectOpen = false;
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
    streaming("a", "partial");
    runTask(stop.stopByUser());
    EXPECT_FALSE(busy("a"));
    // The text "partial" would be sealed with a project open. Here the list keeps its single user
    // message.
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 1);
    EXPECT_TRUE(billing.calls.contains("clear pending a"));
    EXPECT_FALSE(billing.calls.contains("settle a"));
    // With a project open the pending settlement keeps the session alive; here there is none, so
    // the idle session is removed.
    EXPECT_EQ(find("a"), nullptr) << "nothing holds the idle session";
}

TEST_F(StopPath, LeavingTheWorkspaceWaitsForTheSettlementsAndCompletesAnAnsweredTurn)
{
    // The reply that follows "u-a" makes it an answered message, which decides its status at the
    // end of the test.
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go"),
                                    stopPathMessage("r-a", "a", MessageRole::assistant, "Here is the answer.")});
    streaming("a", "more text");
    streaming("b", "b text");
    // Plants two waiting prompts. Leaving must drop them, or they could start a turn in a
    // workspace that is no longer open.
    AiAssistantTurns::Testing(piecesOf(controller).turns()).queuedPromptCounts().insert("a", 2);

    // Started and not run to the end, since the task cannot finish until the settlement chain is
    // settled below.
    const std::shared_ptr<bool> done = startTask(stop.abortActiveTurnForWorkspaceLeave());
    drainEvents();
    EXPECT_FALSE(*done) << "the scheduled settlements have not run";
    // Both turns have ended while the task still waits: the wait is for the settlements only and
    // does not delay the stop itself.
    EXPECT_FALSE(busy("a"));
    EXPECT_FALSE(busy("b"));
    EXPECT_EQ(piecesOf(controller).turns().queuedPromptCount("a"), 0);
    billing.chain.settle(true);
    drainEvents();
    EXPECT_TRUE(*done);

    // Nothing is sealed; the answered user message is complete, not failed.
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 2);
    // The status stays none because an answer exists, yet the stopped text is still recorded for
    // both user messages.
    EXPECT_EQ(piecesOf(controller).chats().messages().first().assistantDeliveryStatus, Status::none);
    EXPECT_EQ(deliveryError("u-a"), AiAssistantStopPath::stoppedText);
    EXPECT_EQ(deliveryError("u-b"), AiAssistantStopPath::stoppedText);
    EXPECT_TRUE(messages.saved.isEmpty());
}

TEST_F(StopPath, ARunCancelIsAwaitedForTwoSecondsThenTheChatStartsAFreshAgent)
{
    struct Case {
        std::optional<bool> answer; // none: the sidecar never answers
        bool fresh;
        bool runKept;
    };
    // An accepted cancel drops the run id and needs no fresh agent. A refused cancel and one never
    // answered end alike: the run id stays and a fresh agent is forced.
    for (const Case& c : {Case{true, false, false}, Case{false, true, true}, Case{std::nullopt, true, true}}) {
        sidecar.freshAgents.clear();
        sidecar.cancelAnswers.clear();
        if (c.answer)
            sidecar.cancelAnswers.insert("r1", *c.answer);
        // Follows "r1" again in each round, because the accepted cancel of the first case has
        // removed the run id.
        piecesOf(controller).turns().ensureTurn("a").followRun("r1");
        const std::shared_ptr<bool> done = startTask(stop.cancelActiveCursorRun(QStringLiteral("a")));
        drainEvents();
        // Only the unanswered case needs the clock: 1999 ms leave it waiting and 1 ms more reaches
        // the 2000 ms limit. The answered cases end without any time passing.
        if (!c.answer) {
            clock.advance(1999ms);
            EXPECT_FALSE(*done) << "within the deadline";
            clock.advance(1ms);
        }
        EXPECT_TRUE(*done);
        EXPECT_EQ(sidecar.freshAgents.contains("a"), c.fresh);
        EXPECT_EQ(piecesOf(controller).turns().ensureTurn("a").cursorRunId().has_value(), c.runKept);
    }

    // Without a chat: every session's run; only those not cancelled force a fresh agent.
    sidecar.freshAgents.clear();
    sidecar.cancelled.clear();
    // "r1" belongs to "a" and is accepted, "r2" belongs to "b" and is refused. Both are cancelled,
    // but only "b" ends up in freshAgents.
    sidecar.cancelAnswers = {{"r1", true}, {"r2", false}};
    piecesOf(controller).turns().ensureTurn("a").followRun("r1");
    piecesOf(controller).turns().ensureTurn("b").followRun("r2");
    runTask(stop.cancelActiveCursorRun());
    EXPECT_EQ(sidecar.cancelled, (QStringList{"r1", "r2"}));
    EXPECT_FALSE(find("a")->cursorRunId().has_value());
    EXPECT_EQ(sidecar.freshAgents, QSet<QString>{"b"});
}

TEST_F(StopPath, TheSidecarRecycleIsSingleFlightAndSparesBusyChatsUnlessATimeoutKilledTheStream)
{
    streaming("b", "busy");
    // The gate holds the sidecar's recycle open, so both callers can be seen waiting for the same
    // one after the delay has passed.
    sidecar.recycleGate = SharedFuture<bool>();
    const std::shared_ptr<bool> first = startTask(stop.recycleSidecarAfterStreamTransportDeath("agent_stream_idle_timed_out"));
    // Joins with another cause while the first call is in its delay. The list below holds the
    // first cause only, so the second started nothing of its own.
    const std::shared_ptr<bool> second = startTask(stop.recycleSidecarAfterStreamTransportDeath("agent_run_timed_out"));
    clock.advance(499ms);
    EXPECT_TRUE(sidecar.recycles.isEmpty()) << "after 500 ms";
    clock.advance(1ms);
    EXPECT_EQ(sidecar.recycles, QStringList{"agent_stream_idle_timed_out"}) << "a timeout recycles under a busy chat";
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    sidecar.recycleGate->settle(true);
    drainEvents();
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second) << "the second shares the first";
    // Without the gate later recycles end at once, which the recycle() helper counts on.
    sidecar.recycleGate.reset();

    // Another cause: not while a chat is busy, and only when the sidecar looks wedged.
    recycle("durable_stream_ended");
    EXPECT_EQ(sidecar.recycles.size(), 1);
    // Clears the three busy signals one by one, so the next call is held back by nothing except
    // the sidecar not looking wedged.
    piecesOf(controller).turns().ensureTurn("b").setStreaming(false);
    piecesOf(controller).turns().ensureTurn("b").setActiveTurn(false);
    piecesOf(controller).turns().ensureTurn("b").takeAgentTurnCompleter();
    sidecar.wedged = false;
    recycle("durable_stream_ended");
    EXPECT_EQ(sidecar.recycles.size(), 1);
    sidecar.wedged = true;
    recycle("durable_stream_ended");
    EXPECT_EQ(sidecar.recycles, (QStringList{"agent_stream_idle_timed_out", "durable_stream_ended"}));
}

TEST_F(StopPath, ATransportFailureFinishesWithTheTextItHasAndRecyclesTheSidecar)
{
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
    AiActiveTurnSession& session = streaming("a", "The first half");
    // The failure is recorded on the session beforehand. The abort is given no cause and has to
    // find it there.
    AiCursorComposerError::setCursorComposerError(session, "agent_stream_idle_timed_out");
    // Makes a new task per call, so the same abort runs for three different states of chat "a".
    // Its result tells whether the failure was handled here.
    const auto run = [this] {
        return piecesOf(controller).turns().runWithTurn("a", [this](AiTurnContext context) {
            return stop.abortTurnOnCursorStreamTransportFailure(context, "p", "/work/p");
        });
    };
    EXPECT_TRUE(runTask(run()));
    // The whole list is compared, so the order counts: refresh, plan body and checkpoint come
    // before the finish, which carries the text that had arrived.
    EXPECT_EQ(finish.calls, (QStringList{"refresh", "plan body", "checkpoint", "finish failed: The first half"}));
    EXPECT_EQ(workspace.calls, QStringList{"reload disk"});
    EXPECT_EQ(steps.modeSwitches, 1);
    EXPECT_EQ(piecesOf(controller).chats().messages().first().assistantDeliveryStatus, Status::failed);
    EXPECT_EQ(deliveryError("u-a"), "The assistant went quiet for too long. Tap Retry to continue in this chat.");
    // The abort has already returned at this point. The recycle runs behind it and acts only after
    // its own 500 ms.
    clock.advance(500ms);
    EXPECT_EQ(sidecar.recycles, QStringList{"agent_stream_idle_timed_out"});

    // Tool work without text: the what-changed summary is the answer.
    finish.calls.clear();
    AiActiveTurnSession& tools = streaming("a", "");
    // A seen tool call with no text is the case in which the answer has to be made up from the
    // edited files.
    tools.noteToolCallSeen();
    AiCursorComposerError::setCursorComposerError(tools, "durable_stream_ended");
    steps.editedFiles = {"lib/main.dart"};
    EXPECT_TRUE(runTask(run()));
    ASSERT_EQ(finish.calls.size(), 4);
    EXPECT_TRUE(finish.calls.last().contains("lib/main.dart"));

    // Another failure is not a transport failure: nothing happens here.
    finish.calls.clear();
    // The error text is not one of the transport failures, so the call gives false and takes no
    // finish step; the caller must deal with the turn.
    AiCursorComposerError::setCursorComposerError(streaming("a", "x"), "rate limited");
    EXPECT_FALSE(runTask(run()));
    EXPECT_TRUE(finish.calls.isEmpty());
}

TEST_F(StopPath, ASealedMessageDeletedWhileItsSaveRunsIsDeletedAgain)
{
    // Keeps the save unfinished, which leaves room for the deletion to happen in the middle of it.
    messages.saveGate = SharedFuture<bool>();
    messages.overflowLink = "part-1";
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
    streaming("a", "partial answer");
    // Returns although the gate is still closed: a stop does not wait for the sealed message to be
    // stored.
    runTask(stop.stopByUser());
    const QString id = piecesOf(controller).chats().messages().last().uid;
    // Stands for the deletion that comes in during the save. When the gate opens, the finished
    // save would bring the message back, so it is deleted once more, together with its overflow
    // part.
    messages.deletedIds.insert(id);
    messages.saveGate->settle(true);
    drainEvents();
    EXPECT_EQ(messages.deletedAgain, QStringList{id + " overflow part-1"});
}

TEST_F(StopPath, ASealShownInTheSelectedChatDropsTheContextWindowCaches)
{
    // The application's composer side, over the controller's own context window.
    AiTurnContextNeighbour& context = piecesOf(controller).turnContext();
    AiStopComposerOfDraft applicationComposer(piecesOf(controller).chats(), piecesOf(controller).composerDraft(), context);
    // A second stop path over the same pieces; only the composer differs from the one in the
    // fixture.
    AiAssistantStopPath path{
        {controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).delivery(), finish, workspace},
        {billing, sidecar, messages, questions, applicationComposer, steps, marks}};
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
    // Called for its effect: it builds the window and fills the key. The result is not needed.
    piecesOf(controller).contextWindow().contextWindow();
    const AiAssistantContextWindow::Testing window(piecesOf(controller).contextWindow());
    // Without this check the test would also pass if no window had ever been built.
    ASSERT_FALSE(window.contextWindowKey().isEmpty());

    streaming("a", "partial answer");
    runTask(path.stopByUser());
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 2);
    EXPECT_TRUE(window.contextWindowKey().isEmpty()) << "the next window is built with the sealed reply";
}

TEST(ComposerErrorText, FailureTextsAreShortSingleLineAndWithoutTheErrorPrefix)
{
    const QString long200(200, QLatin1Char('x'));
    struct Case {
        QString in;
        QString out;
    };
    // The 200 characters are cut to 160 plus the ellipsis. The prefix goes and each run of spaces
    // or line breaks becomes one space. A bare "Error:" is kept, as nothing would remain without
    // it, and blank input gets the fixed text.
    const QList<Case> cases{
        {long200, QString(160, QLatin1Char('x')) + QStringLiteral("…")},
        {"Error:   the key  was\nrejected", "the key was rejected"},
        {"Error:", "Error:"},
        {"  \n ", AiCursorComposerError::emptyFailureText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiCursorComposerError::composerErrorMessage(c.in), c.out) << c.in.toStdString();
    // The code is found behind other text and in capitals, so the match depends neither on
    // position nor on case.
    EXPECT_TRUE(AiCursorComposerError::isStreamTransportFailure(QStringLiteral("X: AGENT_RUN_TIMED_OUT")));
    EXPECT_FALSE(AiCursorComposerError::isStreamTransportFailure(std::nullopt));
}

TEST_F(StopPath, AUserInterruptSealsAwaitsTheCancelAndDropsTheDurableResume)
{
    piecesOf(controller).chats().setMessages({stopPathMessage("u-a", "a", MessageRole::user, "go")});
    AiActiveTurnSession& session = streaming("a", "half done");
    session.followRun("r1");
    session.setResumeFromDurableCheckpoint(true);
    sidecar.cancelAnswers.insert("r1", true);
    // Marks the prompt queue of "a" as being worked on. The interrupt has to lift this, or the
    // chat would go on counting as processing.
    AiAssistantTurns::Testing(piecesOf(controller).turns()).processingQueueChatIds().insert("a");

    runTask(stop.abortChatTurnForUserInterrupt("a"));
    EXPECT_FALSE(piecesOf(controller).turns().isProcessingPromptQueue("a"));
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 2);
    EXPECT_EQ(deliveryError("u-a"), AiAssistantStopPath::stoppedText);
    ASSERT_NE(find("a"), nullptr) << "its settlement holds the session";
    // A resume flag left on would let the next turn continue the work the user has just
    // interrupted.
    EXPECT_FALSE(find("a")->resumeFromDurableCheckpoint());
    EXPECT_FALSE(find("a")->cursorRunId().has_value()) << "the awaited cancel succeeded";
}

TEST_F(StopPath, AProjectSwitchPersistsTheOpenIntentsLeavesAndThenRecoversThem)
{
    streaming("a", "text");
    const std::shared_ptr<bool> done = startTask(stop.prepareForProjectSwitch());
    drainEvents();
    // The switch is held up by the settlement chain, just as leaving the workspace is.
    EXPECT_FALSE(*done);
    billing.chain.settle(true);
    drainEvents();
    EXPECT_TRUE(*done);
    const QStringList order{"persist open p", "wait chain", "chain done", "recover"};
    QStringList seen;
    // Keeps the four steps of interest and skips other billing calls. Repeats are kept too, so a
    // step done twice fails the comparison. Recovery must come after the chain is done, or it
    // could pick up intents that are still being settled.
    for (const QString& call : billing.calls)
        if (order.contains(call))
            seen << call;
    EXPECT_EQ(seen, order);
}
