// The background, foreground and focus calls on the manual clock: the time
// away from the first pause, the 300 ms throttle of an idle shown chat, the
// resync a busy chat always gets, and the restore of a transcript a sealed
// message went to.

#include "controller/ai_assistant_controller/project/ai_assistant_foreground_resync.h"

#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "support/fake_clock.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Stands in for the app around the resync. It writes each action as a short string into one list,
// so tests can compare both which actions ran and their order. The orphan query answers false and
// leaves no entry.
class FakeForegroundSide final : public AiForegroundSide {
public:
    QStringList calls;
    std::function<void()> pendingFrame;

    void checkSidecarAfterTimeAway(std::chrono::milliseconds away) override
    {
        calls << QStringLiteral("sidecar %1").arg(away.count());
    }
    void tryAutomaticDurableResume(const QString& chatId) override { calls << "resume " + chatId; }
    void ensureSessionForOpenProject() override { calls << "ensure session"; }
    bool selectedChatHasOrphanUserTurn() override { return false; }
    void restoreRicherTranscript(const QString& chatId) override { calls << "restore " + chatId; }
    void loadMessagesForSelectedChat() override { calls << "load"; }
    void catchUpVisibleStreamSurface(const QString&) override { calls << "catch up"; }
    void reconcileDeliveryStatuses() override { calls << "reconcile"; }
    // Holds the callback until a test calls drawFrame(), which lets it change state between the
    // request and the frame. A request without a callback is recorded but leaves a held one in
    // place.
    void requestFrame(std::function<void()> afterFrame) override
    {
        calls << "frame";
        if (afterFrame)
            pendingFrame = std::move(afterFrame);
    }
    void ensureMinimumStreamingChrome(const QString& chatId) override { calls << "placeholder " + chatId; }
    void patchLiveProcessLog(const QString& chatId) override { calls << "patch " + chatId; }
    void notifyStreamSurface() override { calls << "stream surface"; }
    void drawFrame()
    {
        // The callback is taken out before it runs. Clearing it afterwards would lose a new
        // callback requested during the frame.
        if (auto frame = std::exchange(pendingFrame, nullptr))
            frame();
    }
};

class ForegroundResync : public ::testing::Test {
protected:
    void SetUp() override
    {
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "a";
        MessageModel shown;
        shown.uid = "m1";
        shown.chatId = "a";
        piecesOf(controller).chats().setMessages({shown});
    }

    FakeClock clock;
    // Declared ahead of the controller so that the fake clock is already in force while the
    // controller is built, and still is when it is destroyed. The resync comes last because it
    // holds references to the members above it.
    FakeClockScope scope{clock};
    ControllerAiAssistant controller;
    FakeForegroundSide side;
    AiMessageListMarks marks;
    AiAssistantForegroundResync resync{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), side, marks};
};

} // namespace

TEST_F(ForegroundResync, TheTimeAwayCountsFromTheFirstPause)
{
    resync.onAppLifecyclePaused();
    clock.advance(5s);
    // A second pause without a resume must not restart the count: 5 s before it and 5 s after it
    // give 10000 ms.
    resync.onAppLifecyclePaused();
    clock.advance(5s);
    resync.onAppLifecycleResumed();
    EXPECT_EQ(side.calls.first(), "sidecar 10000");
    EXPECT_EQ(side.calls.last(), "resume a");
    EXPECT_FALSE(resync.appPausedAt().has_value());
    side.calls.clear();
    resync.onAppLifecycleResumed();
    EXPECT_EQ(side.calls.first(), "sidecar 0") << "no pause, no time away";
}

TEST_F(ForegroundResync, AnIdleShownChatOnlyAsksForAFrameAndNotTwiceWithin300Ms)
{
    resync.onWindowFocusGained();
    EXPECT_EQ(side.calls, (QStringList{"ensure session", "frame", "resume a"}));
    clock.advance(100ms);
    side.calls.clear();
    resync.onWindowFocusGained();
    EXPECT_EQ(side.calls, (QStringList{"ensure session", "resume a"})) << "the second does nothing";
    // Now 100 + 200 = 300 ms after the first frame request, and a frame is allowed again. The
    // limit itself is thus outside the throttle, and the refused call at 100 ms did not restart
    // the wait.
    clock.advance(200ms);
    side.calls.clear();
    resync.resyncVisibleChatUiAfterForeground();
    EXPECT_EQ(side.calls, QStringList{"frame"});
    // An idle chat leaves the message list unmarked.
    EXPECT_EQ(marks.messageListRevision, 0);
}

TEST_F(ForegroundResync, ABusyChatIsAlwaysResyncedAndGetsItsStreamingPlaceholder)
{
    AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("a");
    session.setStreaming(true);
    resync.resyncVisibleChatUiAfterForeground();
    side.drawFrame();
    side.calls.clear();
    // Only 50 ms on, well inside the 300 ms that hold back an idle chat, yet the full pass runs.
    clock.advance(50ms);
    resync.resyncVisibleChatUiAfterForeground();
    EXPECT_EQ(side.calls, (QStringList{"load", "catch up", "reconcile", "frame"}));
    session.appendStreamingChunk("working");
    side.drawFrame();
    // Skips the four entries of the request itself; the rest were added by the drawn frame, which
    // asks for a further frame at its end.
    EXPECT_EQ(side.calls.mid(4), (QStringList{"placeholder a", "patch a", "stream surface", "frame"}));
    // Reached after two resyncs and two drawn frames.
    EXPECT_EQ(marks.messageListRevision, 4);

    // The frame comes after the user picked another chat: nothing more.
    resync.resyncVisibleChatUiAfterForeground();
    // The selection changes after the request, so the chat has to be compared when the frame runs,
    // not only when it is asked for.
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "b";
    side.calls.clear();
    side.drawFrame();
    EXPECT_TRUE(side.calls.isEmpty());
}

TEST_F(ForegroundResync, ASealedMessageForAHiddenChatRestoresTheTranscriptOnce)
{
    // The chat is idle here, so it is this mark that brings the full pass, with "restore a" taking
    // the place of "load".
    marks.transcriptResyncPending = true;
    resync.resyncVisibleChatUiAfterForeground();
    EXPECT_FALSE(marks.transcriptResyncPending);
    EXPECT_EQ(side.calls, (QStringList{"restore a", "catch up", "reconcile", "frame"}));
    side.drawFrame();
    EXPECT_TRUE(side.calls.contains("stream surface"));
    // The mark was already cleared before the frame was drawn, so the frame has to know of the
    // restore by itself. The list was not cleared in between: one entry is from the request, one
    // from the frame.
    EXPECT_EQ(side.calls.count("restore a"), 2) << "again after the frame";
}
