/*
 * Drives the end of an agent turn through finishAgentStream and checks what it leaves behind: the
 * reply in the transcript and the store, the delivery status of the user message, the billing
 * flush and the request for the next queued prompt. A test puts a user message in place, opens a
 * turn on its chat and then finishes it, with a turn context for that chat handed to the finish.
 * The results are read from the controller's pieces and from the fixture's recording fakes. Rows
 * of a table test share one controller and one set of fakes, so each row takes a fresh message id
 * and resets the recorders it compares row by row. Where store writes are made to fail or wait,
 * that is switched on after the user message is placed and lifted again before the test ends.
 */
#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "support/fake_clock.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

namespace {

using Status = MessageAssistantDeliveryStatus;

// replyAfter and shownStatus read the visible transcript, so they say nothing about a chat in the
// background; the test for such a chat looks at its snapshot instead.
class AssistantTurnFinish : public TurnFinishFixture {
protected:
    // The user message `id` waits for its reply in the chat.
    void sendUserMessage(const QString& id, const QString& chatId = chat)
    {
        MessageModel user = message(id, MessageRole::user, "make it so", chatId);
        // Pending is neither of the results the tests expect (none or failed), so a finish that
        // leaves the status alone cannot pass.
        user.assistantDeliveryStatus = Status::pending;
        put(QStringLiteral("Projects/p/Chats/%1/Messages/%2").arg(chatId, id), user.toMap(MessageModel::Form::store));
        // A message for a chat that is not selected goes to the store alone; adding it to the
        // transcript would show it in the wrong chat.
        if (chatId == piecesOf(controller).chats().selectedChatId()) {
            // As the send does: the visible transcript and its snapshot.
            piecesOf(controller).chats().setMessages(piecesOf(controller).chats().messages() + QList<MessageModel>{user});
            // Taken after setMessages, so that the snapshot includes the new message.
            piecesOf(controller).chats().storeMessageSnapshotForSelectedChat();
        }
    }
    // A failure can come in two ways: through succeeded, or through a response that starts with
    // "Error:" while succeeded keeps its default of true.
    void finishTurn(const QString& chatId, const QString& response, bool succeeded = true)
    {
        bound(chatId, [&](AiTurnContext context) {
            return finish.finishAgentStream(context, "p", response, succeeded);
        });
    }
    // The reply that follows the user message in the visible transcript.
    std::optional<MessageModel> replyAfter(const QString& userMessageId)
    {
        // The flag is raised after the role check, so an assistant message counts only when it
        // stands behind the user message. With u1, r1, u2 in the transcript, replyAfter("u2") is
        // empty although r1 exists.
        bool seen = false;
        for (const MessageModel& m : piecesOf(controller).chats().messages()) {
            if (seen && m.role == MessageRole::assistant)
                return m;
            seen = seen || m.uid == userMessageId;
        }
        return std::nullopt;
    }
    // An id that is not in the transcript gives no value, which differs from every status, so a
    // lost message cannot pass for one with status none.
    std::optional<Status> shownStatus(const QString& id)
    {
        for (const MessageModel& m : piecesOf(controller).chats().messages())
            if (m.uid == id)
                return m.assistantDeliveryStatus;
        return std::nullopt;
    }
    bool turnIdle(const QString& chatId)
    {
        // A chat without a session counts as idle too, so the tests do not depend on whether a
        // finished session is kept or dropped.
        const AiActiveTurnSession* session = piecesOf(controller).turns().findTurn(chatId);
        return !session || !session->isBusy();
    }
};

} // namespace

