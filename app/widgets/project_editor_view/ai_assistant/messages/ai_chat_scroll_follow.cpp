/*
 * Decides when the transcript list moves to its end and publishes the near-bottom and fade flags.
 * Content events lead to a layout sync, a stream follow or a smooth scroll, while user events
 * clear the stick flag or set it again. Delayed callbacks read that flag afresh when they run,
 * because the user may have scrolled since they were scheduled. The programmatic-scroll flag tells
 * the panel's own moves from the user's, so it has to be set before the position is moved.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_scroll_follow.h"

#include "infra/clock/app_clock.h"
#include "services/scrivel/frame_scheduler.h"

#include <algorithm>
#include <cmath>

AiChatScrollFollow::AiChatScrollFollow(AiChatScrollFollowHost& host, AiChatScrollPosition& position, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_position(position)
    , m_layoutSyncTimer(AppClock::instance().createTimer())
    , m_streamFollowTimer(AppClock::instance().createTimer())
    , m_userScrollEndTimer(AppClock::instance().createTimer())
{
}

AiChatScrollFollow::~AiChatScrollFollow()
{
    // The timer callbacks capture a raw this, so none of them may fire once destruction has begun.
    m_layoutSyncTimer->stop();
    m_streamFollowTimer->stop();
    m_userScrollEndTimer->stop();
}

std::chrono::milliseconds AiChatScrollFollow::durationForScrollDelta(double delta)
{
    const double a = std::abs(delta);
    if (a < minScrollDistance)
        return std::chrono::milliseconds(0);
    // A move of 50 px gives 511 and is raised to 520 ms, 500 px gives 790 ms, and 2000 px gives
    // 1720 and is cut to 1200 ms.
    const double ms = std::clamp(std::round(480 + 0.62 * a), 520.0, 1200.0);
    return std::chrono::milliseconds(qint64(ms));
}

void AiChatScrollFollow::afterFrame(std::function<void()> callback)
{
    FrameScheduler::instance().addPostFrameCallback(this, std::move(callback));
}

// --- distances and flags ----------------------------------------------------------

double AiChatScrollFollow::distanceToEnd() const
{
    return m_position.maxExtent() - m_position.offset();
}

bool AiChatScrollFollow::isNearBottom() const
{
    // Content that fits the view has nothing to scroll and counts as near the bottom. With an
    // extent of 500, offset 437 (63 left) is near and 436 (64 left) is not.
    return m_position.maxExtent() <= 0 || distanceToEnd() < nearBottomDistance;
}

bool AiChatScrollFollow::isAtBottom() const
{
    return m_position.maxExtent() <= 0 || distanceToEnd() <= atBottomDistance;
}

bool AiChatScrollFollow::isUserScrollBlockingFollow() const
{
    // The wait after a scroll session still counts as user scrolling, so following stays off until
    // the end timer has fired.
    return m_userScrolling || m_userScrollEndTimer->isActive();
}

bool AiChatScrollFollow::inRevealStickGrace() const
{
    return m_revealStickGraceUntilMs && AppClock::instance().monotonicMs() < *m_revealStickGraceUntilMs;
}

void AiChatScrollFollow::setFlags(bool nearBottom, bool topFade, bool bottomFade)
{
    // Callers run this on each scroll step, so unchanged flags must not raise the signal.
    if (nearBottom == m_nearBottom && topFade == m_showTopFade && bottomFade == m_showBottomFade)
        return;
    m_nearBottom = nearBottom;
    m_showTopFade = topFade;
    m_showBottomFade = bottomFade;
    Q_EMIT flagsChanged();
}

void AiChatScrollFollow::syncNearBottom()
{
    // Without extents the distances mean nothing, so the list is reported as resting at the bottom
    // with no fades.
    if (!m_position.hasExtents()) {
        setFlags(true, false, false);
        return;
    }
    const double max = m_position.maxExtent();
    const double offset = m_position.offset();
    // A fade shows only where content continues past that edge. With an extent of 500, offset 0
    // gives just the bottom fade, 200 gives both, and 500 gives just the top one.
    setFlags(isNearBottom(), max > fadeThreshold && offset > fadeThreshold,
             max > fadeThreshold && offset < max - fadeThreshold);
}

void AiChatScrollFollow::stick()
{
    m_stickToBottom = true;
}

void AiChatScrollFollow::syncStickToBottom()
{
    // This can only set the stick flag; clearing it is left to breakStickToBottomFromUserScroll().
    if (!m_stickToBottom && m_position.hasExtents() && isAtBottom())
        stick();
}

// --- scrolling by the panel -------------------------------------------------------

void AiChatScrollFollow::scrollToBottomAfterLayout(bool animated)
{
    if (!autoScrollAllowed())
        return;
    // Sticking and the near-bottom flag take effect at once, while the move waits a frame so that
    // the extent can take in the new content.
    stick();
    setFlags(true, m_showTopFade, m_showBottomFade);
    afterFrame([this, animated] {
        // The user may have scrolled up during that frame, and this request must not pull the view
        // back.
        if (!m_stickToBottom)
            return;
        if (animated)
            smoothScrollToBottomOnce();
        else
            snapToBottomIfNeeded();
    });
}

void AiChatScrollFollow::smoothScrollToBottomOnce()
{
    if (!autoScrollAllowed() || !m_position.hasExtents())
        return;
    const double distance = distanceToEnd();
    if (distance == 0)
        return;
    // A second request during an animation is dropped; the end callback and later content changes
    // deal with what was added meanwhile.
    if (std::abs(distance) < minScrollDistance || m_smoothScrollInFlight)
        return;
    m_smoothScrollInFlight = true;
    m_programmaticScroll = true;
    // The animation may end after this object is gone, so the callback checks the guarded pointer
    // before it touches a member.
    const QPointer self(this);
    m_position.animateTo(m_position.maxExtent(), durationForScrollDelta(distance), [this, self] {
        if (!self)
            return;
        m_programmaticScroll = false;
        m_smoothScrollInFlight = false;
        syncNearBottom();
        // The target was the extent at the start, so content added during the animation leaves the
        // view short of the end. A rest of up to 28 px is closed with a jump, unless the user has
        // unstuck the view in the meantime.
        if (m_stickToBottom && m_position.hasExtents() && distanceToEnd() <= snapAfterAnimationDistance)
            snapToBottomIfNeeded();
    });
}

void AiChatScrollFollow::snapToBottomIfNeeded()
{
    if (!autoScrollAllowed() || !m_stickToBottom || isUserScrollBlockingFollow() || !m_position.hasExtents())
        return;
    if (distanceToEnd() >= minScrollDistance)
        jumpScrollTo(m_position.maxExtent());
}

void AiChatScrollFollow::jumpScrollTo(double target)
{
    // The flag covers the jump itself, so that an onUserScroll() raised by it does not unstick the
    // view.
    m_programmaticScroll = true;
    m_position.jumpTo(std::clamp(target, 0.0, std::max(0.0, m_position.maxExtent())));
    m_programmaticScroll = false;
    // The next user move is measured from where the jump landed; an older offset could make it
    // look like a move in the wrong direction.
    m_lastScrollPixels = m_position.offset();
    syncNearBottom();
}

// --- user scrolling ---------------------------------------------------------------

void AiChatScrollFollow::onUserScrollSessionStart()
{
    if (m_programmaticScroll)
        return;
    // A pending end from the previous session would otherwise run in the middle of this one and
    // could stick the view again.
    m_userScrollEndTimer->stop();
    m_userScrolling = true;
    cancelAutoScrollFollow();
}

void AiChatScrollFollow::onUserScrollSessionEnd()
{
    if (m_programmaticScroll)
        return;
    m_userScrolling = false;
    // Sticking again is decided only after this delay, from where the view has come to rest. If it
    // is at the end, a layout sync catches up with content that arrived while following was
    // blocked.
    m_userScrollEndTimer->start(userScrollEndDelay, false, [this] {
        syncStickToBottom();
        syncNearBottom();
        if (m_stickToBottom)
            scheduleLayoutSync();
    });
}

void AiChatScrollFollow::onUserScrollUpIntent()
{
    // Acts only when there is something to break. It does not test the programmatic flag, so an
    // upward intent also counts during the panel's own smooth scroll.
    if (!m_stickToBottom && !m_smoothScrollInFlight && !m_revealSettling && !inRevealStickGrace())
        return;
    m_revealSettling = false;
    breakStickToBottomFromUserScroll();
}

void AiChatScrollFollow::breakStickToBottomFromUserScroll()
{
    cancelAutoScrollFollow();
    // A grace period left running would let the next message change stick the view again, against
    // the user's scroll.
    m_revealStickGraceUntilMs.reset();
    m_smoothScrollInFlight = false;
    m_programmaticScroll = false;
    m_stickToBottom = false;
}

void AiChatScrollFollow::cancelAutoScrollFollow()
{
    // Drops only the pending moves. The stick flag stays, so a session that ends at the bottom
    // goes on following.
    m_layoutSyncTimer->stop();
    m_streamFollowTimer->stop();
}

void AiChatScrollFollow::onUserScroll()
{
    const std::optional<double> previous = m_lastScrollPixels;
    const double offset = m_position.offset();
    m_lastScrollPixels = offset;
    // Half a pixel of tolerance keeps rounding from counting as a move: from 300, an offset of
    // 299.6 is ignored and 299.4 unsticks. Without an earlier offset there is no direction to
    // judge.
    const bool movedUp = m_userScrolling && previous && offset < *previous - upwardMoveThreshold;
    if (!m_programmaticScroll && (m_position.userScrollsTowardsEarlier() || movedUp)) {
        m_revealSettling = false;
        breakStickToBottomFromUserScroll();
    } else if (!m_programmaticScroll && !m_revealSettling && !m_userScrolling) {
        // Reached only outside a user session; within one, sticking again waits for the end timer.
        syncStickToBottom();
    }
    syncNearBottom();
}

// --- following content changes ----------------------------------------------------

void AiChatScrollFollow::scheduleLayoutSync()
{
    // An active timer is left to run, so a burst of changes shares one sync at most 64 ms after
    // the first of them.
    if (m_userScrolling || m_userScrollEndTimer->isActive() || m_layoutSyncTimer->isActive())
        return;
    m_layoutSyncTimer->start(layoutSyncDelay, false, [this] {
        if (m_userScrolling || m_userScrollEndTimer->isActive() || m_position.userScrollsTowardsEarlier())
            return;
        syncNearBottom();
        if (m_stickToBottom && !isUserScrollBlockingFollow())
            snapToBottomIfNeeded();
    });
}

void AiChatScrollFollow::scheduleStreamFollowScroll()
{
    if (m_userScrolling || m_userScrollEndTimer->isActive())
        return;
    m_streamFollowTimer->start(streamFollowDelay, false, [this] {
        if (m_stickToBottom && !m_revealSettling && !isUserScrollBlockingFollow())
            followStreamBottom();
    });
}

void AiChatScrollFollow::followStreamBottom()
{
    if (m_stickToBottom && !m_revealSettling && !isUserScrollBlockingFollow())
        snapToBottomIfNeeded();
}

void AiChatScrollFollow::onStreamSurfaceChanged()
{
    if (!autoScrollAllowed() || isUserScrollBlockingFollow())
        return;
    // When unstuck, the layout sync moves nothing and only refreshes the flags, since the content
    // may have grown below the view.
    if (m_stickToBottom)
        scheduleStreamFollowScroll();
    else
        scheduleLayoutSync();
}

void AiChatScrollFollow::onDisplayCacheUpdated()
{
    if (!autoScrollAllowed() || isUserScrollBlockingFollow())
        return;
    // The rows that a pending reveal waits for may have just arrived. If that starts a settle, its
    // own passes do the scrolling and no timer is needed.
    tryCompleteInitialChatReveal();
    if (m_host.isTranscriptLoading() || m_revealSettling || !m_stickToBottom)
        return;
    if (m_host.isStreamingOrFinishingInSelectedChat())
        scheduleStreamFollowScroll();
    else
        scheduleLayoutSync();
}

void AiChatScrollFollow::onMessagesChanged(const MessageTriple& next, const std::optional<LastMessage>& last,
                                           bool loadingAtBuild)
{
    const std::optional<MessageTriple> previous = m_previousTriple;
    // Stored even when the change is ignored below, so that the next call compares with the latest
    // state and not with one from before loading.
    m_previousTriple = next;
    if ((previous && *previous == next) || loadingAtBuild)
        return;
    const bool countChanged = !previous || previous->count != next.count;
    const bool streamStarted = next.streaming && !(previous && previous->streaming);
    const bool finishingStarted = next.finishing && !(previous && previous->finishing);
    if (countChanged || streamStarted) {
        if (m_revealedChatId != m_host.selectedChatId())
            tryCompleteInitialChatReveal();
        const bool isNew = last && QString(last->id) != m_lastMessageId.value_or(QString());
        m_lastMessageId = last ? std::optional<QString>(last->id) : std::nullopt;
        // A stream start or a new user message brings the view down even if the user had scrolled
        // away; other new messages do so only while stuck or in the grace period.
        const bool forced = streamStarted || (isNew && last->isUser);
        if (!forced && !m_stickToBottom && !inRevealStickGrace())
            return;
        // A stream start jumps and the rest scroll smoothly: going from 4 to 5 messages animates,
        // and streaming turned on at 5 jumps.
        if (forced || !isUserScrollBlockingFollow())
            scrollToBottomAfterLayout(!streamStarted);
        return;
    }
    if (finishingStarted && (m_stickToBottom || inRevealStickGrace()) && !isUserScrollBlockingFollow()) {
        scrollToBottomAfterLayout(true);
        return;
    }
    if (!m_stickToBottom && !inRevealStickGrace())
        scheduleLayoutSync();
    else
        scheduleStreamFollowScroll();
}

// --- chats and reveal -------------------------------------------------------------

void AiChatScrollFollow::onSelectedChatChanged()
{
    if (!m_host.selectedChatId()) {
        m_revealPending = false;
        m_revealedChatId.reset();
        m_revealSettling = false;
        m_revealStickGraceUntilMs.reset();
        m_lastMessageId.reset();
        return;
    }
    // Forgetting the revealed chat makes the call at the end treat this one as new, even if it was
    // shown before.
    m_revealedChatId.reset();
    m_revealPending = false;
    m_revealSettling = false;
    m_lastMessageId.reset();
    m_userScrolling = false;
    m_userScrollEndTimer->stop();
    setFlags(m_nearBottom, false, false);
    // An empty chat gets the grace period, so that messages arriving shortly after still bring the
    // view to the end.
    if (m_host.displayMessageCount() == 0) {
        beginRevealStickGrace();
    } else {
        stick();
        setFlags(true, false, false);
    }
    tryCompleteInitialChatReveal();
}

void AiChatScrollFollow::onLastTabClosed()
{
    m_revealPending = false;
    m_revealedChatId.reset();
    m_lastMessageId.reset();
}

void AiChatScrollFollow::tryCompleteInitialChatReveal()
{
    if (m_host.isTranscriptLoading()) {
        m_revealPending = true;
        return;
    }
    const std::optional<QString> chatId = m_host.selectedChatId();
    if (!chatId)
        return;
    const int count = m_host.displayMessageCount();
    if (m_host.isLoadingMessages() && count == 0) {
        m_revealPending = true;
        return;
    }
    if (count == 0) {
        m_revealPending = false;
        m_revealedChatId = chatId;
        return;
    }
    // A pending reveal runs even for a chat already marked as revealed, as when its transcript
    // went back to loading.
    if (m_revealedChatId != chatId || m_revealPending) {
        m_revealPending = false;
        m_revealedChatId = chatId;
        beginRevealStickGrace();
        if (!m_revealSettling && autoScrollAllowed())
            settleScrollToBottomAfterReveal();
    }
}

void AiChatScrollFollow::startRevealAfterFirstFrame()
{
    m_revealPending = m_host.isTranscriptLoading();
    if (m_revealPending)
        return;
    const std::optional<QString> chatId = m_host.selectedChatId();
    if (!chatId)
        return;
    m_revealedChatId = chatId;
    if (autoScrollAllowed())
        settleScrollToBottomAfterReveal();
}

void AiChatScrollFollow::beginRevealStickGrace()
{
    stick();
    setFlags(true, m_showTopFade, m_showBottomFade);
    // Each call restarts the window: begun at 1000 ms, it holds until just before 1450 ms.
    m_revealStickGraceUntilMs = AppClock::instance().monotonicMs() + revealStickGrace.count();
}

void AiChatScrollFollow::settleScrollToBottomAfterReveal()
{
    if (m_revealSettling)
        return;
    beginRevealStickGrace();
    m_revealSettling = true;
    // No real extent is negative, so the first pass always records its extent and never counts as
    // stable.
    m_revealLastMaxExtent = -1;
    m_revealStablePasses = 0;
    m_revealPasses = 0;
    cancelAutoScrollFollow();
    scheduleRevealScrollPass();
}

void AiChatScrollFollow::scheduleRevealScrollPass()
{
    afterFrame([this] {
        if (m_revealSettling)
            runRevealScrollPass();
    });
}

void AiChatScrollFollow::runRevealScrollPass()
{
    if (!m_revealSettling)
        return;
    // Passes without extents count too, so a list that is never laid out still ends the settle on
    // the ninth call.
    if (++m_revealPasses > maxRevealPasses) {
        finishRevealSettle();
        return;
    }
    if (m_position.hasExtents()) {
        if (m_stickToBottom && !isUserScrollBlockingFollow() && distanceToEnd() >= minScrollDistance)
            jumpScrollTo(m_position.maxExtent());
        // Read after the jump, which can bring estimated rows into view and change the extent.
        // Extents of 900, 1200, 1200 and 1200 finish on the fourth pass, the second that repeats
        // 1200.
        const double max = m_position.maxExtent();
        if (max != m_revealLastMaxExtent) {
            m_revealLastMaxExtent = max;
            m_revealStablePasses = 0;
        } else if (++m_revealStablePasses >= stableRevealPasses) {
            finishRevealSettle();
            return;
        }
    }
    scheduleRevealScrollPass();
}

void AiChatScrollFollow::finishRevealSettle()
{
    if (!m_revealSettling)
        return;
    m_revealSettling = false;
    // One more frame lets the last layout change take effect before the final snap. After a user
    // scroll both conditions are false, so the view stays where it is.
    afterFrame([this] {
        if (m_stickToBottom || inRevealStickGrace()) {
            stick();
            setFlags(true, m_showTopFade, m_showBottomFade);
            snapToBottomIfNeeded();
        }
        syncNearBottom();
    });
}
