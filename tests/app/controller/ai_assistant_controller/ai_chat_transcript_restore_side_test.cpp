// The restore after the chrome: the 0, 32 and 360 ms waits, the generation
// that drops a superseded restore, and the queue's turn after it.

#include "prompt_send_fixture.h"

#include "controller/ai_assistant_controller/project/ai_chat_transcript_restore_side.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/ai/chat_list_fakes.h"
#include "support/assistant_pieces.h"

namespace {

// Takes the queue's place and only notes the chat ids it is asked for, in order, so a test can
// tell both whether and how often the queue got its turn.
class RecordingDrain final : public AiPromptQueueDrain {
public:
    QStringList asked;
    void processNextQueuedPrompt(const QString& chatId) override { asked << chatId; }
};

} // namespace

class TranscriptRestoreSideTest : public PromptSendFixture {
protected:
    void TearDown() override
    {
        piecesOf(controller).chats().messageSnapshots().clear();
        PromptSendFixture::TearDown();
    }
    // Frames and events run; the clock moves only by `by`.
    void settle(std::chrono::milliseconds by)
    {
        // Drained twice for a reason: the first pass lets queued work start its waits on the
        // clock, the second runs what the advance has made due. Without the first, the time could
        // pass before a wait has begun.
        drainEvents();
        clock.advance(by);
        drainEvents();
    }
    // The order of these members matters. load is built from loadSide, and side from inner, drain
    // and load, so each has to be declared after the ones it uses.
    chat_list_test::RecordingTranscriptSide inner{controller, piecesOf(controller).chats()};
    RecordingDrain drain;
    FakeProjectLoadSide loadSide;
    AiAssistantProjectLoad load{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).chatList(),
                                 piecesOf(controller).delivery(), piecesOf(controller).transcript(), piecesOf(controller).agentRun(), queue},
                                gate,
                                loadSide};
    AiChatTranscriptRestoreSide side{inner, controller, piecesOf(controller).chats(), drain, load};
};

TEST_F(TranscriptRestoreSideTest, WaitsByWhatTheChatHasBeforeItsLayersAreRead)
{
    struct Case {
        const char* name;
        bool cached;
        bool localRead;
        std::chrono::milliseconds wait;
    };
    const QList<Case> cases = {
        {"empty panel", false, false, AiChatTranscriptRestoreSide::emptyPanelWait},
        {"local read running", false, true, AiChatTranscriptRestoreSide::localReadWait},
        {"complete in memory", true, false, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the counters, the snapshots and the shown messages are
        // reset before each.
        inner.messageLoads = 0;
        drain.asked.clear();
        piecesOf(controller).chats().messageSnapshots().clear();
        // One message in the snapshot cache, while the shown list stays empty, is enough to bring
        // the wait down to 0.
        if (c.cached) {
            MessageModel cachedMessage;
            cachedMessage.uid = QStringLiteral("m");
            cachedMessage.chatId = chat;
            piecesOf(controller).chats().messageSnapshots().put(chat, {cachedMessage});
        }
        piecesOf(controller).chats().setMessages({});
        piecesOf(controller).chats().setLocalHydrateInProgress(c.localRead);
        side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::needsRestore);
        EXPECT_EQ(inner.messageLoads, 0) << "never in the call itself";
        // The wait is checked from both sides. For 32 ms the clock first moves 31 and nothing is
        // read; 1 more and the layers are read once. A wait of 0 has no earlier moment to check.
        if (c.wait.count() > 0) {
            settle(c.wait - std::chrono::milliseconds(1));
            EXPECT_EQ(inner.messageLoads, 0);
        }
        settle(std::chrono::milliseconds(1));
        EXPECT_EQ(inner.messageLoads, 1);
        EXPECT_EQ(drain.asked, QStringList{chat}) << "the queue may go once the layers are read";
    }
}

TEST_F(TranscriptRestoreSideTest, ASupersededRestoreDoesNothingAndTheFinalSelectionRestoresOnce)
{
    side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::needsRestore);
    // The bump makes the first restore stale, so two schedules lead to one load.
    side.bumpTranscriptGeneration(); // switched away...
    side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::needsRestore); // ...and back
    settle(std::chrono::milliseconds(100));
    EXPECT_EQ(inner.messageLoads, 1);

    side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::needsRestore);
    // No bump this time: the changed selection alone drops the restore when its wait ends, and the
    // count stays at 1.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = QStringLiteral("other");
    settle(std::chrono::milliseconds(100));
    EXPECT_EQ(inner.messageLoads, 1) << "a chat no longer selected is not restored";
}

TEST_F(TranscriptRestoreSideTest, ChatPaintedFromMemoryOrAsADraftSendsItsQueueAfterTheFrame)
{
    // A chat painted from memory needs no layers read, so no load is counted. The queue is still
    // not asked within the call, only once the events run.
    side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::memory);
    EXPECT_TRUE(drain.asked.isEmpty());
    drainEvents();
    EXPECT_EQ(drain.asked, QStringList{chat});
    EXPECT_EQ(inner.messageLoads, 0);

    side.scheduleTranscriptHydrateAfterChrome(chat, AiChatSessionPaintKind::emptyDraft);
    drainEvents();
    // The record is not cleared in between, so the chat stands in it once for each schedule.
    EXPECT_EQ(drain.asked, (QStringList{chat, chat}));
}
