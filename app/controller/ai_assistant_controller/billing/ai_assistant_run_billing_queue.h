#pragma once
// The stream events' billing, put on the turn's billing chain: the estimate
// hold once a turn shows billable work, and a run's merged usage, which the
// billing charges once per run id (once per leg without one).

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"

class AiAssistantRunBillingQueue final : public AiRunBillingQueue {
public:
    explicit AiAssistantRunBillingQueue(AiAssistantBilling& billing) : m_billing(billing) {}

    void queueBillableWorkFloorDebit(const AiTurnContext& context) override
    {
        m_billing.enqueueBillableWorkFloorDebit(context.chatId);
    }
    void queueRunBilling(const AiTurnContext& context, const std::optional<QString>& runId,
                         const AiVertexUsage& usage) override
    {
        m_billing.enqueueCursorRunBilling(context.chatId, runId.value_or(QString()), usage);
    }

private:
    AiAssistantBilling& m_billing;
};
