#pragma once
// The road of a prompt from the composer's send to the agent turn's start.
// `sendPrompt` decides in a fixed order whether the text is sent now, queued
// behind the chat's running turn, or refused with a text for the composer;
// a send then runs bound to the chat: the attachments are uploaded, the user
// message is shown, saved (at most 20 s) and the chat touched, the context is
// prepared, the model and its rates are bound, and the agent turn is launched
// and awaited. A stop by the user is checked after every await and wound up
// in one place (`finalizeAbortedOutgoingPipeline`).
//
// A failure before the message is saved puts the composer back as it was;
// after the save, the message stays in the chat.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "model/message/message_attachment_model.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class AiAgentMediaStaging;
class AiAgentTurnStarter;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantHost;
class AiAssistantOutgoingContext;
class AiAssistantTurns;
class AiInstantComposerReplies;
class AiPromptSendAccount;
class AiPromptSendChatSide;
class AiPromptSendQueueSide;
class AiPromptSendStores;
class AiSendGate;
struct AiActiveTurnSession;
struct AiContextPlan;

class AiAssistantPromptSend final : public AiOutgoingPipelineEnd {
public:
    static constexpr std::chrono::seconds userMessageSaveBound{20};
    static inline const QString signInRefusal = QStringLiteral("Sign in to use Orvane AI.");
    static inline const QString unsupportedModelRefusal = QStringLiteral(
        "This models are not supported for Orvane AI chat. Choose a text model, or enable Auto / MAX.");
    static inline const QString noProjectRefusal = QStringLiteral("No project selected — wait a moment and try again.");
    static inline const QString waitForQueueRefusal = QStringLiteral("Wait for queued messages to send first.");
    static inline const QString queueFailedRefusal =
        QStringLiteral("Could not queue a follow-up for this conversation.");
    static inline const QString draftPersistRefusal =
        QStringLiteral("Could not start conversation. Check your connection and try again.");
    static inline const QString workspaceNotReadyRefusal =
        QStringLiteral("Workspace not ready — wait for the project to load, then try again.");
    static inline const QString saveFailedRefusal =
        QStringLiteral("Could not save your message. Check your connection and try again.");

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
        AiAssistantComposerDraft& draft;
        AiAssistantOutgoingContext& context;
    };
    struct Neighbours {
        AiSendGate& gate;
        AiPromptSendChatSide& chatSide;
        AiPromptSendStores& stores;
        AiPromptSendAccount& account;
        AiInstantComposerReplies& instantReplies;
        AiAgentMediaStaging& media;
        AiAgentTurnStarter& starter;
    };
    AiAssistantPromptSend(Pieces pieces, Neighbours neighbours);
    AiAssistantPromptSend(const AiAssistantPromptSend&) = delete;
    AiAssistantPromptSend& operator=(const AiAssistantPromptSend&) = delete;
    // The chat's prompt queue, which sends through here: it joins before the first send.
    void useQueue(AiPromptSendQueueSide& queue) { m_neighbours.queue = &queue; }
    // Another account side in place of the one given (tests).
    void useAccount(AiPromptSendAccount& account) { m_neighbours.account = &account; }

    // None when the prompt was sent, queued or ended quietly; else the text
    // the composer shows. `fromPromptQueue`: a queued prompt (its chips are
    // already in its text; the queue's own guards hold it back).
    QCoro::Task<std::optional<QString>> sendPrompt(QString text, bool fromPromptQueue = false);
    // A queued prompt with the attachments it was queued with. The composer
    // stays as the user has it: its text, chips, staged attachments and the
    // chat's saved draft belong to the next message. A refusal or a failed
    // upload or save leaves the prompt to the queue.
    QCoro::Task<std::optional<QString>> sendQueuedPrompt(QString text, QList<ChatPendingAttachmentModel> attachments);
    // The turn's session starts answering the user message: pending id, empty
    // stream text, tool state, stream start and baselines, "Sending…".
    static void beginOutgoingTurn(AiActiveTurnSession& session, const QString& userMessageId);
    // --- A failed user message answered again (ai_assistant_prompt_retry.cpp) ---
    // The account, model, project and wallet guards of a send, in order.
    std::optional<QString> retryRefusal(const QString& text);
    // Inside the retry bound to the message's chat, after its context was
    // prepared: binds the composer's model, then the instant reply or the
    // agent turn answers the message (it is not saved again).
    QCoro::Task<void> launchRetriedTurn(AiTurnContext context, MessageModel message);
    // Winds up the half-sent turn of a chat the user stopped; nothing for a
    // chat that was not stopped.
    void finalizeAbortedOutgoingPipeline(const QString& chatId) override;

    // --- The outgoing message -------------------------------------------------
    static QString finalizeOutgoingUserMessage(const QList<MessageAttachmentModel>& attachments, const QString& text);
    static QString defaultContentForAttachments(const QList<MessageAttachmentModel>& attachments);
    static QString attachmentStoragePath(const QString& projectId, const QString& chatId, const QString& messageId,
                                         const QString& fileName);
    // The bridge's note for the agent, taken once.
    void setPendingFirebaseAgentNote(std::optional<QString> note) { m_pendingFirebaseAgentNote = std::move(note); }
    QString consumeFirebaseAgentNote(const QString& text);
    // Work the bridge still owes the chat; dropped by a send that is not an answer.
    void setPendingFirebaseBridgeWork(std::optional<QString> work) { m_pendingFirebaseBridgeWork = std::move(work); }
    bool hasPendingFirebaseBridgeWork() const { return m_pendingFirebaseBridgeWork.has_value(); }

    // The bytes of an uploaded attachment for the agent: the byte cache, else a download.
    QCoro::Task<std::optional<QByteArray>> readAttachmentBytesForCursor(MessageAttachmentModel attachment);

    struct UploadResult {
        QList<MessageAttachmentModel> attachments;
        std::optional<QString> error;
    };
    QCoro::Task<UploadResult> uploadPendingAttachments(QString chatId, QString messageId,
                                                       QList<ChatPendingAttachmentModel> pending, QString projectId);

private:
    // A send from the queue that carries its own attachments leaves the composer alone.
    using QueuedAttachments = std::optional<QList<ChatPendingAttachmentModel>>;
    QCoro::Task<std::optional<QString>> send(QString text, bool fromPromptQueue, QueuedAttachments queued);
    QCoro::Task<std::optional<QString>> sendStep(AiTurnContext context, QString raw, QString outgoing,
                                                 bool fromPromptQueue, QueuedAttachments queued);
    QCoro::Task<void> launchAgentTurn(AiTurnContext context, QString projectId, QString text,
                                      QList<MessageAttachmentModel> attachments);
    void bindLiveComposerConfigForTurn(const AiTurnContext& context);
    void markStreaming(const AiTurnContext& context);
    void clearStreaming(const AiTurnContext& context);
    QCoro::Task<std::optional<QString>> saveUserMessage(QString messagesPath, MessageModel message);
    void takeMessageBack(const AiTurnContext& context, const MessageModel& message);
    bool aborted(const AiTurnContext& context) const;

    Pieces m_pieces;
    struct NeighbourPointers {
        AiSendGate* gate;
        AiPromptSendChatSide* chatSide;
        AiPromptSendStores* stores;
        AiPromptSendAccount* account;
        AiPromptSendQueueSide* queue;
        AiInstantComposerReplies* instantReplies;
        AiAgentMediaStaging* media;
        AiAgentTurnStarter* starter;
    } m_neighbours;
    std::optional<QString> m_pendingFirebaseAgentNote;
    std::optional<QString> m_pendingFirebaseBridgeWork;
};
