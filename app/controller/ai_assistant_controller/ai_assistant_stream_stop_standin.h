#pragma once
// Stand-in for the stop path of a running turn until it lands: stopping a
// turn's stream for a billing failure cancels the chat's stream subscription
// and leaves everything else to the turn's own end. The failure text is
// already in the turn's composer error.

#include "controller/ai_assistant_controller/ai_assistant_billing_neighbours.h"

class AiAssistantTurns;

class AiAssistantStreamStopStandin final : public AiTurnStreamStopper {
public:
    explicit AiAssistantStreamStopStandin(AiAssistantTurns& turns) : m_turns(turns) {}
    QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) override;

private:
    AiAssistantTurns& m_turns;
};
