#pragma once
// The application's side of the project load and the automatic resume: the
// billing intents, the agent sidecar's runs, the agent's questions, the
// failed-turn recovery and the transport's resume log. The
// project's files are not reloaded yet: the assistant keeps no copies of
// them and no worktree is restored.

#include "controller/ai_assistant_controller/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/ai_failed_turn_recovery.h"

class AiAgentRunTransport;
class AiAssistantBilling;
class AiToolsSendNeighbour;

class ApplicationProjectLoadSide final : public AiProjectLoadSide {
public:
    ApplicationProjectLoadSide(AiAssistantBilling& billing, AiAgentRunTransport& transport,
                               AiToolsSendNeighbour& toolsSend, AiFailedTurnRecovery& recovery,
                               const AiChatMessageState& state)
        : m_billing(billing), m_transport(transport), m_toolsSend(toolsSend), m_recovery(recovery), m_state(state)
    {
    }
    void keepOpenBillingIntents(const QString& projectId) override;
    void cancelOrphanRun(const QString& runId) override;
    void cancelPendingAskWaiters(const QString& reason) override;
    QCoro::Task<AiCursorRunLifecycle> probeRunLifecycle(QString runId) override;
    std::optional<QString> latestFailedUserMessageId() const override;
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) override
    {
        return m_recovery.retryAssistantResponse(std::move(userMessageId));
    }
    QCoro::Task<void> loadProjectFiles() override { co_return; }
    void logResume(const QString& outcome, const std::optional<QString>& detail) override;

private:
    AiAssistantBilling& m_billing;
    AiAgentRunTransport& m_transport;
    AiToolsSendNeighbour& m_toolsSend;
    AiFailedTurnRecovery& m_recovery;
    const AiChatMessageState& m_state;
};
