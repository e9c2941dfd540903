#pragma once
// Least forms of the stream event neighbours until their parts land: the
// display asks for one change notification where a refresh is due, and the
// context usage report and the agent's questions take nothing. (The billing
// is the turn's own, ai_assistant_run_billing_queue.h.)

#include "controller/ai_assistant_controller/ai_stream_event_neighbours.h"

class AiAssistantHost;

class AiLeastStreamDisplayRefresh final : public AiStreamDisplayRefresh {
public:
    explicit AiLeastStreamDisplayRefresh(AiAssistantHost& host) : m_host(host) {}
    void scheduleThinkingTipPatch(const AiTurnContext&) override {}
    void patchLiveProcessLog(const AiTurnContext&, bool) override {}
    void rebuildStreamDisplayCache(const AiTurnContext&) override;
    void requestThrottledStreamUiNotify(const AiTurnContext&) override;

private:
    AiAssistantHost& m_host;
};

class AiLeastStreamTurnContextSink final : public AiStreamTurnContextSink {
public:
    void agentToolsAnnounced(const AiTurnContext&, const QStringList&) override {}
    void usageMerged(const AiTurnContext&, const AiCursorUsage&) override {}
    void maybeInjectQuestions(const AiTurnContext&, const CursorStreamEvent&) override {}
};
