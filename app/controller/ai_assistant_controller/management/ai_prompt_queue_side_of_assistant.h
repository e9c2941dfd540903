#pragma once
// What the prompt queue reads of the assistant's other pieces: unanswered
// questions of the selected chat (they hold its queue), a user message still
// without its reply, and the stop of a chat's turn as a user interrupt.

#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/stop/ai_assistant_stop_path.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"

class AiPromptQueueSideOfAssistant final : public AiPromptQueueSide {
public:
    AiPromptQueueSideOfAssistant(const AiChatMessageState& state, AiAssistantDelivery& delivery,
                                 AiAssistantStopPath& stop)
        : m_state(state), m_delivery(delivery), m_stop(stop)
    {
    }
    bool hasUnansweredQuestionsInSelectedChat() const override { return m_state.hasUnansweredQuestionsInSelectedChat(); }
    bool selectedChatHasOrphanUserTurn() const override { return m_delivery.selectedChatHasOrphanUserTurn(); }
    QCoro::Task<void> abortTurnForUserInterrupt(QString chatId) override
    {
        return m_stop.abortChatTurnForUserInterrupt(std::move(chatId));
    }

private:
    const AiChatMessageState& m_state;
    AiAssistantDelivery& m_delivery;
    AiAssistantStopPath& m_stop;
};
