#pragma once
// The running application's neighbours of the stop path: the assistant's
// billing and settlement chain, the agent sidecar (through the run transport
// and the sidecar process), the chat's message documents, the turn start's
// after-run steps and the selected chat's composer. The agent's questions are
// ai_bridge_handlers_of_assistant.h's.

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"

class AiAgentRunTransport;
class AiAssistantAgentRun;
class AiAssistantBilling;
class AiAssistantChats;
class AiAssistantComposerDraft;
class AiAssistantDelivery;
class AiAssistantTranscriptLoader;
class AiAssistantTurnStart;
class AiTurnConversation;

// The stop path's billing (the assistant's billing and settlement chain), the
// agent sidecar (through the run transport and the sidecar process), the
// chat's message documents and the turn start's own after-run steps.
class AiStopPathOfAssistant final : public AiStopBilling,
                                    public AiStopSidecar,
                                    public AiStopMessageStore,
                                    public AiStopTurnSteps {
public:
    struct Pieces {
        AiAssistantBilling& billing;
        AiAssistantDelivery& delivery;
        AiAgentRunTransport& transport;
        AiAssistantAgentRun& run;
        AiAssistantChats& chats;
        AiAssistantTranscriptLoader& transcript;
        AiTurnConversation& conversation;
    };
    explicit AiStopPathOfAssistant(Pieces pieces) : m_p(pieces) {}
    // The turn start is made after the stop path it uses.
    void setTurnStart(AiAssistantTurnStart* start) { m_start = start; }

    // --- AiStopBilling ---
    AiTurnBillingWorkSnapshot captureWorkSnapshot(const AiActiveTurnSession& session) override;
    void persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                     const AiActiveTurnSession& session) override;
    void scheduleSettlement(const QString& chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot) override;
    void clearPendingTurnBilling(AiActiveTurnSession& session) override;
    QCoro::Task<void> flushStreamBilling(QString chatId) override;
    void clearTurnCredentials(AiActiveTurnSession& session) override;
    QCoro::Task<void> waitForSettlementChain() override;
    void persistOpenTurnIntents(const QString& projectId) override;
    QCoro::Task<void> recoverOpenIntents() override;

    // --- AiStopSidecar ---
    QCoro::Task<bool> cancelRun(QString runId) override;
    QCoro::Task<bool> appearsWedgedOrBusy() override;
    QCoro::Task<void> forceRecycle(QString cause) override;
    void forceFreshAgent(const QString& chatId) override;

    // --- AiStopMessageStore ---
    std::optional<QString> messagesPathForChat(const QString& chatId) override;
    QCoro::Task<std::optional<MessageModel>> saveMessage(QString messagesPath, MessageModel message) override;
    bool isDeleted(const QString& messageId) override;
    QCoro::Task<void> deleteMessage(QString messagesPath, MessageModel saved) override;

    // --- AiStopTurnSteps ---
    void applyPendingSdkModeSwitch(const AiTurnContext& context) override;
    QStringList chatEditedFilePaths(const QString& chatId) override;

private:
    Pieces m_p;
    AiAssistantTurnStart* m_start = nullptr;
};

// The selected chat's composer, and the context window's caches that a
// sealed partial reply makes stale.
class AiStopComposerOfDraft final : public AiStopComposer {
public:
    AiStopComposerOfDraft(AiAssistantChats& chats, AiAssistantComposerDraft& draft, AiTurnContextNeighbour& context)
        : m_chats(chats), m_draft(draft), m_context(context)
    {
    }
    void showComposerError(const QString& chatId, const QString& error, const std::optional<QString>& code) override;
    void invalidateContextCaches() override { m_context.invalidateContextCaches(); }

private:
    AiAssistantChats& m_chats;
    AiAssistantComposerDraft& m_draft;
    AiTurnContextNeighbour& m_context;
};
