// The agent's questions during a turn on the manual clock: where a card's
// answer goes (the waiting ask request, else one "[Answer]" prompt once the
// message has no open question), the cancel of a stopped chat's requests, the
// 600 s ask time-out, the answers bound to the sealed message, and a region
// answer that resumes the Firebase work before the request hears it.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/orvane/orvane_verify_bridge_request.h"
#include "support/ai/notifying_stream_display_refresh.h"
#include "support/ai/stop_path_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stop_path_test;

namespace {

AiQuestionPrompt question(const QString& id, const QString& prompt)
{
    return {id, prompt, {{"pg", "Postgres", std::nullopt, true}, {"sq", "SQLite", std::nullopt, false}}, true, true};
}

// The Firebase work waiting on the "region" question: the resume leaves its outcome as the note.
class FakeRegionQuestionSide final : public AiRegionQuestionSide {
public:
    QStringList resumed; // "<question id>: <answer>"
    std::optional<QString> note;
    bool isRegionQuestion(const QString& questionId) override { return questionId == "region"; }
    QCoro::Task<void> resumePendingWorkAfterRegionAnswer(QString answer, AiQuestionPrompt question) override
    {
        resumed << question.id + ": " + answer;
        // Set before the task ends, so whoever awaits the resume finds the note ready.
        note = "Firestore was created in " + answer + ".";
        co_return;
    }
    std::optional<QString> continuationNote() override { return note; }
    void clearContinuationNote() override { note.reset(); }
};

// SetUp leaves chat "a" selected with a message still streaming, which is why answers go to the
// message id "streaming" unless a test names another. ask() starts a request and returns a slot
// that stays empty until the request is answered, cancelled or timed out.
class AgentQuestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "a";
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("a");
        session.setStreaming(true);
        session.appendStreamingChunk("Let me ask.");
    }
    std::shared_ptr<std::optional<QVariantMap>> ask(const AiQuestionPrompt& q, const QString& chatId = "a")
    {
        return startTask(questions.waitForAnswer(q, chatId));
    }
    // Runs a submission to its end. nullopt means that no error came back; a text is what the card
    // shows to the user.
    std::optional<QString> answer(const AiQuestionPrompt& q, QStringList selected, std::optional<QString> typed = {},
                                  const QString& messageId = "streaming")
    {
        return runTask(questions.submitQuestionAnswer(messageId, std::move(typed), q, std::move(selected)));
    }

    // The clock scope stands before the controller and the questions, so the timers of the ask
    // requests run on the manual clock for their whole life.
    FakeClock clock;
    FakeClockScope scope{clock};
    ControllerAiAssistant controller;
    NotifyingStreamDisplayRefresh display{controller};
    FakeQueueDrain queue;
    FakeAnswerSender sender;
    FakeRegionQuestionSide region;
    // Declared last because it is built from the members above and must be destroyed before them.
    AiAssistantAgentQuestions questions{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), display, queue}, sender,
                                        region};
};


} // namespace

TEST_F(AgentQuestions, ARegionAnswerResumesTheFirebaseWorkAndTheWaitingRequestGetsItsOutcome)
{
    FakeRegionQuestionSide firebase;
    // A second object around a region side of its own, so the fixture's questions and region play
    // no part in this test.
    AiAssistantAgentQuestions withRegion{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), display, queue}, sender,
                                         firebase};
    const AiQuestionPrompt region{"region", "Which region?", {{"eu", "europe-west1", std::nullopt, true}}, true, true};
    const auto waiting = startTask(withRegion.waitForAnswer(region, "a"));
    // Lets the request reach its wait, so that the answer finds it there.
    drainEvents();

    EXPECT_EQ(runTask(withRegion.submitQuestionAnswer("streaming", std::nullopt, region, {"eu"})), std::nullopt);
    // The submission carries the option's id "eu", but the region work hears its label.
    EXPECT_EQ(firebase.resumed, QStringList{"region: europe-west1"});
    ASSERT_TRUE(waiting->has_value());
    // The label comes first, then a blank line and the note. The note exists only once the resume
    // has run, so the resume has to finish before the request is answered.
    EXPECT_EQ((*waiting)->value("answer").toString(), "europe-west1\n\nFirestore was created in europe-west1.");
    EXPECT_FALSE(firebase.note) << "the note went to the agent once";
    EXPECT_TRUE(sender.sent.isEmpty());
}

