#pragma once
// The transcript's follow-the-bottom state: while stuck, every change of the
// content brings the view back to the end (smoothly after a send, with a jump
// while streaming); a scroll by the user towards earlier content unsticks it;
// coming back to the very end sticks it again. When a chat opens, a short
// reveal jumps to the end after each frame until the estimated extent is
// stable, because rows below the viewport are only estimated.
//
// It moves the list only through AiChatScrollPosition and reads the chat
// through AiChatScrollFollowHost. Timers come from AppClock, "after the next
// frame" from FrameScheduler, so tests drive both.

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

// The transcript list's single scroll position.
class AiChatScrollPosition {
public:
    virtual ~AiChatScrollPosition() = default;
    // False while the list has no laid-out extents.
    virtual bool hasExtents() const = 0;
    virtual double offset() const = 0;
    virtual double maxExtent() const = 0;
    virtual void jumpTo(double offset) = 0;
    // Animates to `target`; `done` runs once when the animation ends or is interrupted.
    virtual void animateTo(double target, std::chrono::milliseconds duration, std::function<void()> done) = 0;
    // The user is moving the position towards earlier content right now.
    virtual bool userScrollsTowardsEarlier() const = 0;
};

// What the follow reads of the chat shown.
class AiChatScrollFollowHost {
public:
    virtual ~AiChatScrollFollowHost() = default;
    virtual bool isTranscriptAutoScrollSuppressed() const = 0;
    // The transcript pane shows its loading placeholder.
    virtual bool isTranscriptLoading() const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;
    virtual bool isLoadingMessages() const = 0;
    virtual int displayMessageCount() const = 0;
    virtual bool isStreamingOrFinishingInSelectedChat() const = 0;
};

class AiChatScrollFollow : public QObject {
    Q_OBJECT
public:
    static constexpr double nearBottomDistance = 64;
    static constexpr double atBottomDistance = 2;
    static constexpr double minScrollDistance = 2;
    static constexpr double snapAfterAnimationDistance = 28;
    static constexpr double fadeThreshold = 0.5;
    static constexpr double upwardMoveThreshold = 0.5;
    static constexpr std::chrono::milliseconds layoutSyncDelay{64};
    static constexpr std::chrono::milliseconds streamFollowDelay{350};
    static constexpr std::chrono::milliseconds userScrollEndDelay{250};
    static constexpr std::chrono::milliseconds revealStickGrace{450};
    static constexpr int maxRevealPasses = 8;
    // Consecutive passes with an unchanged extent after the first that saw it.
    static constexpr int stableRevealPasses = 2;

    // The state of the message listener: count, streaming, finishing.
    struct MessageTriple {
        int count = 0;
        bool streaming = false;
        bool finishing = false;
        bool operator==(const MessageTriple&) const = default;
    };
    struct LastMessage {
        QString id;
        bool isUser = false;
    };

    AiChatScrollFollow(AiChatScrollFollowHost& host, AiChatScrollPosition& position, QObject* parent = nullptr);
    ~AiChatScrollFollow() override;

    // round(480 + 0.62·|d|) ms within 520..1200; zero below 2 px.
    static std::chrono::milliseconds durationForScrollDelta(double delta);

    bool isStuck() const { return m_stickToBottom; }
    bool isNearBottomFlag() const { return m_nearBottom; }
    bool showTopFade() const { return m_showTopFade; }
    bool showBottomFade() const { return m_showBottomFade; }
    bool isProgrammaticScroll() const { return m_programmaticScroll; }
    bool isRevealSettling() const { return m_revealSettling; }
    bool isUserScrollBlockingFollow() const;
    bool inRevealStickGrace() const;
    const std::optional<QString>& revealedChatId() const { return m_revealedChatId; }

    // --- Scrolling by the panel -------------------------------------------------
    void scrollToBottomAfterLayout(bool animated = true);
    void jumpToBottom() { scrollToBottomAfterLayout(true); }
    void syncNearBottom();

    // --- User scrolling (from the list) -----------------------------------------
    void onUserScroll();
    void onUserScrollSessionStart();
    void onUserScrollSessionEnd();
    void onUserScrollUpIntent();
    void breakStickToBottomFromUserScroll();

    // --- Content changes --------------------------------------------------------
    void scheduleLayoutSync();
    void scheduleStreamFollowScroll();
    void onStreamSurfaceChanged();
    void onDisplayCacheUpdated();
    // The message listener; `loadingAtBuild`: the transcript was loading when
    // the panel last showed it.
    void onMessagesChanged(const MessageTriple& next, const std::optional<LastMessage>& last, bool loadingAtBuild);

    // --- Chats and reveal -------------------------------------------------------
    void onSelectedChatChanged();
    void onLastTabClosed();
    void tryCompleteInitialChatReveal();
    // After the panel's first frame, with a tab open.
    void startRevealAfterFirstFrame();

Q_SIGNALS:
    // `_nearBottom` or a fade changed.
    void flagsChanged();

private:
    bool autoScrollAllowed() const { return !m_host.isTranscriptAutoScrollSuppressed(); }
    double distanceToEnd() const;
    bool isNearBottom() const;
    bool isAtBottom() const;
    void stick();
    void syncStickToBottom();
    void cancelAutoScrollFollow();
    void smoothScrollToBottomOnce();
    void snapToBottomIfNeeded();
    void jumpScrollTo(double target);
    void followStreamBottom();
    void beginRevealStickGrace();
    void settleScrollToBottomAfterReveal();
    void scheduleRevealScrollPass();
    void runRevealScrollPass();
    void finishRevealSettle();
    void afterFrame(std::function<void()> callback);
    void setFlags(bool nearBottom, bool topFade, bool bottomFade);

    AiChatScrollFollowHost& m_host;
    AiChatScrollPosition& m_position;
    std::unique_ptr<AppTimer> m_layoutSyncTimer;
    std::unique_ptr<AppTimer> m_streamFollowTimer;
    std::unique_ptr<AppTimer> m_userScrollEndTimer;
    bool m_stickToBottom = true;
    bool m_nearBottom = true;
    bool m_showTopFade = false;
    bool m_showBottomFade = false;
    bool m_userScrolling = false;
    bool m_smoothScrollInFlight = false;
    bool m_programmaticScroll = false;
    bool m_revealPending = false;
    bool m_revealSettling = false;
    std::optional<QString> m_revealedChatId;
    std::optional<QString> m_lastMessageId;
    std::optional<qint64> m_revealStickGraceUntilMs;
    std::optional<double> m_lastScrollPixels;
    double m_revealLastMaxExtent = -1;
    int m_revealStablePasses = 0;
    int m_revealPasses = 0;
    std::optional<MessageTriple> m_previousTriple;
};
