#pragma once
// Least form of the post-turn critic and fix pass, until it lands: the
// agent's answer stands as it is.

#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"

class AiTurnCriticPassLeast final : public AiTurnCriticPass {
public:
    QCoro::Task<void> runCursorHarnessCriticAndFix(AiTurnContext, bool) override { co_return; }
};
