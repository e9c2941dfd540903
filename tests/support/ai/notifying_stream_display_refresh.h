#pragma once
// A stream display refresh for tests of the stream events: where a refresh
// is due it asks for one change notification; patches do nothing.

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"

class NotifyingStreamDisplayRefresh final : public AiStreamDisplayRefresh {
public:
    explicit NotifyingStreamDisplayRefresh(AiAssistantHost& host) : m_host(host) {}
    void scheduleThinkingTipPatch(const AiTurnContext&) override {}
    void patchLiveProcessLog(const AiTurnContext&, bool) override {}
    void rebuildStreamDisplayCache(const AiTurnContext&) override { m_host.notifyUi(); }
    void requestThrottledStreamUiNotify(const AiTurnContext&) override { m_host.notifyUi(); }

private:
    AiAssistantHost& m_host;
};
