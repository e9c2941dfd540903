#pragma once
// The application's post-turn critic and fix pass, awaited after the stream
// when the mode asks for it: it checks and changes nothing, so the agent's
// answer stands as it is.

#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"

class AiTurnCriticPassApp final : public AiTurnCriticPass {
public:
    QCoro::Task<void> runCursorHarnessCriticAndFix(AiTurnContext, bool) override { co_return; }
};