TEST_F(AssistantTurnFinish, EndsInOneOfThreeOutcomesAndAlwaysLeavesTheChatIdle)
{
    struct Case {
        const char* name;
        QString response;
        bool succeeded;
        bool reply;
        bool feedbackOffered;
        Status status;
        bool drainBlocked;
        bool nextPrompt;
    };
    // The failed row passes succeeded as true, so its outcome rests on the response text alone.
    // The middle row is the mixed case: the reply is kept and the user message counts as answered,
    // yet feedback is not offered and the prompt queue is blocked.
    const QList<Case> cases{
        {"answered", "All done.", true, true, true, Status::none, false, true},
        {"answered with an error", "Partly done.", false, true, false, Status::none, true, false},
        {"failed", "Error: the model is unavailable", true, false, true, Status::failed, true, false},
    };
    bool billedBeforeNextPrompt = false;
    // Looks at the flush list at the moment the next prompt is asked for. The list is emptied in
    // each row, so a hit means that this turn's own flush has already happened.
    queue.onAsk = [&](const QString& chatId) { billedBeforeNextPrompt = billing.flushed.contains(chatId); };
    int index = 0;
    for (const Case& c : cases) {
        // The ids run u1, u2, u3. A new id per row keeps replyAfter from finding the reply of an
        // earlier row.
        const QString user = QStringLiteral("u%1").arg(++index);
        sendUserMessage(user);
        AiActiveTurnSession::Testing(startTurn(chat, user)).display().streamDisplayCache = ParsedAiChatDisplay{};
        // Cleared after the setup, so that the exact comparisons below count just what the finish
        // causes.
        queue.asked.clear();
        billing.flushed.clear();

        finishTurn(chat, c.response, c.succeeded);
        drainEvents();
        const std::optional<MessageModel> reply = replyAfter(user);
        ASSERT_EQ(reply.has_value(), c.reply) << c.name;
        if (reply) {
            EXPECT_EQ(reply->content, c.response) << c.name;
            EXPECT_TRUE(exists(messagesPath + "/" + reply->uid)) << c.name;
            EXPECT_EQ(!piecesOf(controller).delivery().feedbackSuppressedMessageIds().contains(reply->uid), c.feedbackOffered)
                << c.name;
        } else {
            EXPECT_FALSE(piecesOf(controller).delivery().deliveryErrors().value(user).isEmpty()) << c.name;
        }
        EXPECT_EQ(shownStatus(user), c.status) << c.name;
        // The stored document must hold the word "none" after an answer; a missing field would
        // read as an empty string and fail here.
        EXPECT_EQ(read(messagesPath + "/" + user).value("assistantDeliveryStatus").toString(),
                  c.status == Status::failed ? "failed" : "none")
            << c.name;
        EXPECT_EQ(piecesOf(controller).turns().isPromptQueueDrainBlocked(chat), c.drainBlocked) << c.name;
        EXPECT_EQ(queue.asked, c.nextPrompt ? QStringList{chat} : QStringList{}) << c.name;
        EXPECT_EQ(billing.flushed, QStringList{chat}) << c.name << ": the active leg is flushed once";
        EXPECT_TRUE(turnIdle(chat)) << c.name;
    }
    EXPECT_TRUE(billedBeforeNextPrompt) << "the billing flush comes before the next queued prompt";
    // This recorder is not cleared between the rows, so it holds one entry for each of the three
    // turns.
    EXPECT_EQ(contextAfter.prepared, (QStringList{chat, chat, chat})) << "the context is reconfigured every time";
    EXPECT_GE(finish.contextRevision(), 3);
}

// In both halves the finish must step back: it adds no reply for the stopped turn, and neither
// session is reset, because other code is responsible for that.
TEST_F(AssistantTurnFinish, AStoppedTurnOrADeletedChatIsLeftToItsOwner)
{
    sendUserMessage("u1");
    startTurn(chat);
    // The mark has to be set before the finish runs, since it is what tells the finish that the
    // stop path has taken over.
    piecesOf(controller).turns().markUserAbortedTurn(chat);
    finishTurn(chat, "All done.");
    EXPECT_FALSE(replyAfter("u1"));
    EXPECT_FALSE(turnIdle(chat)) << "the stop path resets its own turn";
    EXPECT_TRUE(billing.flushed.isEmpty());

    startTurn("gone");
    finishTurn("gone", "All done.");
    EXPECT_FALSE(turnIdle("gone"));
    // The recorder is not cleared in this test, so the check covers the stopped turn as well as
    // the deleted chat.
    EXPECT_TRUE(queue.asked.isEmpty());
}

TEST_F(AssistantTurnFinish, AChatThatIsNotShownGetsASnapshotAndAResyncFlag)
{
    sendUserMessage("d1", other);
    AiActiveTurnSession& session = startTurn(other, "d1");
    // The transcript of a chat in the background is not loaded, so the finish builds the snapshot
    // from these captured messages: one captured message plus the reply gives the size of 2
    // checked below.
    session.captureContextMessages({message("d1", MessageRole::user, "make it so", other)});
    // Held as a separate list from before the finish, to compare the shown transcript with
    // afterwards.
    const QList<MessageModel> shown = piecesOf(controller).chats().messages();

    finishTurn(other, "Done in the background.");
    const std::optional<QList<MessageModel>> snapshot = piecesOf(controller).chats().messageSnapshots().peek(other);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 2) << "the captured conversation, then the reply";
    EXPECT_EQ(snapshot->last().content, "Done in the background.");
    EXPECT_EQ(piecesOf(controller).chats().messages(), shown) << "the shown chat's transcript is not touched";
    EXPECT_TRUE(finish.transcriptResyncPending());
    EXPECT_EQ(queue.asked, QStringList{other});
}

