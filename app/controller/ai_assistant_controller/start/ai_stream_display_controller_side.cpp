/*
 * Passes the stream display's requests on to the context window, the tools sender and the agent
 * run, and keeps no state beyond the two references.
 */
#include "controller/ai_assistant_controller/start/ai_stream_display_controller_side.h"

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"

void AiStreamDisplayControllerSide::scheduleUsageChipRefresh()
{
    m_controller.contextWindow().scheduleUsageChipRefresh();
}

void AiStreamDisplayControllerSide::cancelPendingToolsTimer()
{
    m_tools.cancelPendingToolsTimer();
}

// The ids arrive by value and are moved into the agent run's task.
QCoro::Task<void> AiStreamDisplayControllerSide::catchUpDurableEventsForTurn(QString chatId, QString projectId)
{
    auto catchUp = m_controller.agentRun().catchUpDurableEventsForTurn(std::move(chatId), std::move(projectId));
    co_await catchUp;
}
