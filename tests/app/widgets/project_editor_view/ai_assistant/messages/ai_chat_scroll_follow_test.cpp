// The transcript's follow-the-bottom state against a scripted position: the
// stick and unstick table, the reveal passes, the stream debounce against the
// layout throttle, the "Scroll to latest" distance and the animation times.

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_scroll_follow.h"

#include "services/scrivel/frame_scheduler.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// A list's position: `grow` may change the extent after each jump (rows built
// near the new offset report their heights).
class ScriptedPosition final : public AiChatScrollPosition {
public:
    double pixels = 0;
    double max = 2000;
    bool userUp = false;
    int jumps = 0;
    std::function<void()> grow;
    QList<std::chrono::milliseconds> animations;
    std::function<void()> pendingAnimation;

    bool hasExtents() const override { return true; }
    double offset() const override { return pixels; }
    double maxExtent() const override { return max; }
    void jumpTo(double target) override
    {
        pixels = target;
        ++jumps;
        if (grow)
            grow();
    }
    void animateTo(double target, std::chrono::milliseconds duration, std::function<void()> done) override
    {
        animations.append(duration);
        pendingAnimation = [this, target, done] {
            pixels = target;
            done();
        };
    }
    bool userScrollsTowardsEarlier() const override { return userUp; }
};

class ScriptedChat final : public AiChatScrollFollowHost {
public:
    bool suppressed = false;
    bool loading = false;
    std::optional<QString> chatId = QStringLiteral("chat-1");
    int count = 10;
    bool streaming = false;
    bool isTranscriptAutoScrollSuppressed() const override { return suppressed; }
    bool isTranscriptLoading() const override { return loading; }
    std::optional<QString> selectedChatId() const override { return chatId; }
    bool isLoadingMessages() const override { return false; }
    int displayMessageCount() const override { return count; }
    bool isStreamingOrFinishingInSelectedChat() const override { return streaming; }
};

struct Rig {
    FakeClock clock;
    FakeClockScope clockScope{clock};
    ManualFrameScheduler frames;
    ScriptedChat chat;
    ScriptedPosition position;
    AiChatScrollFollow follow{chat, position};

    // The user moves the view by `delta` in one wheel step.
    void wheel(double delta)
    {
        follow.onUserScrollSessionStart();
        position.pixels = std::clamp(position.pixels + delta, 0.0, position.max);
        follow.onUserScroll();
        if (delta < 0)
            follow.onUserScrollUpIntent();
        follow.onUserScrollSessionEnd();
    }
    void atEnd() { position.pixels = position.max; }
};

} // namespace

TEST(AiChatScrollFollow, StickAndUnstickTable)
{
    struct Case {
        const char* name;
        bool stuckBefore;
        std::function<void(Rig&)> event;
        bool stuckAfter;
    };
    const Case cases[] = {
        {"a few pixels up unsticks", true, [](Rig& r) { r.wheel(-6); }, false},
        {"an up intent alone unsticks", true, [](Rig& r) { r.follow.onUserScrollUpIntent(); }, false},
        {"the user expanding a row unsticks", true, [](Rig& r) { r.follow.breakStickToBottomFromUserScroll(); }, false},
        {"a drag moving up unsticks", true,
         [](Rig& r) {
             r.position.userUp = true;
             r.position.pixels -= 1;
             r.follow.onUserScroll();
         },
         false},
        {"scrolling down while stuck keeps it", true, [](Rig& r) { r.wheel(+40); }, true},
        {"back to the end sticks 250 ms after the scroll", false,
         [](Rig& r) {
             r.position.pixels = r.position.max - 30;
             r.wheel(+29);
             EXPECT_FALSE(r.follow.isStuck());
             r.clock.advance(249ms);
             EXPECT_FALSE(r.follow.isStuck());
             r.clock.advance(1ms);
         },
         true},
        {"ending 3 px short does not stick", false,
         [](Rig& r) {
             r.position.pixels = r.position.max - 30;
             r.wheel(+27);
             r.clock.advance(300ms);
         },
         false},
        {"an offset change outside a session that reaches the end sticks", false,
         [](Rig& r) {
             r.atEnd();
             r.follow.onUserScroll();
         },
         true},
        {"send sticks and scrolls after the frame", false,
         [](Rig& r) {
             r.position.pixels = 0;
             r.follow.scrollToBottomAfterLayout();
             EXPECT_TRUE(r.position.animations.isEmpty());
             r.frames.pumpFrames(1);
             ASSERT_EQ(r.position.animations.size(), 1);
             r.position.pendingAnimation();
         },
         true},
        {"a chat switch sticks", false, [](Rig& r) { r.follow.onSelectedChatChanged(); }, true},
    };
    for (const Case& c : cases) {
        Rig r;
        r.atEnd();
        if (!c.stuckBefore) {
            r.follow.breakStickToBottomFromUserScroll();
            r.position.pixels = r.position.max / 2;
        }
        c.event(r);
        EXPECT_EQ(r.follow.isStuck(), c.stuckAfter) << c.name;
    }
}