TEST_F(AssistantTurnFinish, AFailedSaveCountsAsAnsweredOnlyWhenAReplyAlreadyFollows)
{
    struct Case {
        const char* name;
        bool earlierReply;
        Status status;
        bool nextPrompt;
    };
    // In the second row the transcript already holds u1r, but it stands before u2 and therefore
    // does not count as an answer to u2.
    const QList<Case> cases{{"a reply follows", true, Status::none, true}, {"no reply", false, Status::failed, false}};
    int index = 0;
    for (const Case& c : cases) {
        const QString user = QStringLiteral("u%1").arg(++index);
        sendUserMessage(user);
        // Added after sendUserMessage, so that the earlier reply stands behind the user message it
        // answers.
        if (c.earlierReply)
            piecesOf(controller).chats().setMessages(piecesOf(controller).chats().messages()
                                           + QList<MessageModel>{message(user + "r", MessageRole::assistant, "Yes.")});
        startTurn(chat, user);
        queue.asked.clear();
        // Switched on last and off right after the finish, so that the failure hits the finish and
        // not the setup of this row or the next.
        latency->failWrites = true;
        finishTurn(chat, "All done.");
        latency->failWrites = false;
        drainEvents();
        EXPECT_EQ(shownStatus(user), c.status) << c.name;
        EXPECT_EQ(queue.asked, c.nextPrompt ? QStringList{chat} : QStringList{}) << c.name;
        EXPECT_TRUE(turnIdle(chat)) << c.name;
    }
    // The user sees this fixed text, while the failure itself goes to the log line checked next.
    EXPECT_EQ(piecesOf(controller).delivery().deliveryErrors().value("u2"), AiAssistantTurnFinish::finishFailedText);
    EXPECT_FALSE(linesStartingWith("ControllerAiAssistant._finishAgentStream: ").isEmpty());
}

TEST_F(AssistantTurnFinish, AReplySaveThatNeverAnswersEndsAfterTwentySecondsAndKeepsTheReplyHere)
{
    FakeClock clock;
    // The fake clock must be in place before the finish starts its wait, or the twenty seconds
    // would run in real time.
    FakeClockScope scope{clock};
    sendUserMessage("u1");
    startTurn(chat);
    latency->holdWrites();
    // Started without waiting for it: the finish cannot end while the writes are held, and the
    // clock has to be moved in the meantime. The flag behind done turns true when the task ends.
    const auto done = startTask(piecesOf(controller).turns().runWithTurn(chat, [&](AiTurnContext context) {
        return finish.finishAgentStream(context, "p", "All done.", true);
    }));
    drainEvents();
    EXPECT_FALSE(*done) << "the save is still waiting";
    EXPECT_FALSE(turnIdle(chat));

    clock.advance(std::chrono::seconds(20));
    drainEvents();
    ASSERT_TRUE(*done);
    EXPECT_TRUE(turnIdle(chat));
    ASSERT_TRUE(replyAfter("u1")) << "the reply stays in the transcript";
    EXPECT_EQ(replyAfter("u1")->content, "All done.");
    ASSERT_TRUE(piecesOf(controller).chats().messageSnapshots().peek(chat));
    EXPECT_EQ(piecesOf(controller).chats().messageSnapshots().peek(chat)->last().content, "All done.");
    // The reply is visible but its save was not confirmed, so the user message is marked failed
    // and the queue stays blocked although there is an answer to read.
    EXPECT_EQ(shownStatus("u1"), Status::failed);
    EXPECT_EQ(piecesOf(controller).delivery().deliveryErrors().value("u1"), AiAssistantTurnFinish::persistTimeoutText);
    EXPECT_TRUE(piecesOf(controller).turns().isPromptQueueDrainBlocked(chat));
    EXPECT_TRUE(queue.asked.isEmpty());
    // Lets the held save end while the fixture and the fake clock still exist.
    latency->releaseWrites();
    drainEvents();
}

