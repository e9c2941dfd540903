#pragma once
// The application's side of the project load and the automatic resume: the
// billing intents, the agent sidecar's runs, the agent's questions, the
// failed-turn recovery, the transport's resume log, the assistant's copy of
// the project's files (read from disk at the load, with the chats' worktrees
// restored) and the restore of a turn an
// earlier run of the program lost.

#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/recovery/ai_failed_turn_recovery.h"

class AiAgentRunTransport;
class AiAssistantBilling;
class AiAssistantProjectFiles;
class AiChatWorktrees;
class AiToolsSendNeighbour;
class AiTurnRestoreFromRunLog;

class ApplicationProjectLoadSide final : public AiProjectLoadSide {
public:
    struct Pieces {
        AiAssistantBilling& billing;
        AiAgentRunTransport& transport;
        AiToolsSendNeighbour& toolsSend;
        AiFailedTurnRecovery& recovery;
        const AiChatMessageState& state;
        AiAssistantProjectFiles& files;
        AiTurnRestoreFromRunLog& restore;
        AiChatWorktrees& worktrees;
    };
    explicit ApplicationProjectLoadSide(Pieces pieces)
        : m_billing(pieces.billing), m_transport(pieces.transport), m_toolsSend(pieces.toolsSend),
          m_recovery(pieces.recovery), m_state(pieces.state), m_files(pieces.files), m_restore(pieces.restore),
          m_worktrees(pieces.worktrees)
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
    QCoro::Task<void> loadProjectFiles() override;
    QCoro::Task<bool> restoreLostTurn(QString chatId) override;
    void logResume(const QString& outcome, const std::optional<QString>& detail) override;

private:
    AiAssistantBilling& m_billing;
    AiAgentRunTransport& m_transport;
    AiToolsSendNeighbour& m_toolsSend;
    AiFailedTurnRecovery& m_recovery;
    const AiChatMessageState& m_state;
    AiAssistantProjectFiles& m_files;
    AiTurnRestoreFromRunLog& m_restore;
    AiChatWorktrees& m_worktrees;
};
