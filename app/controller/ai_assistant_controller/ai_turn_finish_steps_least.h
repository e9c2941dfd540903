#pragma once
// Least form of the after-stream steps and the finish of a turn, until they
// land: the finish ends the chat's turn cleanly (its streaming flags cleared,
// its agent-turn completer settled, listeners notified); the other steps
// have nothing to do, no step is open and nothing is reverted.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiAssistantHost;
class AiAssistantTurns;

namespace AiTurnEndLeast {
// Clears the chat's streaming and active-turn flags, settles its agent-turn
// completer (releasing its session unless a settlement holds it) and notifies.
void endTurn(AiAssistantTurns& turns, AiAssistantHost& host, const QString& chatId);
} // namespace AiTurnEndLeast

class AiTurnFinishStepsLeast final : public AiTurnFinishSteps {
public:
    AiTurnFinishStepsLeast(AiAssistantTurns& turns, AiAssistantHost& host) : m_turns(turns), m_host(host) {}

    QCoro::Task<void> refreshWorkspaceAfterCursorTurn(AiTurnContext, QString) override { co_return; }
    QCoro::Task<int> revertAskModeUnauthorizedWrites(AiTurnContext) override { co_return 0; }
    void noteCursorTurnPathsForCloudSync(const AiTurnContext&) override {}
    void storePlanBodyAfterTurn(const AiTurnContext&, const QString&) override {}
    QStringList openHarnessTodosForTurn(const AiTurnContext&) override { return {}; }
    QCoro::Task<void> persistHarnessCheckpointAfterTurn(AiTurnContext, QStringList) override { co_return; }
    QCoro::Task<void> clearHarnessCheckpoint(AiTurnContext) override { co_return; }
    QCoro::Task<void> finishAgentStream(AiTurnContext context, QString projectId, QString responseText,
                                        bool markTurnSucceeded) override;

private:
    AiAssistantTurns& m_turns;
    AiAssistantHost& m_host;
};