TEST_F(AssistantTurnFinish, WritesTheTurnsFilesAndDefersTheShareExceptForWorktreeAndAskTurns)
{
    struct Case {
        const char* name;
        AiAgentMode mode;
        QString worktree;
        bool autoSave;
        bool written;
        int marks;
        int flushes;
    };
    // Writing and sharing are decided separately. With auto-save off the file is written and
    // marked but not flushed, a worktree turn is marked and flushed without touching the project's
    // file, and an ask turn does none of it.
    const QList<Case> cases{
        {"agent turn", AiAgentMode::agent, {}, true, true, 1, 1},
        {"auto-save off", AiAgentMode::agent, {}, false, true, 1, 0},
        {"worktree turn", AiAgentMode::agent, "/work/trees/c", true, false, 1, 1},
        {"ask turn", AiAgentMode::ask, {}, true, false, 0, 0},
    };
    finishWorkspace.writeRoot = project.path();
    int index = 0;
    for (const Case& c : cases) {
        const QString user = QStringLiteral("u%1").arg(++index);
        const QString text = QStringLiteral("// %1").arg(c.name);
        // The disk goes back to "old" while the open file gets the row's own text, such as "//
        // agent turn", so reading the disk afterwards shows whether the finish wrote.
        writeDisk("lib/main.dart", "old");
        files.updateFileContentLocal("lib/main.dart", text, false, false);
        sendUserMessage(user);
        AiActiveTurnSession& session = startTurn(chat, user);
        session.routeTo(c.mode);
        AiActiveTurnSession::Testing(session).streamAppliedFilePaths() = {"lib/main.dart"};
        AiActiveTurnSession::Testing(session).streamBaselineFiles() = {{"lib/main.dart", "old"}};
        if (!c.worktree.isEmpty())
            session.workIn(c.worktree);
        finishWorkspace.autoSave = c.autoSave;
        // Reset after the setup, because updating the file and starting the turn must not count.
        share.marks = share.flushes = 0;

        finishTurn(chat, "Edited main.");
        EXPECT_EQ(readDisk("lib/main.dart"), c.written ? text : QString("old")) << c.name;
        EXPECT_EQ(share.marks, c.marks) << c.name;
        EXPECT_EQ(share.flushes, c.flushes) << c.name;
        ASSERT_TRUE(replyAfter(user)) << c.name;
        // The baseline goes with the reply in every row, also where nothing was written to the
        // project.
        EXPECT_EQ(replyAfter(user)->fileBaselines.value("lib/main.dart"), "old") << c.name;
    }
}

TEST_F(AssistantTurnFinish, OneChatsFailureFinishesOnlyThatChat)
{
    sendUserMessage("u1");
    startTurn(chat);
    AiActiveTurnSession& running = startTurn(other, "d1");
    // Gives the other turn some text, so that a finish which reset it by mistake would show as
    // lost text.
    running.appendStreamingChunk("still working");

    finishTurn(chat, "Error: billing halted");
    EXPECT_TRUE(turnIdle(chat));
    const AiActiveTurnSession* otherSession = piecesOf(controller).turns().findTurn(other);
    // Stops the test here if the session is gone, since the next lines read through the pointer.
    ASSERT_NE(otherSession, nullptr);
    EXPECT_TRUE(otherSession->isStreaming());
    EXPECT_EQ(otherSession->currentStreamText(), "still working");
    EXPECT_FALSE(otherSession->composerError().has_value());
    EXPECT_FALSE(piecesOf(controller).turns().isPromptQueueDrainBlocked(other));
    EXPECT_EQ(billing.flushed, QStringList{chat});
}

TEST_F(AssistantTurnFinish, TheWorkingMemoryIsStoredForAnAgentTurn)
{
    sendUserMessage("u1");
    AiActiveTurnSession& session = startTurn(chat);
    session.routeTo(AiAgentMode::agent);
    // The edit recorded on the session reaches the memory step as its one last touch.
    AiActiveTurnSession::Testing(session).cursorEditedPaths() = {AiContextLastTouch{"lib/main.dart", "edit", {}}};
    finishWorkspace.openFile = "lib/main.dart";
    contextAfter.memory = QVariantMap{{"activeGoal", "make it so"}};

    finishTurn(chat, "Done.");
    ASSERT_TRUE(contextAfter.memoryInput);
    EXPECT_EQ(contextAfter.memoryInput->userPrompt, "make it so");
    EXPECT_EQ(contextAfter.memoryInput->lastTouches.size(), 1);
    EXPECT_EQ(contextAfter.memoryInput->openFilePath, "lib/main.dart");
    // The map the fake returned has to end up on the chat's own record, not just pass through the
    // finish.
    EXPECT_EQ(piecesOf(controller).chats().chatSessionById(chat)->contextWorkingMemory.value("activeGoal"), "make it so");
}

