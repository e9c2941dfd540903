// The prompt queue: queueing only behind a busy turn, the panel's commands
// (reorder, remove, edit, send now, clear), the drain after a turn with its
// guards checked again after each await, blocking, pruning and the store.

#include "prompt_send_fixture.h"

#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "support/assistant_pieces.h"

class PromptQueueTest : public PromptSendFixture {
public:
    // Queues `texts` behind a busy turn, which then ends.
    void queueBehindTurn(const QStringList& texts)
    {
        // enqueuePrompt refuses while the turn is idle, so the turn is made busy first. Ending it
        // afterwards only changes the flag: the prompts stay queued until a test drains them.
        makeBusy();
        for (const QString& text : texts)
            ASSERT_TRUE(queue.enqueuePrompt(text, chat));
        session().setStreaming(false);
    }
    QStringList queuedTexts() const
    {
        QStringList texts;
        for (const AiPromptQueueItem& item : queue.promptQueue())
            texts << item.text;
        return texts;
    }
    // What was actually sent, in order, as seen by the message store. Together with queuedTexts()
    // it shows whether a prompt was sent, kept or lost.
    QStringList savedTexts() const
    {
        QStringList texts;
        for (const MessageModel& message : stores.saved)
            texts << message.content;
        return texts;
    }
    // Starts a drain and gives it 20 steps of 30 ms, 600 ms on the fake clock. Events run before
    // each step, so a wait begun by one prompt is in place when the clock moves. That covers
    // several prompts in a row, but not the wait of about 3 s for a loading transcript.
    void drain()
    {
        queue.processNextQueuedPrompt(chat);
        for (int i = 0; i < 20; ++i) {
            drainEvents();
            clock.advance(std::chrono::milliseconds(30));
        }
        drainEvents();
    }
};

TEST_F(PromptQueueTest, QueuesOnlyBehindABusyTurnTakingChipsAndAttachments)
{
    ChatPendingAttachmentModel attachment;
    attachment.id = QStringLiteral("a");
    attachment.fileName = QStringLiteral("a.txt");
    attachment.localPath = QStringLiteral("/tmp/a.txt");
    draft().setPendingAttachments({attachment});
    draft().addComposerContextChip(AiComposerContextChip::fromExplorer(
        AiComposerSlashCategory::files, QStringLiteral("@lib/main.dart"), QStringLiteral("lib/main.dart")));
    // A refused prompt must leave the attachment and the chip in the composer, since nothing else
    // holds them yet.
    EXPECT_FALSE(queue.enqueuePrompt(QStringLiteral("later"), chat)) << "the turn is idle";
    EXPECT_EQ(draft().pendingAttachments().size(), 1);
    EXPECT_EQ(draft().composerContextChips().size(), 1);

    makeBusy();
    // An empty chat id stands for the selected chat.
    ASSERT_TRUE(queue.enqueuePrompt(QStringLiteral("later"), QString()));
    ASSERT_EQ(queue.queuedPromptCount(), 1);
    const AiPromptQueueItem item = queue.promptQueue().first();
    // The chip is turned into an @ reference behind the typed text, while the attachments are
    // carried as a list of their own.
    EXPECT_TRUE(item.text.startsWith(QStringLiteral("later @"))) << qPrintable(item.text);
    EXPECT_EQ(item.attachments.size(), 1);
    EXPECT_TRUE(draft().composerContextChips().isEmpty());
    EXPECT_TRUE(draft().pendingAttachments().isEmpty());
    EXPECT_TRUE(queueStorage.values.contains(QStringLiteral("ai_prompt_queues_v1_p"))) << "persisted per project";
    EXPECT_TRUE(piecesOf(controller).turns().hasQueuedPromptsAnywhere());
}

