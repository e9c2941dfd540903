#pragma once
// Least forms of the stream event neighbours until their parts land: billing
// only takes the once-per-run decision (nothing is debited yet), the display
// asks for one change notification where a refresh is due, and the context
// usage report and the agent's questions take nothing.

#include "controller/ai_assistant_controller/ai_stream_event_neighbours.h"

class AiAssistantHost;
class AiAssistantTurns;

class AiLeastRunBillingQueue final : public AiRunBillingQueue {
public:
    explicit AiLeastRunBillingQueue(AiAssistantTurns& turns) : m_turns(turns) {}
    void queueBillableWorkFloorDebit(const AiTurnContext&) override {}
    void queueRunBilling(const AiTurnContext& context, const std::optional<QString>& runId,
                         const AiVertexUsage& usage) override;

private:
    AiAssistantTurns& m_turns;
};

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