TEST_F(AgentQuestions, AnAnswerGoesToTheWaitingRequestAndTheQuestionShowsOnce)
{
    const AiQuestionPrompt db = question("db", "Which database?");
    const auto waiting = ask(db);
    questions.injectOrvaneAskFence(db, "a"); // the same call seen again in the event stream
    // Two sources, one fence: waitForAnswer() shows the question as well, and whichever comes
    // second has to recognise it.
    EXPECT_EQ(piecesOf(controller).turns().ensureTurn("a").currentStreamText().count("```orvane-question"), 1);
    drainEvents();
    EXPECT_FALSE(waiting->has_value());

    // Nothing chosen, nothing typed: the card says so and nothing is recorded.
    EXPECT_EQ(answer(db, {}), AiAssistantAgentQuestions::chooseText);
    // The refused empty submission left the question open and the request waiting, so this one
    // counts as the first answer.
    EXPECT_EQ(answer(db, {"sq", "pg"}), std::nullopt);
    ASSERT_TRUE(waiting->has_value());
    EXPECT_EQ((*waiting)->value("success").toBool(), true);
    EXPECT_EQ((*waiting)->value("answer").toString(), "SQLite, Postgres") << "labels in the order chosen";
    EXPECT_EQ((*waiting)->value("selectedOptionIds").toStringList(), (QStringList{"sq", "pg"}));
    // Nothing was typed, so the key is left out and not sent empty.
    EXPECT_FALSE((*waiting)->contains("customAnswer"));
    EXPECT_TRUE(sender.sent.isEmpty()) << "the agent goes on in the same turn";

    // A question is answered once.
    EXPECT_EQ(answer(db, {"pg"}), std::nullopt);
    // The second submission returned no error but changed nothing. Answers are kept under the
    // message id and the question id, joined by a colon.
    EXPECT_EQ(piecesOf(controller).chats().questionAnswers().value("streaming:db"), "SQLite, Postgres");
}

