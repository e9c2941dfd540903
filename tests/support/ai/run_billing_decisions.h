#pragma once
// Stands in for the turn's billing in tests of the stream events: it takes
// the once-per-run decision the billing takes (a run id once, usage without
// one once per leg) and marks the usage billed, without any debit, so those
// tests see what the events asked for apart from the billing's own rules.

#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"

class RunBillingDecisions final : public AiRunBillingQueue {
public:
    explicit RunBillingDecisions(AiAssistantTurns& turns) : m_turns(turns) {}
    void queueBillableWorkFloorDebit(const AiTurnContext&) override {}
    void queueRunBilling(const AiTurnContext& context, const std::optional<QString>& runId,
                         const AiVertexUsage& usage) override
    {
        AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
        if (!session || usage.isEmpty())
            return;
        const auto legBilled = [session] { return AiActiveTurnSession::Testing(*session).billing().vertexUsageBilled; };
        const auto setLegBilled = [session](bool billed) { AiActiveTurnSession::Testing(*session).billing().vertexUsageBilled = billed; };
        if (AiCursorUsageBillingHelper::shouldBillRunUsage(AiActiveTurnSession::Testing(*session).billing().billedVertexUsageKeys, legBilled, runId))
            AiCursorUsageBillingHelper::markRunUsageBilled(AiActiveTurnSession::Testing(*session).billing().billedVertexUsageKeys, runId, setLegBilled);
    }

private:
    AiAssistantTurns& m_turns;
};
