#pragma once
// What the assistant does when the application goes to the background, comes
// back, or its window regains focus: it measures the time away, has the
// sidecar checked after it, and re-syncs the selected chat's transcript and
// live stream surface (at most once per resyncGap unless the chat is busy,
// its list is empty or its transcript must be restored).

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantTurns;
struct AiMessageListMarks;

// The pieces a resync reaches (the transcript restore, the stream surface,
// the durable resume, the sidecar check).
class AiForegroundSide {
public:
    virtual ~AiForegroundSide() = default;
    // Started, not awaited: skipped while a protected turn runs; an unhealthy sidecar is reloaded.
    virtual void checkSidecarAfterTimeAway(std::chrono::milliseconds away) = 0;
    virtual void tryAutomaticDurableResume(const QString& chatId) = 0;
    virtual void ensureSessionForOpenProject() = 0;
    // The selected chat ends with a user message without a valid answer.
    virtual bool selectedChatHasOrphanUserTurn() = 0;
    virtual void restoreRicherTranscript(const QString& chatId) = 0;
    virtual void loadMessagesForSelectedChat() = 0;
    virtual void catchUpVisibleStreamSurface(const QString& chatId) = 0;
    virtual void reconcileDeliveryStatuses() = 0;
    // Runs `afterFrame` once the next frame is drawn.
    virtual void requestFrame(std::function<void()> afterFrame) = 0;
    virtual void ensureMinimumStreamingChrome(const QString& chatId) = 0;
    virtual void patchLiveProcessLog(const QString& chatId) = 0;
    virtual void notifyStreamSurface() = 0;
};

class AiAssistantForegroundResync {
public:
    static constexpr std::chrono::milliseconds resyncGap{300};

    AiAssistantForegroundResync(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                AiForegroundSide& side, AiMessageListMarks& marks);

    void onAppLifecyclePaused();
    void onAppLifecycleResumed();
    void onWindowFocusGained();
    void resyncVisibleChatUiAfterForeground();

    const std::optional<QDateTime>& appPausedAt() const { return m_appPausedAt; }

private:
    void afterFrame(const QString& chatId, bool busy, bool needsRestore);

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiForegroundSide& m_side;
    std::optional<QDateTime> m_appPausedAt;
    std::optional<qint64> m_lastForegroundUiResyncAtMs;
    AiMessageListMarks& m_marks;
};
