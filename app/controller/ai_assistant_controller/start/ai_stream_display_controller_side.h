#pragma once
// The controller's stream display side: the usage chip's refresh is the
// context window's, the tool timer is the tools sender's, and the catch-up
// of logged events is the agent run's.

#include "controller/ai_assistant_controller/turn/ai_stream_display_side.h"

class AiAssistantParts;
class AiToolsSendNeighbour;

class AiStreamDisplayControllerSide final : public AiStreamDisplaySide {
public:
    AiStreamDisplayControllerSide(AiAssistantParts& controller, AiToolsSendNeighbour& tools)
        : m_controller(controller), m_tools(tools)
    {
    }
    void scheduleUsageChipRefresh() override;
    void cancelPendingToolsTimer() override;
    QCoro::Task<void> catchUpDurableEventsForTurn(QString chatId, QString projectId) override;

private:
    AiAssistantParts& m_controller;
    AiToolsSendNeighbour& m_tools;
};
