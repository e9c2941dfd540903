#pragma once
// The running application's side of the foreground resync: the automatic
// durable resume of a chat (the project load's), the orphan check (the
// delivery's), the richer-transcript restore (the turn finish's), and the
// live stream surface's catch-up and "Working…" placeholder (the display
// refresh's).

#include "controller/ai_assistant_controller/project/ai_assistant_foreground_resync.h"

class AiAssistantParts;

class AiForegroundSideOfController final : public AiForegroundSide {
public:
    explicit AiForegroundSideOfController(AiAssistantParts& controller) : m_controller(controller) {}

    void checkSidecarAfterTimeAway(std::chrono::milliseconds away) override;
    void tryAutomaticDurableResume(const QString& chatId) override;
    void ensureSessionForOpenProject() override;
    bool selectedChatHasOrphanUserTurn() override;
    void restoreRicherTranscript(const QString& chatId) override;
    void loadMessagesForSelectedChat() override;
    void catchUpVisibleStreamSurface(const QString& chatId) override;
    void reconcileDeliveryStatuses() override;
    void requestFrame(std::function<void()> afterFrame) override;
    void ensureMinimumStreamingChrome(const QString& chatId) override;
    void patchLiveProcessLog(const QString& chatId) override;
    void notifyStreamSurface() override;

private:
    AiAssistantParts& m_controller;
};
