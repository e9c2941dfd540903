#pragma once
// Least form of the chat's prompt queue drain until the prompt queue lands:
// no prompt is ever queued, so there is nothing to send next.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiPromptQueueDrainLeast final : public AiPromptQueueDrain {
public:
    void processNextQueuedPrompt(const QString& chatId) override { (void)chatId; }
};
