/*
 * Forwards the turn start's requests to the agent runtime held in the application container and to
 * the agent run given at construction. The runtime is looked up again on each call, while the run
 * is a stored reference that must outlive this object. The asynchronous methods wait for the
 * forwarded task and pass on its result; the others return directly.
 */
#include "controller/ai_assistant_controller/turn/ai_turn_start_application.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/agent/cursor_agent_service.h"

QCoro::Task<std::optional<QString>> AiTurnAgentOfApplication::validateApiKey()
{
    // The task is kept in a local, so it lives in this coroutine's frame until its result is
    // returned.
    auto validating = appContainer().read(cursorAgentRuntime).client().validateApiKey();
    co_return co_await validating;
}

QCoro::Task<OrvaneCursorSkillContext> AiTurnAgentOfApplication::prepareTurn(bool fullContext, QString projectFolder,
                                                                              QString projectTypeId,
                                                                              AiSkillTurnSignals signals,
                                                                              QStringList skillIds, int skillBudget,
                                                                              std::optional<AiTurnPlan> turnPlan)
{
    // The skill prompt comes from a separate runtime and is held by reference across the await, so
    // it must stay valid until preparation ends. The other arguments are by-value parameters,
    // whose copies live in this coroutine's frame.
    OrvaneSkillSystemPrompt& prompt = appContainer().read(orvaneSkillRuntime).prompt();
    auto preparing = appContainer().read(cursorAgentRuntime).service().prepareTurn(prompt, fullContext, projectFolder, projectTypeId,
                                                                signals, skillIds, skillBudget, turnPlan);
    co_return co_await preparing;
}

void AiTurnAgentOfApplication::attachWorkspaceToUi(const QString& projectFolder)
{
    appContainer().read(cursorAgentRuntime).service().attachWorkspaceToUi(projectFolder);
}

QString AiTurnAgentOfApplication::buildTaskMessage(int contextBudget, const QString& userRequest,
                                                     const OrvaneCursorSkillContext& skillContext,
                                                     const AiCursorTaskMessageOptions& options) const
{
    return appContainer().read(cursorAgentRuntime).service().buildTaskMessage(contextBudget, userRequest, skillContext, options);
}

QCoro::Task<void> AiTurnAgentOfApplication::runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage,
                                                             QString modelId, QString projectId, QString workingFolder,
                                                             std::optional<AiCursorTurnModelParams> modelParams)
{
    // Completes only when the run's own task does, so a caller awaiting this method continues
    // after the send has ended, not when it has merely begun.
    auto running = m_run.runCursorAgentSend(chatId, images, taskMessage, modelId, projectId, workingFolder, modelParams);
    co_await running;
}