TEST_F(PromptQueueTest, ReorderMovesWithinBoundsOnly)
{
    queueBehindTurn({"a", "b", "c"});
    struct Case {
        int from;
        int to;
        QStringList expected;
    };
    // The cases run on one queue, so each starts from the result of the one before. 0 to 2 gives
    // b, c, a, and 2 to 0 brings a, b, c back. With three prompts the valid positions are 0 to 2;
    // a move from or to 3, or from -1, changes nothing.
    const QList<Case> cases = {
        {0, 2, {"b", "c", "a"}}, {2, 0, {"a", "b", "c"}}, {0, 3, {"a", "b", "c"}},
        {3, 0, {"a", "b", "c"}}, {1, 1, {"a", "b", "c"}}, {-1, 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from).arg(c.to).toStdString());
        queue.reorderQueuedPrompt(c.from, c.to);
        EXPECT_EQ(queuedTexts(), c.expected);
    }
}

TEST_F(PromptQueueTest, CommittingAnEmptyEditDeletesThePromptAndRestoresTheComposer)
{
    queueBehindTurn({"a", "b"});
    makeBusy(); // the drain must not run meanwhile
    // Text typed before the edit starts. It is put aside when the queued prompt takes over the
    // composer, and must come back when the edit ends.
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("typing");
    queue.restoreQueuedPromptToComposer(queue.promptQueue().first().id);
    EXPECT_TRUE(queue.isEditingQueuedPromptInSelectedChat());
    EXPECT_EQ(draft().promptText(), QStringLiteral("a"));
    AiAssistantComposerDraft::Testing(draft()).promptText().clear();
    // The composer is empty and so is the text passed in, which makes this commit a deletion: "a"
    // leaves the queue, and the text put aside returns.
    runTask(queue.commitQueuedPromptEditFromComposer(QString()));
    EXPECT_EQ(queuedTexts(), QStringList{"b"});
    EXPECT_EQ(draft().promptText(), QStringLiteral("typing"));
    EXPECT_FALSE(queue.isEditingQueuedPromptInSelectedChat());
}

TEST_F(PromptQueueTest, EditingOneThenAnotherEndsWithAnEmptyComposer)
{
    queueBehindTurn({"a", "b"});
    makeBusy();
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("typing");
    // Copied before the edits begin, so that both ids stay at hand whatever the queue does
    // meanwhile.
    const QList<AiPromptQueueItem> items = queue.promptQueue();
    queue.restoreQueuedPromptToComposer(items.at(0).id);
    // The second edit starts while the first is still open. After it the text put aside is gone,
    // so the composer ends empty and "typing" does not return.
    queue.restoreQueuedPromptToComposer(items.at(1).id);
    EXPECT_EQ(draft().promptText(), QStringLiteral("b"));
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("b2");
    // While a queued prompt is being edited, a send commits the edit: no refusal comes back, and
    // "b" becomes "b2" in its old place in the queue.
    EXPECT_EQ(sendNow(QStringLiteral("b2")), std::nullopt);
    EXPECT_EQ(queuedTexts(), (QStringList{"a", "b2"}));
    EXPECT_TRUE(draft().promptText().isEmpty());
}

TEST_F(PromptQueueTest, ClearWhileEditingRestoresTheStashedComposer)
{
    queueBehindTurn({"a"});
    makeBusy();
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("typing");
    queue.restoreQueuedPromptToComposer(queue.promptQueue().first().id);
    queue.clearPromptQueue();
    EXPECT_EQ(queue.queuedPromptCount(), 0);
    EXPECT_EQ(draft().promptText(), QStringLiteral("typing"));
    // Clearing the last queue removes the stored entry itself instead of leaving an empty one.
    EXPECT_FALSE(queueStorage.values.contains(QStringLiteral("ai_prompt_queues_v1_p")));
    // The flush is not part of the clear call; it shows up once the events have run.
    drainEvents();
    EXPECT_EQ(share.flushes, 1);
}

