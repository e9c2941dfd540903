#pragma once
// Loading the assistant for the project open in the editor, and what comes
// back by itself when a chat is shown: the project load drops every turn
// session (cancelling runs that would be orphaned and completing their turn
// waits), restores the tabs, the selection and the stored prompt queues, and
// starts the chats query and the loading of the project's files. A run that
// broke off resumes by itself only when the sidecar still runs it, its chat's
// failed message is in view, and the send guards allow a turn now (a
// view-only project or a busy index resumes nothing).

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

#include <optional>

#include "infra/async/generation.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"

class AiAssistantAgentRun;
class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantPromptQueue;
class AiAssistantTranscriptLoader;
class AiAssistantTurns;
class AiSendGate;

// What the project load and the automatic resume need of the turn's other pieces.
class AiProjectLoadSide {
public:
    virtual ~AiProjectLoadSide() = default;
    // Stores the billing intents of turns still open and schedules their recovery.
    virtual void keepOpenBillingIntents(const QString& projectId) = 0;
    // Cancels a run at the sidecar; nobody waits for it.
    virtual void cancelOrphanRun(const QString& runId) = 0;
    // Every pending agent question ends with `reason`.
    virtual void cancelPendingAskWaiters(const QString& reason) = 0;
    virtual QCoro::Task<AiCursorRunLifecycle> probeRunLifecycle(QString runId) = 0;
    // The newest user message of the shown transcript whose reply failed.
    virtual std::optional<QString> latestFailedUserMessageId() const = 0;
    // Retries the reply to the message; none when it went, else the error.
    virtual QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) = 0;
    // Re-reads the project's files from disk and restores the chats' worktrees.
    virtual QCoro::Task<void> loadProjectFiles() = 0;
    // A turn an earlier run of the program lost comes back from its run log;
    // true when it did.
    virtual QCoro::Task<bool> restoreLostTurn(QString chatId) = 0;
    virtual void logResume(const QString& outcome, const std::optional<QString>& detail) = 0;

protected:
    AiProjectLoadSide() = default;
    AiProjectLoadSide(const AiProjectLoadSide&) = default;
    AiProjectLoadSide& operator=(const AiProjectLoadSide&) = default;
};

class AiAssistantProjectLoad {
public:
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantChatList& chatList;
        AiAssistantDelivery& delivery;
        AiAssistantTranscriptLoader& transcript;
        AiAssistantAgentRun& agentRun;
        AiAssistantPromptQueue& queue;
    };
    AiAssistantProjectLoad(Pieces pieces, AiSendGate& gate, AiProjectLoadSide& side);
    AiAssistantProjectLoad(const AiAssistantProjectLoad&) = delete;
    AiAssistantProjectLoad& operator=(const AiAssistantProjectLoad&) = delete;

    void loadForProject();
    // True from a project load until its files are loaded (at once without a project).
    bool filesLoading() const { return m_filesLoading; }

    // --- When a chat is shown -------------------------------------------------
    QCoro::Task<void> reconcileStaleDurableCheckpoint(QString chatId);
    QCoro::Task<void> tryAutoResumeDurableCheckpoint(QString chatId);
    bool isAutoResumeInFlight(const QString& chatId) const { return m_autoResumeInFlightChatIds.contains(chatId); }

    // --- The panel's flags ----------------------------------------------------
    bool isSelectedChatRestorePending() const;
    bool isSelectedChatTurnFinishing() const;

private:
    void dropTurnSessions();
    QCoro::Task<void> loadFilesAsync(quint64 generation);
    QCoro::Task<void> autoResume(QString chatId);
    bool isDurableResumeEligible(const QString& chatId) const;

    Pieces m_pieces;
    AiSendGate& m_gate;
    AiProjectLoadSide& m_side;
    bool m_filesLoading = false;
    Generation m_load;
    QSet<QString> m_autoResumeInFlightChatIds;
};
