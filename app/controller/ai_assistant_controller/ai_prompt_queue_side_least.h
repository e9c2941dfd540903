#pragma once
// Least form of what the prompt queue reads of the turn's other pieces until
// the question cards, the turn finish and the stop land: no question waits
// for an answer, no user message is left without its reply, and a stop for
// a queued prompt sent at once has nothing to stop (the send then queues it
// behind the running turn, so nothing is lost).

#include "controller/ai_assistant_controller/ai_assistant_prompt_queue.h"

class AiPromptQueueSideLeast final : public AiPromptQueueSide {
public:
    bool hasUnansweredQuestionsInSelectedChat() const override { return false; }
    bool selectedChatHasOrphanUserTurn() const override { return false; }
    QCoro::Task<void> abortTurnForUserInterrupt(QString) override { co_return; }
};
