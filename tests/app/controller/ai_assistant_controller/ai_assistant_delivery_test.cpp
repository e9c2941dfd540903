/*
 * Follows the delivery status of a user's message through memory, the cloud document and a
 * reopened chat. A status change goes to the loaded message first and then to its document, while
 * listeners are told later through the event loop. A failed turn remembers an error text that it
 * takes from the caller, the session or the reply, and reconciliation later weighs that text
 * against the messages that follow. The tests also cover the resume probe, display parsing ahead
 * of need, question answers and the local transcript cache. The calls that return tasks have to be
 * run to their end before the cloud is read.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "support/fake_agent_service.h"
#include "services/ai/display/ai_chat_display_helpers.h"
#include "support/ai/manual_display_parse_runner.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/assistant_pieces.h"

#include <QSignalSpy>

#include <atomic>

namespace {

using namespace crud_test;
using Status = MessageAssistantDeliveryStatus;

// Must agree with the project and chat ids in chatMsg and SetUp, or the tests would read documents
// the code does not write.
const QString messagesPath = "Projects/p/Chats/c/Messages";

// All messages get the same time, so which reply belongs to which question rests on their order in
// the list.
MessageModel chatMsg(const QString& id, MessageRole role, const QString& content, Status status = Status::none)
{
    MessageModel m;
    m.uid = id;
    m.projectId = "p";
    m.chatId = "c";
    m.role = role;
    m.content = content;
    m.assistantDeliveryStatus = status;
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return m;
}

class AssistantDelivery : public CrudFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first. Project and chat are then selected, as together with the
        // message id they make up the document's path.
        CrudFixture::SetUp();
        controller.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "c";
    }

    // A missing status field reads as an empty string, which differs from every status name
    // expected here.
    QString storedStatus(const QString& id)
    {
        return read(messagesPath + "/" + id).value("assistantDeliveryStatus").toString();
    }

    ControllerAiAssistant controller;
    // Both references are taken from the controller and must stay declared after it.
    AiAssistantChats& chats = piecesOf(controller).chats();
    AiAssistantDelivery& delivery = piecesOf(controller).delivery();
};

} // namespace

TEST_F(AssistantDelivery, StatusSetterSkipsEqualValuesAndReachesTheCloudWithoutTheMessage)
{
    // The cloud says "pending" while the loaded message says none, so a skipped write can be told
    // from one that happened. The document u2 exists only in the cloud.
    put(messagesPath + "/u1", {{"assistantDeliveryStatus", "pending"}});
    put(messagesPath + "/u2", {{"content", "not loaded"}});
    chats.setMessages({chatMsg("u1", MessageRole::user, "q")});
    QSignalSpy changed(&controller, &ControllerAiAssistant::changed);

    // Equal in memory: nothing is written, even though the cloud differs.
    runTask(delivery.setUserMessageAssistantDeliveryStatus(Status::none, "u1"));
    EXPECT_EQ(storedStatus("u1"), "pending");

    // Two real changes follow each other. Both are written and the last one stays, but listeners
    // hear of them once, after the events are drained.
    runTask(delivery.setUserMessageAssistantDeliveryStatus(Status::failed, "u1"));
    runTask(delivery.setUserMessageAssistantDeliveryStatus(Status::pending, "u1"));
    EXPECT_EQ(chats.messages().first().assistantDeliveryStatus, Status::pending);
    EXPECT_EQ(storedStatus("u1"), "pending");
    drainEvents();
    EXPECT_EQ(changed.size(), 1) << "notifications coalesce";

    // With no loaded message there is no equal value to skip, so the status goes straight to the
    // document.
    runTask(delivery.setUserMessageAssistantDeliveryStatus(Status::failed, "u2"));
    EXPECT_EQ(storedStatus("u2"), "failed");

    // A failed write is logged, never thrown; memory keeps the new status.
    chats.setMessages(chats.messages() + QList<MessageModel>{chatMsg("gone", MessageRole::user, "q")});
    // This message has no document in the cloud, so updating it fails.
    EXPECT_NO_THROW(runTask(delivery.setUserMessageAssistantDeliveryStatus(Status::failed, "gone")));
    EXPECT_EQ(chats.messages().last().assistantDeliveryStatus, Status::failed);
    EXPECT_FALSE(linesStartingWith("AiAssistantChat._setUserMessageAssistantDeliveryStatus: ").isEmpty());
}

TEST_F(AssistantDelivery, StoredErrorsAreSanitised)
{
    // An empty set of details gives the general support text, which is also what the sanitised
    // rows must turn into.
    const QString support = AiCursorDeliveryHelper::userMessageFor({});
    // The support phrase matches in any letter case. The number matches only when it stands alone:
    // one more digit behind it or a letter in front leaves the text as it is.
    const std::pair<QString, QString> rows[] = {
        {"Please Contact Orvane Support now", support},
        {"Failed with code 45651.", support},
        {"code 456512 is longer", "code 456512 is longer"},
        {"x45651", "x45651"},
        {"Network timed out", "Network timed out"},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(AiAssistantDelivery::Testing::sanitizeStoredDeliveryError(text), expected) << text.toStdString();
}

TEST_F(AssistantDelivery, FailedTurnTakesItsErrorFromTheReply)
{
    // The reply's text as the composer shows it: without "Error:", cut at 160 characters.
    const QString longError = "Error: " + QString(200, 'x');
    // Each question is followed by its own reply, except u5, which is last and has none.
    chats.setMessages({chatMsg("u1", MessageRole::user, "q"), chatMsg("a1", MessageRole::assistant, "Error:   quota\n exceeded"),
                       chatMsg("u2", MessageRole::user, "again"), chatMsg("a2", MessageRole::assistant, "Error:"),
                       chatMsg("u4", MessageRole::user, "long"), chatMsg("a4", MessageRole::assistant, longError),
                       chatMsg("u5", MessageRole::user, "unanswered")});
    // An empty error text counts as none given, so the reply after u1 is used instead.
    runTask(delivery.markPendingUserTurnFailed(QString(), QString("u1")));
    // The prefix goes, and each run of spaces and line breaks becomes one space.
    EXPECT_EQ(delivery.deliveryErrors().value("u1"), "quota exceeded");
    runTask(delivery.markPendingUserTurnFailed(QString(), QString("u4")));
    // The 200 characters left after the prefix are cut to 160, and the ellipsis is added on top of
    // those.
    EXPECT_EQ(delivery.deliveryErrors().value("u4"), QString(160, 'x') + "…");
    EXPECT_EQ(chats.messages().first().assistantDeliveryStatus, Status::failed);

    // A reply of "Error:" alone keeps its text.
    runTask(delivery.markPendingUserTurnFailed(std::nullopt, QString("u2")));
    EXPECT_EQ(delivery.deliveryErrors().value("u2"), "Error:");
    EXPECT_EQ(chats.messages().at(2).assistantDeliveryStatus, Status::failed);

    // No error text anywhere: nothing remembered, feedback untouched, status failed.
    runTask(delivery.markPendingUserTurnFailed(std::nullopt, QString("u5")));
    EXPECT_FALSE(delivery.deliveryErrors().contains("u5"));
    EXPECT_EQ(chats.messages().last().assistantDeliveryStatus, Status::failed);

    // The bound turn's own error wins, and valid replies lose their feedback control.
    chats.setMessages({chatMsg("u3", MessageRole::user, "q"), chatMsg("a3", MessageRole::assistant, "Done.")});
    AiActiveTurnSession& turn = piecesOf(controller).turns().ensureTurn("c");
    // The calls below give no message id, so the session has to say that u3 is the message being
    // answered.
    turn.answerUserMessage("u3");
    turn.fail("Agent crashed");
    // With neither an error nor an id given, both come from the session. The reply "Done." holds
    // no error, so it is not used as one.
    runTask(delivery.markPendingUserTurnFailed(std::nullopt));
    EXPECT_EQ(delivery.deliveryErrors().value("u3"), "Agent crashed");
    EXPECT_TRUE(delivery.feedbackSuppressedMessageIds().contains("a3"));

    // Completion finds u3 through the same session, forgets its error and sets the status back to
    // none.
    runTask(delivery.markPendingUserTurnComplete());
    EXPECT_FALSE(delivery.deliveryErrors().contains("u3"));
    EXPECT_EQ(chats.messages().first().assistantDeliveryStatus, Status::none);
}

TEST_F(AssistantDelivery, ResumeEligibilityFollowsTheProbe)
{
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    // The checkpoint ties chat c to "run-1", and the probe below must ask about exactly that run.
    AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore), 3, std::nullopt, "c", "p", "run-1");
    AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
    FakeAgentService service;
    // Atomic, so the handler can read it from another thread while the test changes it.
    std::atomic<bool> finished{false};
    service.on("ProbeRun", [&finished](const QVariantMap& request) {
        EXPECT_EQ(request.value("runId").toString(), "run-1");
        return QVariantMap{{"status", finished ? "done" : "running"}};
    });
    runTask(delivery.refreshDurableResumeEligibility("c"));
    EXPECT_TRUE(delivery.durableResumeEligible().value("c"));

    finished = true;
    runTask(delivery.refreshDurableResumeEligibility("c"));
    // The default given here is true, so a missing entry would fail the check: the refresh has to
    // store an explicit false.
    EXPECT_FALSE(delivery.durableResumeEligible().value("c", true));
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), "c")) << "a finished run's checkpoint is cleared";

    // Set to true by hand, so the false below can only come from the refresh finding no
    // checkpoint.
    delivery.setDurableResumeEligible("c", true);
    runTask(delivery.refreshDurableResumeEligibility("c"));
    EXPECT_FALSE(delivery.durableResumeEligible().value("c", true)) << "no checkpoint";
}

// A turn of a chat in the background fails: its own chat's resume is probed
// again, and what the shown chat's resume button says stays as it was.
TEST_F(AssistantDelivery, AFailedTurnReprobesTheResumeOfItsOwnChat)
{
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore), 4, std::nullopt, "d", "p", "run-d");
    AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
    FakeAgentService service;
    // Only the run of chat d is still running, so probing any other run would give a different
    // answer.
    service.on("ProbeRun", [](const QVariantMap& request) {
        return QVariantMap{{"status", request.value("runId").toString() == "run-d" ? "running" : "done"}};
    });
    // Chat c is selected and has no checkpoint, so a probe of it by mistake would turn this to
    // false.
    delivery.setDurableResumeEligible("c", true);
    piecesOf(controller).turns().ensureTurn("d").answerUserMessage("u9");

    // Binding the work to d makes the failure act on d's session although c is the selected chat.
    runTask(piecesOf(controller).turns().runWithTurn(
        "d", [this](AiTurnContext) { return delivery.markPendingUserTurnFailed(QStringLiteral("Agent crashed")); }));
    // The probe goes on after the failure task has returned, so events are processed until d turns
    // true or five seconds pass.
    processEventsWhile([this] { return !delivery.durableResumeEligible().value("d"); }, 5000);
    EXPECT_TRUE(delivery.durableResumeEligible().value("d")) << "the failing chat's run still runs";
    EXPECT_TRUE(delivery.durableResumeEligible().value("c")) << "the shown chat is not the failing one";
    AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore), "d", AiCursorCheckpointClearReason::terminalFinished);
}

TEST_F(AssistantDelivery, ReconciliationTable)
{
    struct Row {
        const char* name;
        QList<MessageModel> messages;
        QString rememberedErrorFor;
        bool turnBusy;
        Status expected; // of the first message
    };
    // A normal reply clears a pending or failed status unless an error is remembered for that
    // message, and an error reply sets failed. A last message without any reply is failed too,
    // unless its own turn is still busy. A question followed by another question is not last, so
    // it keeps its status.
    const Row rows[] = {
        {"pending with a reply", {chatMsg("u", MessageRole::user, "q", Status::pending), chatMsg("a", MessageRole::assistant, "ok")},
         "", false, Status::none},
        {"failed with a reply", {chatMsg("u", MessageRole::user, "q", Status::failed), chatMsg("a", MessageRole::assistant, "ok")},
         "", false, Status::none},
        {"failed with a remembered error",
         {chatMsg("u", MessageRole::user, "q", Status::failed), chatMsg("a", MessageRole::assistant, "ok")}, "u", false,
         Status::failed},
        {"error reply", {chatMsg("u", MessageRole::user, "q"), chatMsg("a", MessageRole::assistant, "Error: boom")}, "", false,
         Status::failed},
        {"orphan last message", {chatMsg("u", MessageRole::user, "q")}, "", false, Status::failed},
        {"own busy turn", {chatMsg("u", MessageRole::user, "q", Status::pending)}, "", true, Status::pending},
        {"user then user", {chatMsg("u", MessageRole::user, "q"), chatMsg("u2", MessageRole::user, "q2")}, "", false,
         Status::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets its own controller, so remembered errors and sessions do not carry over
        // from the row before.
        ControllerAiAssistant fresh;
        fresh.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        AiAssistantChats::Testing(piecesOf(fresh).chats()).selectedChatId() = "c";
        piecesOf(fresh).chats().setMessages(row.messages);
        if (!row.rememberedErrorFor.isEmpty())
            AiAssistantDelivery::Testing(piecesOf(fresh).delivery()).deliveryErrors().insert(row.rememberedErrorFor, "kept");
        if (row.turnBusy) {
            AiActiveTurnSession& turn = piecesOf(fresh).turns().ensureTurn("c");
            // Both steps are needed: the session must be busy, and it must be busy with this very
            // message.
            turn.setStreaming(true);
            turn.answerUserMessage("u");
        }
        piecesOf(fresh).delivery().reconcileAssistantDeliveryStatuses();
        drainEvents();
        EXPECT_EQ(piecesOf(fresh).chats().messages().first().assistantDeliveryStatus, row.expected);
    }
}

// A stopped answer's user message keeps its "Stopped." line: the reason is
// stored with the failed status and read back when the chat is opened again.
TEST_F(AssistantDelivery, AStoppedAnswersLineIsStoredWithItsStatusAndShownAgainAfterAReopen)
{
    const MessageModel question = chatMsg("u1", MessageRole::user, "Make the header dark");
    // The partial reply has no error prefix, so reconciliation would take it for a normal answer
    // and clear the failed status if the reason were not remembered.
    const MessageModel partial = chatMsg("a1", MessageRole::assistant, "The header now uses the dark");
    // The document has to exist first, since a status cannot be written to a missing one.
    put(messagesPath + "/u1", question.toMap(MessageModel::Form::store));
    chats.setMessages({question, partial});
    runTask(delivery.markPendingUserTurnFailed(QStringLiteral("Stopped."), QString("u1")));
    EXPECT_EQ(read(messagesPath + "/u1").value("assistantDeliveryError").toString(), "Stopped.");

    // Builds the chat again in a new controller that remembers no errors. The user message is read
    // back from its document, so the stop reason can only arrive that way, and reconciliation then
    // picks it up.
    const auto reopened = [&] {
        auto fresh = std::make_unique<ControllerAiAssistant>();
        fresh->setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        AiAssistantChats::Testing(piecesOf(*fresh).chats()).selectedChatId() = "c";
        piecesOf(*fresh).chats().setMessages(
            {MessageModel::fromMap(read(messagesPath + "/u1"), MessageModel::Form::store), partial});
        piecesOf(*fresh).delivery().reconcileAssistantDeliveryStatuses();
        drainEvents();
        return fresh;
    };
    {
        const std::unique_ptr<ControllerAiAssistant> fresh = reopened();
        EXPECT_EQ(piecesOf(*fresh).chats().messages().first().assistantDeliveryStatus, Status::failed)
            << "a reply follows, but the stop is remembered";
        EXPECT_EQ(piecesOf(*fresh).delivery().deliveryErrors().value("u1"), "Stopped.");
    }

    // Answered later: the stored reason goes with the failed status.
    piecesOf(controller).turns().ensureTurn("c").answerUserMessage("u1");
    // Completing the turn clears both stored fields, so the next reopening finds an ordinary reply
    // and no reason to fail.
    runTask(delivery.markPendingUserTurnComplete());
    EXPECT_TRUE(read(messagesPath + "/u1").value("assistantDeliveryError").isNull());
    const std::unique_ptr<ControllerAiAssistant> fresh = reopened();
    EXPECT_EQ(piecesOf(*fresh).chats().messages().first().assistantDeliveryStatus, Status::none);
}

TEST_F(AssistantDelivery, PrefetchesTheTwoNewestReplies)
{
    piecesOf(controller).chats().messageDisplays().clear();
    // Parses wait here until the test finishes them, which lets it see what was requested. The
    // runner is declared before the scope that uses it, so it is destroyed after it.
    ManualDisplayParseRunner parses;
    ScopedDisplayParseRunner scope(piecesOf(controller).chats().messageDisplays(), parses);
    chats.setMessages({chatMsg("a1", MessageRole::assistant, "first"), chatMsg("u1", MessageRole::user, "q"),
                       chatMsg("a2", MessageRole::assistant, "second"), chatMsg("a3", MessageRole::assistant, "  "),
                       chatMsg("a4", MessageRole::assistant, "fourth")});
    // The search goes from the newest message back and stops after two replies with text. The
    // blank a3 is passed over without being counted, so a4 and a2 are chosen and a1 is left.
    delivery.prefetchRecentAssistantDisplayParses();
    EXPECT_FALSE(piecesOf(controller).chats().messageDisplays().hasPendingResolve("a1"));
    EXPECT_TRUE(piecesOf(controller).chats().messageDisplays().hasPendingResolve("a2"));
    EXPECT_FALSE(piecesOf(controller).chats().messageDisplays().hasPendingResolve("a3"));
    EXPECT_TRUE(piecesOf(controller).chats().messageDisplays().hasPendingResolve("a4"));
    EXPECT_EQ(parses.contents(), (QStringList{"fourth", "second"}));
    // The waiting parses are finished while the manual runner is still in place.
    while (parses.pending() > 0)
        parses.finish();
    piecesOf(controller).chats().messageDisplays().clear();
}

TEST_F(AssistantDelivery, QuestionAnswersMergeWithoutOverwriting)
{
    // This answer is already held, so the newer value merged under the same key is ignored.
    AiAssistantChats::Testing(chats).questionAnswers().insert("m0:q0", "held");
    // A key is a message id, a colon and a question id. "plain" has no colon and is kept only
    // under its full key, ":lead" has no message id and gets no entry by question, and an empty
    // answer is not stored.
    chats.mergeQuestionAnswers({{"m1:q", "first"}, {"m0:q0", "newer"}, {"plain", "kept"}, {":lead", "x"}, {"m3:e", ""}});
    chats.mergeQuestionAnswers({{"m2:q", "second"}});
    EXPECT_EQ(chats.questionAnswers().value("m0:q0"), "held");
    EXPECT_EQ(chats.questionAnswers().value("m2:q"), "second");
    // Both m1 and m2 answer a question "q". The lookup by question alone keeps the one that was
    // merged first.
    EXPECT_EQ(chats.questionAnswersById().value("q"), "first");
    EXPECT_TRUE(chats.questionAnswers().contains("plain"));
    EXPECT_FALSE(chats.questionAnswersById().contains("plain"));
    EXPECT_FALSE(chats.questionAnswersById().contains("lead"));
    EXPECT_FALSE(chats.questionAnswers().contains("m3:e"));

    // Only the answers of the given messages travel with their transcript.
    const auto answers = chats.questionAnswersForMessages({chatMsg("m1", MessageRole::assistant, "x")});
    // Only the key that begins with m1 is returned; the answers of m0 and m2 stay behind.
    EXPECT_EQ(answers, (QHash<QString, QString>{{"m1:q", "first"}}));
}

TEST_F(AssistantDelivery, PersistingAnotherChatsListStoresNothing)
{
    // Emptied first, so a snapshot found below must come from this test.
    piecesOf(controller).chats().messageSnapshots().clear();
    MessageModel foreign = chatMsg("x", MessageRole::user, "other chat");
    foreign.chatId = "other";
    // One message of another chat rejects the whole list: the valid message beside it is not
    // stored either.
    chats.persistLocalTranscript("c", false, {chatMsg("u", MessageRole::user, "q"), foreign});
    EXPECT_FALSE(piecesOf(controller).chats().messageSnapshots().contains("c"));
    chats.persistLocalTranscript("c", false, {chatMsg("u", MessageRole::user, "q")});
    EXPECT_TRUE(piecesOf(controller).chats().messageSnapshots().contains("c"));
    // A shorter list does not replace what the cache holds.
    chats.persistLocalTranscript("c", false, {chatMsg("u", MessageRole::user, "")});
    // Both lists hold one message, so "shorter" is about the text: the empty one does not replace
    // "q".
    EXPECT_EQ(piecesOf(controller).chats().messageSnapshots().view("c")->first().content, "q");
}
