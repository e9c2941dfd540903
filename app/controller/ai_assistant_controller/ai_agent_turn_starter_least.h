#pragma once
// Least form of the agent turn start until the real one lands (the key
// check, billing begin, plan, task message and budget): the turn runs the
// agent with the prompt's contents as its task message in the project's
// folder, then the chat's turn is completed and its streaming flags cleared,
// so a send never hangs. The finish (the assistant message) is not made here.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiAssistantAgentRun;
class AiAssistantHost;
class AiAssistantTurns;

class AiAgentTurnStarterLeast final : public AiAgentTurnStarter {
public:
    AiAgentTurnStarterLeast(AiAssistantHost& host, AiAssistantTurns& turns, AiAssistantAgentRun& run)
        : m_host(host), m_turns(turns), m_run(run)
    {
    }
    QCoro::Task<void> startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request) override;

private:
    AiAssistantHost& m_host;
    AiAssistantTurns& m_turns;
    AiAssistantAgentRun& m_run;
};
