#pragma once
// The running application's side of the foreground resync. Least parts until
// their pieces land: the automatic durable resume of a chat (the transcript's
// durable resume), the richer-transcript restore and the orphan check (the
// turn finish's), and the live stream surface's catch-up and placeholder (the
// display refresh's) do nothing; a selected chat is then never taken for an
// orphan, so an idle, shown transcript only asks for a frame.

#include "controller/ai_assistant_controller/ai_assistant_foreground_resync.h"

class ControllerAiAssistant;

class AiForegroundSideOfController final : public AiForegroundSide {
public:
    explicit AiForegroundSideOfController(ControllerAiAssistant& controller) : m_controller(controller) {}

    void checkSidecarAfterTimeAway(std::chrono::milliseconds away) override;
    void tryAutomaticDurableResume(const QString&) override {}
    void ensureSessionForOpenProject() override;
    bool selectedChatHasOrphanUserTurn() override { return false; }
    void restoreRicherTranscript(const QString&) override {}
    void loadMessagesForSelectedChat() override;
    void catchUpVisibleStreamSurface(const QString&) override {}
    void reconcileDeliveryStatuses() override;
    void requestFrame(std::function<void()> afterFrame) override;
    void ensureMinimumStreamingChrome(const QString&) override {}
    void patchLiveProcessLog(const QString& chatId) override;
    void notifyStreamSurface() override;

private:
    ControllerAiAssistant& m_controller;
};
