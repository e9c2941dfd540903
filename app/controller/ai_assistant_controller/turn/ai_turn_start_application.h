#pragma once
// The turn start's neighbours that the application already has: the agent
// sidecar (its client and service), the agent run, and the post-turn critic
// and fix pass, awaited after the stream when the mode asks for it: it checks
// and changes nothing, so the agent's answer stands as it is.

#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"

class AiAssistantAgentRun;

// The agent as the turn start reaches it: the sidecar's client and service,
// the agent run that sends the turn, and the critic pass after it.
class AiTurnAgentOfApplication final : public AiTurnAgentAccess, public AiTurnRunner, public AiTurnCriticPass {
public:
    explicit AiTurnAgentOfApplication(AiAssistantAgentRun& run) : m_run(run) {}

    // --- AiTurnAgentAccess ---
    QCoro::Task<std::optional<QString>> validateApiKey() override;
    QCoro::Task<OrvaneCursorSkillContext> prepareTurn(bool fullContext, QString projectFolder, QString projectTypeId,
                                                      AiSkillTurnSignals signals, QStringList skillIds,
                                                      int skillBudget, std::optional<AiTurnPlan> turnPlan) override;
    void attachWorkspaceToUi(const QString& projectFolder) override;
    QString buildTaskMessage(int contextBudget, const QString& userRequest, const OrvaneCursorSkillContext& skillContext,
                             const AiCursorTaskMessageOptions& options) const override;

    // --- AiTurnRunner ---
    QCoro::Task<void> runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage, QString modelId,
                                         QString projectId, QString workingFolder,
                                         std::optional<AiCursorTurnModelParams> modelParams) override;

    // --- AiTurnCriticPass ---
    QCoro::Task<void> runCursorHarnessCriticAndFix(AiTurnContext, bool) override { co_return; }

private:
    AiAssistantAgentRun& m_run;
};
