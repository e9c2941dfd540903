#pragma once
// Least forms of the stream event neighbours until their parts land: the
// context usage report and the agent's questions take nothing. (The billing
// is the turn's own, ai_assistant_run_billing_queue.h; the display is
// ai_assistant_stream_display.h.)

#include "controller/ai_assistant_controller/ai_stream_event_neighbours.h"

class AiLeastStreamTurnContextSink final : public AiStreamTurnContextSink {
public:
    void agentToolsAnnounced(const AiTurnContext&, const QStringList&) override {}
    void usageMerged(const AiTurnContext&, const AiCursorUsage&) override {}
    void maybeInjectQuestions(const AiTurnContext&, const CursorStreamEvent&) override {}
};
