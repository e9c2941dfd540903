#pragma once
// Least form of the instant composer replies until they land: every input
// goes to the agent, so nothing is answered locally.

#include "controller/ai_assistant_controller/ai_prompt_send_neighbours.h"

class AiInstantComposerRepliesLeast final : public AiInstantComposerReplies {
public:
    bool answersWithoutAgent(bool, bool, const QString&) override { return false; }
    QCoro::Task<void> deliverInstantComposerReply(AiTurnContext, QString) override { co_return; }
};
