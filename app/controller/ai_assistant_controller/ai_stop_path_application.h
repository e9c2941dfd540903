/*
 * Declares the adapters through which stopping a turn reaches billing, sidecar, message documents
 * and composer, and through which an answer becomes a prompt. Each implements one abstract
 * interface and holds references or a pointer to objects it does not own, so those must live
 * longer than the adapter. Nearly all are complete once constructed; the turn steps are the
 * exception and need setTurnStart afterwards. Tasks take their arguments by value so that these
 * outlive a suspended caller's own strings.
 */
#pragma once
// The running application's neighbours of the stop path and of the agent's
// questions: the assistant's billing and settlement chain, the agent sidecar
// (through the run transport and the sidecar process), the chat's message
// documents, the selected chat's composer and the controller's prompt send.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"

// Names suffice for the references and the pointer kept below, which keeps these headers out of
// the files that include this one.
class AiAgentRunTransport;
class AiAssistantAgentRun;
class AiAssistantBilling;
class AiAssistantChats;
class AiAssistantComposerDraft;
class AiAssistantDelivery;
class AiAssistantTranscriptLoader;
class AiAssistantTurnStart;
class AiTurnConversation;
class ControllerAiAssistant;

// Billing does the work, and the delivery is held only because the settlement chain that
// waitForSettlementChain queues on belongs to it.
class AiStopBillingOfAssistant final : public AiStopBilling {
public:
    AiStopBillingOfAssistant(AiAssistantBilling& billing, AiAssistantDelivery& delivery)
        : m_billing(billing), m_delivery(delivery)
    {
    }
    AiTurnBillingWorkSnapshot captureWorkSnapshot(const AiActiveTurnSession& session) override;
    void persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                     const AiActiveTurnSession& session) override;
    // Returns before the settlement is done. The snapshot is taken by value and moved on, so the
    // caller's session may change afterwards without altering it.
    void scheduleSettlement(const QString& chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot) override;
    void clearPendingTurnBilling(AiActiveTurnSession& session) override;
    QCoro::Task<void> flushStreamBilling(QString chatId) override;
    void clearTurnCredentials(AiActiveTurnSession& session) override;
    // Covers what is on the chain when it is called; a settlement queued later is not waited for.
    QCoro::Task<void> waitForSettlementChain() override;
    void persistOpenTurnIntents(const QString& projectId) override;
    QCoro::Task<void> recoverOpenIntents() override;

private:
    AiAssistantBilling& m_billing;
    AiAssistantDelivery& m_delivery;
};

// Joins two objects with different reach: the transport acts on runs and the sidecar as a whole,
// while the agent run handles the state of a single chat.
class AiStopSidecarOfApplication final : public AiStopSidecar {
public:
    AiStopSidecarOfApplication(AiAgentRunTransport& transport, AiAssistantAgentRun& run)
        : m_transport(transport), m_run(run)
    {
    }
    QCoro::Task<bool> cancelRun(QString runId) override;
    QCoro::Task<bool> appearsWedgedOrBusy() override;
    QCoro::Task<void> forceRecycle(QString cause) override;
    // A plain call, unlike the other methods here, so there is nothing to await.
    void forceFreshAgent(const QString& chatId) override;

private:
    AiAgentRunTransport& m_transport;
    AiAssistantAgentRun& m_run;
};

// The chats supply the paths and the transcript loader supplies the deleted ids; the documents
// themselves are written and removed through a static helper.
class AiStopMessageStoreOfChats final : public AiStopMessageStore {
public:
    AiStopMessageStoreOfChats(AiAssistantChats& chats, AiAssistantTranscriptLoader& transcript)
        : m_chats(chats), m_transcript(transcript)
    {
    }
    std::optional<QString> messagesPathForChat(const QString& chatId) override;
    // nullopt means that nothing was written. Keep the returned message and not the one passed in,
    // because only the returned one has the overflow id of this save.
    QCoro::Task<std::optional<MessageModel>> saveMessage(QString messagesPath, MessageModel message) override;
    bool isDeleted(const QString& messageId) override;
    QCoro::Task<void> deleteMessage(QString messagesPath, MessageModel saved) override;

private:
    AiAssistantChats& m_chats;
    AiAssistantTranscriptLoader& m_transcript;
};

// The selected chat's composer, and the context window's caches that a
// sealed partial reply makes stale.
class AiStopComposerOfDraft final : public AiStopComposer {
public:
    AiStopComposerOfDraft(AiAssistantChats& chats, AiAssistantComposerDraft& draft, AiTurnContextNeighbour& context)
        : m_chats(chats), m_draft(draft), m_context(context)
    {
    }
    // An error for a chat that is not selected is dropped and not kept for later, so it will not
    // appear when the user switches to that chat.
    void showComposerError(const QString& chatId, const QString& error, const std::optional<QString>& code) override;
    void invalidateContextCaches() override { m_context.invalidateContextCaches(); }

private:
    AiAssistantChats& m_chats;
    AiAssistantComposerDraft& m_draft;
    // Needed for the cache call alone; the composer error uses the other two references.
    AiTurnContextNeighbour& m_context;
};

// The conversation is known at construction, but the turn start arrives later, which is why one is
// a reference and the other a pointer.
class AiStopTurnStepsOfStart final : public AiStopTurnSteps {
public:
    explicit AiStopTurnStepsOfStart(AiTurnConversation& conversation) : m_conversation(conversation) {}
    // The turn start is made after the stop path it uses.
    void setTurnStart(AiAssistantTurnStart* start) { m_start = start; }
    // Has no effect before setTurnStart has been called, while chatEditedFilePaths works from the
    // start.
    void applyPendingSdkModeSwitch(const AiTurnContext& context) override;
    QStringList chatEditedFilePaths(const QString& chatId) override;

private:
    AiTurnConversation& m_conversation;
    // Not owned, and null both before setTurnStart and after it has been called with null. If the
    // turn start is destroyed first, this has to be set back to null.
    AiAssistantTurnStart* m_start = nullptr;
};

// Gives the questions a narrow way to send a prompt without knowing the whole controller, which
// must outlive this object.
class AiAnswerPromptSenderOfController final : public AiAnswerPromptSender {
public:
    explicit AiAnswerPromptSenderOfController(ControllerAiAssistant& controller) : m_controller(controller) {}
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) override;

private:
    ControllerAiAssistant& m_controller;
};

// The session reset ends every waiting agent question; no part of the system
// fills the pending-tools timer slot.
class AiToolsSendOfQuestions final : public AiToolsSendNeighbour {
public:
    // The questions object must outlive this adapter, since a session reset calls into it through
    // the stored reference.
    explicit AiToolsSendOfQuestions(AiAssistantAgentQuestions& questions) : m_questions(questions) {}
    void cancelPendingToolsTimer() override {}
    void cancelPendingAskWaiters(const QString& reason) override { m_questions.cancelPendingAskWaiters(reason); }

private:
    AiAssistantAgentQuestions& m_questions;
};