TEST_F(PromptQueueTest, SendNowStopsTheRunningTurnAndSendsFromTheQueue)
{
    // An id that is not in the queue gives a refusal text, not a silent success.
    EXPECT_EQ(runTask(queue.sendQueuedPromptNow(QStringLiteral("x"))), std::optional(AiAssistantPromptQueue::notFound));
    queueBehindTurn({"a", "b"});
    makeBusy();
    // The interrupt is a fake, so the hook ends the stream the way a stopped turn would. Without
    // it the chat would stay busy.
    queueSide.onInterrupt = [this](const QString&) { session().setStreaming(false); };
    // The second prompt is picked on purpose: it overtakes "a", which stays queued.
    auto result = startTask(queue.sendQueuedPromptNow(queue.promptQueue().at(1).id));
    drainEvents();
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, std::nullopt);
    EXPECT_EQ(queueSide.interrupted, QStringList{chat});
    EXPECT_EQ(savedTexts(), QStringList{"b"});
    EXPECT_EQ(queuedTexts(), QStringList{"a"});
}

TEST_F(PromptQueueTest, DrainSendsInOrderAndStopsAtAQuestion)
{
    queueBehindTurn({"one", "two", "three"});
    drain();
    EXPECT_EQ(savedTexts(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(queue.queuedPromptCount(), 0);

    stores.saved.clear();
    queueBehindTurn({"four", "five"});
    // The question appears while "four" is being started. That prompt is therefore sent, and the
    // drain finds the question only when it looks again before "five".
    starter.duringStart = [this](const AiTurnContext&) { queueSide.unansweredQuestion = true; };
    drain();
    EXPECT_EQ(savedTexts(), QStringList{"four"}) << "the question holds the rest";
    // The hook is removed before the next drain; left in place, it would raise the question again
    // during the next start.
    starter.duringStart = {};
    queueSide.unansweredQuestion = false;
    drain();
    EXPECT_EQ(savedTexts(), (QStringList{"four", "five"}));
}

// The user stages a file for the next message while queued prompts wait: the
// drain sends each queued prompt with its own files and leaves the staged
// ones, the typed text and the chat's saved draft as they were.
TEST_F(PromptQueueTest, DrainSendsTheQueuedAttachmentsAndKeepsTheStagedOnes)
{
    const auto attachment = [this](const QString& name) {
        ChatPendingAttachmentModel model;
        model.id = name;
        model.fileName = name;
        model.mimeType = QStringLiteral("text/plain");
        model.localPath = QStringLiteral("/files/") + name;
        // The bytes are stored under the same path that the model names, so that the send finds
        // the file when it reads it.
        stores.localFiles.insert(model.localPath, name.toUtf8());
        return model;
    };
    makeBusy();
    // Queueing takes this file out of the composer along with the prompt, which leaves room to
    // stage the other one after the turn has ended.
    draft().setPendingAttachments({attachment("queued.txt")});
    ASSERT_TRUE(queue.enqueuePrompt(QStringLiteral("with the queued file"), chat));
    session().setStreaming(false);
    draft().setPendingAttachments({attachment("staged.txt")});
    draft().setPromptText(QStringLiteral("next message"), false);

    drain();
    ASSERT_EQ(stores.saved.size(), 1) << qPrintable(draft().composerError().value_or(QString()));
    ASSERT_EQ(stores.saved.first().attachments.size(), 1);
    EXPECT_EQ(stores.saved.first().attachments.first().fileName, "queued.txt");
    ASSERT_EQ(draft().pendingAttachments().size(), 1);
    EXPECT_EQ(draft().pendingAttachments().first().fileName, "staged.txt");
    EXPECT_EQ(draft().promptText(), "next message");
    // Read back from the draft store, not from the live composer: a drain that swapped the queued
    // files in and saved on the way could look right on screen and still leave the wrong draft
    // behind.
    const AiComposerDraft saved = draft().draftStore().load(chat);
    ASSERT_EQ(saved.attachments.size(), 1);
    EXPECT_EQ(saved.attachments.first().fileName, "staged.txt");
    EXPECT_EQ(saved.text, "next message");
}

TEST_F(PromptQueueTest, DrainGoesThroughTheSendGuardsAndPutsTheRefusedPromptBack)
{
    queueBehindTurn({"one", "two"});
    gate.mayEdit = false;
    drain();
    EXPECT_TRUE(stores.saved.isEmpty());
    // The refused prompt returns to the front, so "one" is still ahead of "two". The reason is
    // shown as a composer error, as for a typed send.
    EXPECT_EQ(queuedTexts(), (QStringList{"one", "two"}));
    EXPECT_EQ(draft().composerError(), std::optional(AiPromptSendGuard::viewOnly));
}

TEST_F(PromptQueueTest, DrainStillLoadingAfterItsWaitSendsOnlyOnceTheTranscriptIsReady)
{
    queueBehindTurn({"one"});
    // The turn's end finds the transcript loading; the wait gives up after about 3 s.
    piecesOf(controller).chats().setMessagesLoading(true);
    auto drained = startTask(queue.drainQueuedPromptsForChat(chat));
    // 110 steps of 30 ms make 3.3 s, just past the point where the wait for the transcript gives
    // up.
    for (int i = 0; i < 110; ++i)
        clock.advance(std::chrono::milliseconds(30));
    drainEvents();
    ASSERT_TRUE(*drained);
    EXPECT_TRUE(stores.saved.isEmpty()) << "not sent into a chat that is not ready";
    // Giving up must not cost the prompt: it stays queued for the later drain.
    EXPECT_EQ(queuedTexts(), QStringList{"one"});

    piecesOf(controller).chats().setMessagesLoading(false);
    controller.notifyUiImmediate(); // the load's end is told as a change
    drain();
    EXPECT_EQ(savedTexts(), QStringList{"one"});
}

TEST_F(PromptQueueTest, BlockedDrainWaitsUntilTheUserSendsByHand)
{
    queueBehindTurn({"queued"});
    piecesOf(controller).turns().blockPromptQueueDrain(chat);
    drain();
    EXPECT_TRUE(stores.saved.isEmpty());
    // Clears what the blocked drain left behind, so the second half starts from one fresh queued
    // prompt with the block set again.
    queue.clearPromptQueue();
    queueBehindTurn({"queued"});
    piecesOf(controller).turns().blockPromptQueueDrain(chat);
    // A typed send unblocks; here the chat is idle with a queue, so it is refused...
    EXPECT_EQ(sendNow(QStringLiteral("mine")), std::optional(AiAssistantPromptSend::waitForQueueRefusal));
    // ...while sending the queued prompt by hand goes.
    EXPECT_EQ(runTask(queue.sendQueuedPromptNow(queue.promptQueue().first().id)), std::nullopt);
    // Only the prompt sent by hand went out. The refused text "mine" was not saved.
    EXPECT_EQ(savedTexts(), QStringList{"queued"});
}

TEST_F(PromptQueueTest, ClosedTabsPruneQueuesAndTheProjectsQueuesComeBack)
{
    queueBehindTurn({"kept"});
    makeBusy();
    ASSERT_TRUE(queue.enqueuePrompt(QStringLiteral("gone"), QStringLiteral("c")));
    // Ends the turn before the pruning, which removes the queues of chats that are both idle and
    // without an open tab.
    session().setStreaming(false);
    queue.prunePromptQueuesForClosedTabs({});
    EXPECT_EQ(queue.queuedPromptCount(), 0) << "closed and idle";

    queueBehindTurn({"kept"});
    queue.prunePromptQueuesForClosedTabs({chat});
    EXPECT_EQ(queuedTexts(), QStringList{"kept"});

    // Empties the queues in memory only. Unlike clearPromptQueue, it leaves the stored entry
    // alone, which is why the restore for project "p" can bring "kept" back.
    queue.clearQueues();
    EXPECT_EQ(queue.queuedPromptCount(), 0);
    queue.restorePersistedPromptQueues(QStringLiteral("p"));
    EXPECT_EQ(queuedTexts(), QStringList{"kept"});
}
