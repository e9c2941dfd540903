#include "controller/ai_assistant_controller/ai_stream_event_least_neighbours.h"

#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "controller/ai_assistant_controller/ai_assistant_turns.h"
#include "services/ai/ai_cursor_usage_billing_helper.h"

void AiLeastRunBillingQueue::queueRunBilling(const AiTurnContext& context, const std::optional<QString>& runId,
                                             const AiVertexUsage& usage)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session || usage.isEmpty())
        return;
    const auto legBilled = [session] { return session->vertexUsageBilled; };
    const auto setLegBilled = [session](bool billed) { session->vertexUsageBilled = billed; };
    if (AiCursorUsageBillingHelper::shouldBillRunUsage(session->billedVertexUsageKeys, legBilled, runId))
        AiCursorUsageBillingHelper::markRunUsageBilled(session->billedVertexUsageKeys, runId, setLegBilled);
}

void AiLeastStreamDisplayRefresh::rebuildStreamDisplayCache(const AiTurnContext&)
{
    m_host.notifyUi();
}

void AiLeastStreamDisplayRefresh::requestThrottledStreamUiNotify(const AiTurnContext&)
{
    m_host.notifyUi();
}