TEST(AiChatScrollFollow, NothingScrollsWhileAutoScrollIsSuppressed)
{
    Rig r;
    r.chat.suppressed = true;
    r.follow.breakStickToBottomFromUserScroll();
    r.follow.scrollToBottomAfterLayout();
    r.follow.onStreamSurfaceChanged();
    r.frames.pumpFrames(3);
    r.clock.advance(1s);
    EXPECT_FALSE(r.follow.isStuck());
    EXPECT_EQ(r.position.jumps, 0);
    EXPECT_TRUE(r.position.animations.isEmpty());
}

TEST(AiChatScrollFollow, RevealStopsWhenStableOverThreePassesOrAfterEight)
{
    // The extent grows after each of the first three jumps, then holds.
    {
        Rig r;
        int grown = 0;
        r.position.grow = [&] {
            if (grown++ < 3)
                r.position.max += 500;
        };
        r.follow.startRevealAfterFirstFrame();
        EXPECT_TRUE(r.follow.isRevealSettling());
        r.frames.pumpFrames(20);
        EXPECT_FALSE(r.follow.isRevealSettling());
        EXPECT_EQ(r.position.pixels, r.position.max);
        // Four jumps while it grew; then equal extents over three passes.
        EXPECT_EQ(r.position.jumps, 4);
    }
    // An extent that never settles: eight passes, then a last snap.
    {
        Rig r;
        r.position.grow = [&] { r.position.max += 100; };
        r.follow.startRevealAfterFirstFrame();
        r.frames.pumpFrames(8);
        EXPECT_EQ(r.position.jumps, 8);
        EXPECT_TRUE(r.follow.isRevealSettling());
        r.frames.pumpFrames(1);
        EXPECT_FALSE(r.follow.isRevealSettling());
        r.frames.pumpFrames(5);
        EXPECT_EQ(r.position.jumps, 9);
    }
    // Scrolling up during the reveal stops it and keeps the user's place.
    {
        Rig r;
        r.position.grow = [&] { r.position.max += 100; };
        r.follow.startRevealAfterFirstFrame();
        r.frames.pumpFrames(2);
        r.wheel(-200);
        const double kept = r.position.pixels;
        r.frames.pumpFrames(10);
        r.clock.advance(1s);
        EXPECT_FALSE(r.follow.isRevealSettling());
        EXPECT_FALSE(r.follow.isStuck());
        EXPECT_EQ(r.position.pixels, kept);
    }
}

TEST(AiChatScrollFollow, StreamFollowWaits350MsOfQuietAndLayoutSyncsEvery64)
{
    Rig r;
    r.atEnd();
    // A chunk every 100 ms for a second: the view moves once, 350 ms after the last.
    for (int i = 0; i < 10; ++i) {
        r.position.max += 20;
        r.follow.onStreamSurfaceChanged();
        r.clock.advance(100ms);
    }
    EXPECT_EQ(r.position.jumps, 0);
    r.clock.advance(249ms);
    EXPECT_EQ(r.position.jumps, 0);
    r.clock.advance(1ms);
    EXPECT_EQ(r.position.jumps, 1);
    EXPECT_EQ(r.position.pixels, r.position.max);

    // Layout syncs are throttled: three changes within 64 ms give one jump at 64 ms.
    for (int i = 0; i < 3; ++i) {
        r.position.max += 20;
        r.follow.scheduleLayoutSync();
        r.clock.advance(10ms);
    }
    EXPECT_EQ(r.position.jumps, 1);
    r.clock.advance(34ms);
    EXPECT_EQ(r.position.jumps, 2);

    // Unstuck, a stream change only refreshes the flags.
    r.wheel(-100);
    r.clock.advance(300ms);
    r.position.max += 50;
    r.follow.onStreamSurfaceChanged();
    r.clock.advance(1s);
    EXPECT_EQ(r.position.jumps, 2);
    // A gap below 2 px is never scrolled.
    r.follow.scrollToBottomAfterLayout(false);
    r.position.pixels = r.position.max - 1.5;
    r.frames.pumpFrames(1);
    EXPECT_EQ(r.position.jumps, 2);
}

