#pragma once
// Least form of the prompt queue's drain until the queue lands: there is no
// queued prompt to send next, so nothing is sent.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiPromptQueueDrainLeast final : public AiPromptQueueDrain {
public:
    void processNextQueuedPrompt(const QString&) override {}
};
