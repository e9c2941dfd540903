#include "controller/ai_assistant_controller/controller_ai_assistant.h"

QCoro::Task<void> ControllerAiAssistant::abortActiveTurnForWorkspaceLeave()
{
    co_return;
}