TEST(AiChatScrollFollow, ScrollToLatestShowsFrom64PxAndFadesFollowTheOffset)
{
    Rig r;
    r.position.pixels = r.position.max - 63;
    r.follow.syncNearBottom();
    EXPECT_TRUE(r.follow.isNearBottomFlag());
    EXPECT_TRUE(r.follow.showTopFade());
    EXPECT_TRUE(r.follow.showBottomFade());
    r.position.pixels = r.position.max - 64;
    r.follow.syncNearBottom();
    EXPECT_FALSE(r.follow.isNearBottomFlag());
    r.position.pixels = 0;
    r.follow.syncNearBottom();
    EXPECT_FALSE(r.follow.showTopFade());
    r.position.max = 0;
    r.follow.syncNearBottom();
    EXPECT_TRUE(r.follow.isNearBottomFlag());
    EXPECT_FALSE(r.follow.showBottomFade());
}

TEST(AiChatScrollFollow, AnimationTimesAndWhatFollowsThem)
{
    const std::pair<double, int> cases[] = {{0, 0},       {1.9, 0},      {-2, 520},    {65, 520},
                                            {100, 542},   {-100, 542},   {500, 790},   {1161, 1200},
                                            {5000, 1200}};
    for (const auto& [delta, ms] : cases)
        EXPECT_EQ(AiChatScrollFollow::durationForScrollDelta(delta).count(), ms) << delta;

    // Sending far up: one animation of at most 1200 ms; a second is not
    // started while it runs; content that grew by more than 28 px meanwhile
    // is left to the next follow.
    Rig r;
    r.position.pixels = 0;
    r.position.max = 3000;
    r.follow.scrollToBottomAfterLayout();
    r.frames.pumpFrames(1);
    r.follow.scrollToBottomAfterLayout();
    r.frames.pumpFrames(1);
    ASSERT_EQ(r.position.animations.size(), 1);
    EXPECT_EQ(r.position.animations[0], 1200ms);
    EXPECT_TRUE(r.follow.isProgrammaticScroll());
    r.position.max += 40;
    r.position.pendingAnimation();
    EXPECT_FALSE(r.follow.isProgrammaticScroll());
    EXPECT_EQ(r.position.jumps, 0);
    EXPECT_EQ(r.position.max - r.position.pixels, 40);
    // Within 28 px it snaps at once.
    r.position.pixels = 0;
    r.follow.scrollToBottomAfterLayout();
    r.frames.pumpFrames(1);
    r.position.max += 20;
    r.position.pendingAnimation();
    EXPECT_EQ(r.position.jumps, 1);
    EXPECT_EQ(r.position.pixels, r.position.max);
}

TEST(AiChatScrollFollow, UserMessageAndStreamStartForceTheEndEvenWhenScrolledAway)
{
    Rig r;
    r.follow.onMessagesChanged({10, false, false}, AiChatScrollFollow::LastMessage{"m9", false}, true);
    r.follow.startRevealAfterFirstFrame();
    r.frames.pumpFrames(5);
    r.clock.advance(500ms);
    ASSERT_EQ(r.position.pixels, r.position.max);
    r.wheel(-500);
    r.clock.advance(300ms);
    ASSERT_FALSE(r.follow.isStuck());
    // An assistant message appended while unstuck: only a layout sync.
    r.follow.onMessagesChanged({11, false, false}, AiChatScrollFollow::LastMessage{"m10", false}, false);
    r.frames.pumpFrames(1);
    EXPECT_FALSE(r.follow.isStuck());
    EXPECT_TRUE(r.position.animations.isEmpty());
    // The user's own message: stuck and animated.
    r.follow.onMessagesChanged({12, false, false}, AiChatScrollFollow::LastMessage{"m11", true}, false);
    EXPECT_TRUE(r.follow.isStuck());
    r.frames.pumpFrames(1);
    ASSERT_EQ(r.position.animations.size(), 1);
    r.position.pendingAnimation();
    // The answer's stream starting: a jump, not an animation.
    r.wheel(-500);
    r.clock.advance(300ms);
    r.follow.onMessagesChanged({12, true, false}, AiChatScrollFollow::LastMessage{"m11", true}, false);
    r.frames.pumpFrames(1);
    EXPECT_EQ(r.position.animations.size(), 1);
    EXPECT_EQ(r.position.pixels, r.position.max);
}
