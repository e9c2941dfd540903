/*
 * Drives the recovery actions offered on a chat's messages: retrying or deleting a failed message,
 * moving it back into the composer, rating a reply and building a plan from one. The tests show a
 * small chat, run a recovery coroutine and compare the optional text it returns, where nullopt
 * means the action went through and a text is the refusal or notice. What changed is then read
 * back from the controller's pieces, the message store and the fake side. Those pieces belong to
 * the same controller as the recovery object, so a change made through one is seen by the others.
 */
#include "app/controller/ai_assistant_controller/message_actions_fixture.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/recovery/ai_failed_turn_recovery.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "support/ai/prompt_send_fakes.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace message_actions_test;

namespace {

// The recovery reference is bound by a member initializer, which runs after the base fixture is
// built, so the controller it is taken from already exists.
class FailedTurnRecovery : public MessageActionsFixture {
protected:
    AiFailedTurnRecovery& recovery = piecesOf(controller).failedTurnRecovery();
    // Store path of the messages of chat c in project p; a test appends the message uid to reach
    // one stored message.
    const QString messages = QStringLiteral("Projects/p/Chats/c/Messages");
};

MessageAttachmentModel attachment(const QString& id, const QString& name, const QString& storagePath)
{
    // The storage path doubles as the key under which a test can put the attachment's bytes in the
    // composer's byte cache.
    MessageAttachmentModel a;
    a.id = id;
    a.fileName = name;
    a.mimeType = "text/plain";
    a.storagePath = storagePath;
    return a;
}

} // namespace

TEST_F(FailedTurnRecovery, RetryGuards)
{
    // u1 is not marked as failed, so it is turned away by its status, while u2 gets past that
    // check and meets the later guards.
    show({user("u1"), reply("a1"), user("u2", Status::failed)});
    EXPECT_EQ(runTask(recovery.retryAssistantResponse("u1")), "This message cannot be retried.");
    side.canEdit = false;
    EXPECT_EQ(runTask(recovery.retryAssistantResponse("u2")), AiPromptSendGuard::viewOnly);
    side.canEdit = true;

    // Another chat's running turn does not hold this one back; its own does.
    piecesOf(controller).turns().ensureTurn("other").setStreaming(true);
    // How this retry ends is left open; the check rules out just the wait refusal.
    EXPECT_NE(runTask(recovery.retryAssistantResponse("u2")), AiFailedTurnRecovery::wait);
    // The running turn is for u9, not for the message being retried, so the hold goes by chat and
    // not by message.
    runTurnFor("u9");
    EXPECT_EQ(runTask(recovery.retryAssistantResponse("u2")), AiFailedTurnRecovery::wait);
    endTurn();

    // The turn is ended first, so the wait refusal cannot hide this one. The messages are still
    // shown, but without an open tab there is no conversation to retry in.
    AiAssistantChatList::Testing(piecesOf(controller).chatList()).openChatTabIds().clear();
    EXPECT_EQ(runTask(recovery.retryAssistantResponse("u2")), "Start a conversation to retry.");
}

TEST_F(FailedTurnRecovery, ARetryAnswersTheFailedMessageFromTheDurableCheckpoint)
{
    FakeSendAccount member;
    // With an account in place the send is not refused for want of a sign-in, so the retry gets as
    // far as opening a turn.
    piecesOf(controller).promptSend().useAccount(member);
    show({user("u1"), reply("a1"), user("u2", Status::failed)});
    AiAssistantDelivery::Testing(piecesOf(controller).delivery()).deliveryErrors().insert("u2", "timeout");

    // Started without waiting for its end, because the session has to be inspected while the retry
    // is still under way.
    const auto retried = startTask(recovery.retryAssistantResponse("u2"));
    const AiActiveTurnSession* session = piecesOf(controller).turns().findTurn("c");
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->resumeFromDurableCheckpoint()) << "the agent run picks up where the failed one stopped";
    EXPECT_EQ(session->pendingTurnUserMessageId(), "u2");
    EXPECT_FALSE(piecesOf(controller).delivery().deliveryErrors().contains("u2"));

    // Stopped before it reaches the agent.
    piecesOf(controller).turns().markUserAbortedTurn("c");
    drainEvents();
    ASSERT_TRUE(retried->has_value());
    // The outer optional says that the task has finished, the inner one is its result. A stop by
    // the user therefore comes back as nullopt and not as an error text.
    EXPECT_EQ(**retried, std::nullopt);
}

TEST_F(FailedTurnRecovery, DeletingAFailedExchangeRemovesItsErrorRepliesInOrder)
{
    const QList<MessageModel> shown{user("u1", Status::failed), reply("e1", "Error: timeout"),
                                    reply("e2", "Error: timeout"), user("u2"), reply("a2")};
    // Stored as well as shown, because the deletion has to reach both the store and the chat's
    // message list.
    for (const MessageModel& message : shown)
        put(messages + "/" + message.uid, message.toMap(MessageModel::Form::store));
    show(shown);
    AiAssistantDelivery::Testing(piecesOf(controller).delivery()).deliveryErrors().insert("u1", "timeout");

    // u2 did not fail, so it is refused; the list checked below shows that the refusal left it and
    // its reply in place.
    EXPECT_EQ(runTask(recovery.deleteFailedUserMessage("u2")), "This message cannot be removed.");
    EXPECT_EQ(runTask(recovery.deleteFailedUserMessage("u1")), std::nullopt);
    QStringList left;
    for (const MessageModel& message : piecesOf(controller).chats().messages())
        left << message.uid;
    // e1 and e2 stand between u1 and the next user message, so they go with u1, and the exchange
    // that starts at u2 stays.
    EXPECT_EQ(left, (QStringList{"u2", "a2"}));
    // The second error reply is the one looked up, which shows that the removal does not end at
    // the first reply.
    EXPECT_FALSE(exists(messages + "/e2"));
    EXPECT_TRUE(exists(messages + "/u2"));
    EXPECT_FALSE(piecesOf(controller).delivery().deliveryErrors().contains("u1"));
}

