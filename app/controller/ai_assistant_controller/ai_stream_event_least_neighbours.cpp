/*
 * Both stream display requests end in the same immediate host notification; nothing is cached or
 * throttled here, and the turn context goes unused.
 */
#include "controller/ai_assistant_controller/ai_stream_event_least_neighbours.h"

#include "controller/ai_assistant_controller/ai_assistant_host.h"

void AiLeastStreamDisplayRefresh::rebuildStreamDisplayCache(const AiTurnContext&)
{
    m_host.notifyUi();
}

void AiLeastStreamDisplayRefresh::requestThrottledStreamUiNotify(const AiTurnContext&)
{
    m_host.notifyUi();
}