TEST_F(AgentQuestions, AnAskRequestEndsAfterSixHundredSecondsAndALateAnswerIsSentAsAPrompt)
{
    const AiQuestionPrompt db = question("db", "Which database?");
    const auto waiting = ask(db);
    // One millisecond short of 600 s, so the next step lands exactly on the limit.
    clock.advance(599999ms);
    EXPECT_FALSE(waiting->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(waiting->has_value());
    EXPECT_EQ((*waiting)->value("error").toString(), "ask_timeout");
    EXPECT_EQ((*waiting)->value("cancelled").toBool(), true);
    // A request that has timed out must leave the list of waiters, or the late answer below would
    // go to it instead of out as a prompt.
    EXPECT_EQ(questions.pendingWaiterCount("db"), 0);

    // The turn is over by the time the late answer comes, so the answer starts a new prompt in
    // chat "a".
    piecesOf(controller).turns().ensureTurn("a").setStreaming(false);
    EXPECT_EQ(answer(db, {}, QStringLiteral("  MariaDB ")), std::nullopt);
    // The typed text loses its outer spaces, and the prompt repeats the question, since the
    // request that asked it is gone.
    EXPECT_EQ(sender.sent, QStringList{"[Answer] Which database?\n\u2192 MariaDB"});
    EXPECT_EQ(queue.drained, QStringList{"a"});
}

TEST_F(AgentQuestions, AMessageIsAnsweredInOnePromptOnceEveryQuestionHasAnAnswerAndAFailedSendForgetsThem)
{
    const AiQuestionPrompt db = question("db", "Which database?");
    const AiQuestionPrompt host = question("host", "Which host?");
    MessageModel reply;
    reply.uid = "m1";
    reply.chatId = "a";
    reply.role = MessageRole::assistant;
    // The message carries both questions as fences, so its own text tells which questions it has
    // and when the last one is answered.
    reply.content = "Two questions.\n\n" + AiAskBridgeHelper::fence(db) + "\n\n" + AiAskBridgeHelper::fence(host) + "\n";
    piecesOf(controller).chats().setMessages({reply});

    EXPECT_EQ(answer(db, {"pg"}, std::nullopt, "m1"), std::nullopt);
    EXPECT_TRUE(sender.sent.isEmpty()) << "the other question is still open";
    // Set only now because the first answer sends nothing; the answer that completes the message
    // is the one that leads to a send.
    sender.failure = QStringLiteral("Could not send.");
    EXPECT_EQ(answer(host, {}, QStringLiteral("Local"), "m1"), QStringLiteral("Could not send."));
    // The fake notes the attempt even when it fails. Both answers go out in one prompt, in the
    // order of the questions.
    EXPECT_EQ(sender.sent, QStringList{"[Answer] Which database?\n\u2192 Postgres\n\n[Answer] Which host?\n\u2192 Local"});
    // The answer to db was stored by an earlier submission that succeeded, yet it is dropped too:
    // the prompt that carried it never went out.
    EXPECT_FALSE(piecesOf(controller).chats().questionAnswers().contains("m1:db")) << "the cards can be answered again";
    EXPECT_FALSE(piecesOf(controller).chats().questionAnswers().contains("m1:host"));
}

TEST_F(AgentQuestions, AStoppedChatCancelsItsOwnRequestsAndThoseWithoutAChat)
{
    const auto ofA = ask(question("qa", "A?"), "a");
    const auto ofB = ask(question("qb", "B?"), "b");
    // The empty chat id marks a request that belongs to no chat, so it would match no stopped chat
    // by id; it therefore ends with whichever chat is stopped.
    const auto ofNone = ask(question("qn", "N?"), "");
    drainEvents();
    questions.cancelPendingAskWaiters("user_aborted", "a");
    ASSERT_TRUE(ofA->has_value());
    EXPECT_EQ((*ofA)->value("error").toString(), "user_aborted");
    EXPECT_EQ((*ofA)->value("id").toString(), "qa");
    ASSERT_TRUE(ofNone->has_value());
    EXPECT_FALSE(ofB->has_value());
    // The request of chat "b" is still registered and not merely unanswered, so it can be answered
    // or cancelled later.
    EXPECT_EQ(questions.pendingWaiterCount("qb"), 1);

    // With no chat named, the cancel reaches every request left, here the one of chat "b".
    questions.cancelPendingAskWaiters("project_switch");
    ASSERT_TRUE(ofB->has_value());
    EXPECT_EQ((*ofB)->value("error").toString(), "project_switch");
}

TEST_F(AgentQuestions, AnswersToTheStreamingMessageBelongToTheSealedMessage)
{
    // No request waits here and the message is still streaming, so the answer is only recorded,
    // under "streaming:db".
    EXPECT_EQ(answer(question("db", "Which database?"), {"pg"}), std::nullopt);
    piecesOf(controller).chats().mergeQuestionAnswers({{"m9:db", "kept"}});
    // While it streams, a message has no id of its own. The rebind makes the answer available
    // under the id of the sealed message, here "m7:db".
    questions.rebindStreamingQuestionAnswers("m7");
    EXPECT_EQ(piecesOf(controller).chats().questionAnswers().value("m7:db"), "Postgres");
    questions.rebindStreamingQuestionAnswers("m9");
    EXPECT_EQ(piecesOf(controller).chats().questionAnswers().value("m9:db"), "kept") << "never overwritten";
}

TEST_F(AgentQuestions, TheBridgeAskCallPutsItsQuestionToTheStreamingChatOrRefusesAnUnreadableOne)
{
    // A body without a question ends at once with an error, so the caller is not left waiting for
    // a card that is never shown.
    const auto invalid = runTask(questions.runAskBridgeRequest(OrvaneAskBridgeRequest{"/work/p", {{"nothing", 1}}}));
    EXPECT_EQ(invalid.value("error").toString(), "invalid_question");
    EXPECT_EQ(invalid.value("cancelled").toBool(), true);

    // Selects a chat other than the streaming one, so the test can tell which of the two the
    // question goes to.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "other";
    // Here the question sits under "input"; the tool call in the next test carries it under
    // "arguments". Both have to be read.
    const QVariantMap body{{"input", QVariantMap{{"id", "db"}, {"prompt", "Which database?"},
                                                 {"options", QVariantList{QVariantMap{{"id", "pg"}, {"label", "Postgres"}}}}}}};
    const auto waiting = startTask(questions.runAskBridgeRequest(OrvaneAskBridgeRequest{"/work/p", body}));
    drainEvents();
    EXPECT_TRUE(piecesOf(controller).turns().ensureTurn("a").currentStreamText().contains("\"id\": \"db\""));
    // A cancel limited to chat "a" ends the request, which shows where it was registered; under
    // "other" it would go on waiting.
    questions.cancelPendingAskWaiters("user_aborted", "a");
    ASSERT_TRUE(waiting->has_value()) << "the request was made for the streaming chat a";
    EXPECT_EQ((*waiting)->value("error").toString(), "user_aborted");
}

TEST_F(AgentQuestions, TheAskToolCallInTheStreamShowsItsQuestionOnceUnlessItEndedOrTheTurnWasStopped)
{
    const auto fences = [this] {
        return piecesOf(controller).turns().ensureTurn("a").currentStreamText().count("```orvane-question");
    };
    CursorStreamEvent event;
    event.type = "tool_call";
    // The spaces and capitals are deliberate: the tool's name has to match after trimming and
    // without regard to case.
    event.toolName = " Orvane_Ask ";
    event.args = QVariantMap{{"arguments", QVariantMap{{"id", "db"}, {"prompt", "Which database?"},
                                                       {"options", QVariantList{QVariantMap{{"id", "pg"}, {"label", "Postgres"}}}}}}};
    struct Case {
        QString status;
        bool aborted;
        int fences;
    };
    // The cases share one message, so their order counts: the two that must show nothing come
    // first, and the one that adds the fence comes last.
    for (const Case& c : {Case{"completed", false, 0}, Case{"running", true, 0}, Case{"running", false, 1}}) {
        event.toolStatus = c.status;
        if (c.aborted)
            piecesOf(controller).turns().markUserAbortedTurn("a");
        else
            piecesOf(controller).turns().clearUserAbortedTurn("a");
        questions.maybeInjectOrvaneAskQuestion("a", event);
        EXPECT_EQ(fences(), c.fences) << c.status.toStdString();
    }
    // The bridge's call for the same question does not show it again.
    const auto waiting = ask(*AiAskBridgeHelper::promptFromJson(event.args));
    drainEvents();
    EXPECT_EQ(fences(), 1);
}

TEST_F(AgentQuestions, AFirebaseToolsRegionQuestionShowsOncePerChatAndNeverWhileTheToolRuns)
{
    const auto fences = [this](const QString& chatId) {
        return piecesOf(controller).turns().ensureTurn(chatId).currentStreamText().count("```orvane-question");
    };
    const QVariantMap question{{"id", "firebase_storage_region"},
                               {"prompt", "Where should Cloud Storage live for this app?"},
                               {"options", QVariantList{QVariantMap{{"id", "eu"}, {"label", "Europe"}}}},
                               {"allowCustom", true},
                               {"multiSelect", false}};
    CursorStreamEvent event;
    event.type = "tool_call";
    event.toolName = "orvane_firebase_services";
    event.toolStatus = "running";
    // The question is nested one level deeper here than in the event used for chat "b" below; it
    // has to be found in both places.
    event.result = QVariantMap{{"result", QVariantMap{{"orvaneQuestion", question}}}};
    questions.maybeInjectFirebaseRegionQuestion("a", event);
    // The result already holds the question, so it is the running status alone that keeps it from
    // being shown.
    EXPECT_EQ(fences("a"), 0);

    event.toolStatus = "completed";
    // Reported twice with the same text in place, and the count below stays at one.
    questions.maybeInjectFirebaseRegionQuestion("a", event);
    questions.maybeInjectFirebaseRegionQuestion("a", event);
    EXPECT_EQ(fences("a"), 1);
    // A QVariantMap goes through its keys in sorted order, which would put multiSelect and options
    // between id and prompt. Finding the two side by side shows that the fence sets its own order.
    EXPECT_TRUE(piecesOf(controller).turns().ensureTurn("a").currentStreamText().contains(
        "\"id\": \"firebase_storage_region\",\n  \"prompt\""));

    // A later leg of the same chat that reports it again does not show it again.
    piecesOf(controller).turns().ensureTurn("a").rewriteStreamingText("Next leg.");
    // The rewritten text no longer holds the fence, so a search of the text alone would show the
    // question again; that it was shown has to be remembered for the chat.
    questions.maybeInjectFirebaseRegionQuestion("a", event);
    EXPECT_EQ(fences("a"), 0);

    // The memory is kept per chat: chat "b" has not seen this question, although its id is the
    // same.
    AiActiveTurnSession& other = piecesOf(controller).turns().ensureTurn("b");
    other.appendStreamingChunk("Working.");
    event.result = QVariantMap{{"orvaneQuestion", question}};
    questions.maybeInjectFirebaseRegionQuestion("b", event);
    EXPECT_EQ(fences("b"), 1) << "another chat sees it once too";
}