TEST_F(FailedTurnRecovery, EditingMovesTheMessageIntoTheComposerWithWhatCouldBeRestored)
{
    MessageModel failed = user("u1", Status::failed, "fix this @notes.txt");
    // Bytes are put in the cache for the first path alone. The second attachment has nothing to be
    // restored from, which makes the result restoredPartly while the text and the first file still
    // come back.
    failed.attachments = {attachment("at1", "..", "p/c/u1/notes.txt"),
                          attachment("at2", "gone.txt", "p/c/u1/gone.txt")};
    put(messages + "/u1", failed.toMap(MessageModel::Form::store));
    show({failed});
    piecesOf(controller).composerDraft().attachmentBytes().put("p/c/u1/notes.txt", "remember");

    EXPECT_EQ(runTask(recovery.editFailedUserMessage("u1")), AiFailedTurnRecovery::restoredPartly);
    EXPECT_TRUE(piecesOf(controller).chats().messages().isEmpty());
    EXPECT_EQ(piecesOf(controller).composerDraft().promptText(), "fix this @notes.txt");
    const QList<ChatPendingAttachmentModel> restored = piecesOf(controller).composerDraft().pendingAttachments();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.first().id, "at1");
    const QFileInfo file(restored.first().localPath);
    EXPECT_TRUE(file.dir().dirName().startsWith(AiFailedTurnRecovery::restoreFolderPrefix));
    // Joined to the restore folder, the name \"..\" would point at its parent, so a fixed file
    // name takes its place.
    EXPECT_EQ(file.fileName(), "attachment") << "a name of dots never names a folder";
    QFile read(file.filePath());
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "remember");
    // Closed before the folder is removed, since some platforms refuse to delete an open file. The
    // restored copy outlives the edit, so the test clears it away.
    read.close();
    QDir(file.absolutePath()).removeRecursively();
}

TEST_F(FailedTurnRecovery, FeedbackIsStoredOnce)
{
    // One character over the summary's limit: 501 go in, and the stored summary is the first 500
    // followed by an ellipsis.
    const QString longReply = QString(501, QLatin1Char('x'));
    show({user("u1"), reply("a1", longReply)});
    EXPECT_EQ(runTask(recovery.submitResponseFeedback("a1", "  nice  ", AiResponseFeedbackRating::like)),
              std::nullopt);
    const QVariantMap stored = side.stored.value("a1");
    EXPECT_EQ(stored.value("type").toString(), "prompt_response");
    EXPECT_EQ(stored.value("userUid").toString(), "user-1");
    // The comment is stored without its surrounding blanks, so \"  nice  \" becomes \"nice\".
    EXPECT_EQ(stored.value("feedback").toMap(), (QVariantMap{{"rating", "like"}, {"comment", "nice"}}));
    // The caller passes the reply's id alone; the user message it answers is found from the chat.
    EXPECT_EQ(stored.value("userMessageId").toString(), "u1");
    EXPECT_EQ(stored.value("responseSummary").toString(), QString(500, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_FALSE(state.shouldShowResponseFeedback("a1"));
    EXPECT_EQ(runTask(recovery.submitResponseFeedback("a1", "", AiResponseFeedbackRating::dislike)),
              AiFailedTurnRecovery::feedbackAlreadySent);

    // After a restart the store still knows it: the look-up locks the reply.
    ControllerAiAssistant restarted;
    // The new controller shares the fake side and nothing else that knows of the rating, so the
    // lock can come from the stored feedback alone.
    piecesOf(restarted).messageState().useSide(side);
    restarted.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
    runTask(piecesOf(restarted).messageState().prefetchResponseFeedbackStatus("a1"));
    EXPECT_TRUE(piecesOf(restarted).messageState().isResponseFeedbackLocked("a1"));

    // A failed write is not locked, so it can be sent again.
    side.failSubmit = true;
    show({user("u1"), reply("a2")});
    EXPECT_EQ(runTask(recovery.submitResponseFeedback("a2", "", AiResponseFeedbackRating::like)),
              AiFailedTurnRecovery::feedbackFailed);
    EXPECT_FALSE(state.isResponseFeedbackLocked("a2"));
}

TEST_F(FailedTurnRecovery, BuildingAPlanInParallelSwitchesToMultitask)
{
    show({user("u1"), reply("a1")});
    EXPECT_EQ(runTask(recovery.buildPlanFromMessage("a1", true)), "No reviewable plan on this message.");
    // The body is kept under the chat and the bind ties it to a1. Before these two calls the same
    // request was refused for want of a plan.
    piecesOf(controller).turnFinish().setLastPlanBody("c", "- [ ] one");
    piecesOf(controller).turnFinish().bindLastPlanMessageId("a1", "c");
    side.canEdit = true;
    // The send itself is refused here (no signed-in account), after the switch.
    runTask(recovery.buildPlanFromMessage("a1", true));
    EXPECT_EQ(piecesOf(controller).composer().agentMode(), AiAgentMode::multitask);
}