TEST_F(AssistantTurnFinish, OneMessageSaveFailsWithItsIdAndOtherwiseKeepsTheOverflowChain)
{
    MessageModel user = message("u1", MessageRole::user, "hello");
    piecesOf(controller).chats().setMessages({user});
    latency->failWrites = true;
    try {
        runTask(finish.persistMessageModelToFirestore(user));
        // Reached when the save did not throw, which would otherwise let the test pass without
        // comparing the message.
        ADD_FAILURE() << "a failed save must fail";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Could not persist chat message u1");
    }
    latency->failWrites = false;
    // A short message needs no further parts, so its save returns no chain id and the old value
    // has to be removed rather than kept.
    user.overflowNextPartId = "stale";
    piecesOf(controller).chats().setMessages({user});
    runTask(finish.persistMessageModelToFirestore(user));
    EXPECT_TRUE(exists(messagesPath + "/u1"));
    EXPECT_FALSE(piecesOf(controller).chats().messages().first().overflowNextPartId.has_value())
        << "the chain id the save returned replaces the old one";
}

// The live display of a turn still writing a file has no summary; the
// finished row seeded from it shows the answer's summary.
TEST_F(AssistantTurnFinish, TheFinishedRowShowsTheSummaryTheLiveDisplayHeldBack)
{
    sendUserMessage("u1");
    AiActiveTurnSession& session = startTurn(chat, "u1");
    const QString answer = "```orvane-file path=\"lib/main.dart\"\n<!-- orvane-cursor-file-diff -->\n"
                           "{\"additions\":1,\"deletions\":0,\"isNewFile\":false,\"isStreaming\":true,"
                           "\"remainingLineCount\":0,\"hunkCount\":1,\"previewLines\":[],\"diffString\":\"\"}\n```\n"
                           "### User-facing summary\n\nThe start page greets the user.";
    AiChatDisplayHelper::ParseOptions live;
    live.isStreaming = true;
    // Only the text before the "###" heading is parsed, as if the summary had not arrived yet, so
    // the live display lacks what the finished row must show.
    AiActiveTurnSession::Testing(session).display().streamDisplayCache = AiChatDisplayHelper::parse(answer.left(answer.indexOf("###")), live);
    ASSERT_FALSE(session.display().streamDisplayCache->hasVisibleSummary());

    finishTurn(chat, answer);
    ASSERT_TRUE(replyAfter("u1"));
    const std::optional<ParsedAiChatDisplay> row = piecesOf(controller).chats().messageDisplays().peek(replyAfter("u1")->uid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->visibleSummary, "The start page greets the user.");
    // The file block in the answer still says isStreaming true; the finished row must not take
    // that over.
    EXPECT_FALSE(row->isStreaming);
}

// A reply long enough to be folded on a worker is stored folded as a short
// one is, and the turn ends the same way.
TEST_F(AssistantTurnFinish, ALongReplyIsStoredWithItsRepeatedParagraphFolded)
{
    // The phrase has 24 characters, so one paragraph is 48,000 characters long and the two copies
    // together make 96,000.
    const QString paragraph = QStringLiteral("the pages and the styles").repeated(2000);
    sendUserMessage("u1");
    AiActiveTurnSession::Testing(startTurn(chat, "u1")).display().streamDisplayCache = ParsedAiChatDisplay{};
    finishTurn(chat, "Read every file.\n\n" + paragraph + "\n\n" + paragraph + "\n\n## Done");
    drainEvents();
    const std::optional<MessageModel> reply = replyAfter("u1");
    ASSERT_TRUE(reply.has_value());
    // One copy of the paragraph is left, and the text around it keeps its blank lines and its
    // heading.
    EXPECT_EQ(reply->content, "Read every file.\n\n" + paragraph + "\n\n## Done");
    EXPECT_TRUE(exists(messagesPath + "/" + reply->uid));
    EXPECT_TRUE(turnIdle(chat));
}
