#pragma once
// What the user can do with a failed or a finished turn: retry the reply to
// a user message whose turn failed (also the automatic resume from the
// durable checkpoint), remove such a message with its failed replies, move
// it back into the composer with its attachments, give feedback on a reply
// once, and build a reviewed plan. Each action needs the right to edit the
// project and answers a text for the user, or none when it went ahead.

#include "controller/ai_assistant_controller/turn/ai_message_actions_side.h"
#include "model/message/message_attachment_model.h"
#include "model/message/message_model.h"
#include "model/ai/ai_response_feedback_rating.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantOutgoingContext;
class AiAssistantPromptSend;
class AiAssistantTurns;
class AiChatMessageEdits;
class AiChatMessageState;
struct AiTurnContext;

class AiFailedTurnRecovery {
public:
    static inline const QString wait = QStringLiteral("Wait for the current response to finish.");
    static inline const QString restoredPartly =
        QStringLiteral("Message moved to composer, but some attachments could not be restored.");
    static inline const QString feedbackAlreadySent = QStringLiteral("Feedback was already submitted for this response.");
    static inline const QString feedbackFailed = QStringLiteral("Could not save feedback. Please try again.");
    static inline const QString buildPlanPrompt = QStringLiteral("Build this plan now. Implement it completely:");
    static inline const QString buildPlanInParallelPrompt = QStringLiteral(
        "Build this plan in parallel. Split independent work into Task subagents and implement everything:");
    static inline const QString restoreFolderPrefix = QStringLiteral("orvane_chat_attach_restore_");

    // The chats and their list, the turns, the delivery, the message state and edits, the composer and its draft,
    // and the road a retried prompt takes again (its context and send).
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantChatList& chatList;
        AiAssistantComposer& composer;
        AiAssistantComposerDraft& composerDraft;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiAssistantOutgoingContext& outgoingContext;
        AiAssistantPromptSend& promptSend;
        AiChatMessageState& messageState;
        AiChatMessageEdits& messageEdits;
    };

    explicit AiFailedTurnRecovery(Pieces pieces) : m_pieces(pieces) {}
    AiFailedTurnRecovery(const AiFailedTurnRecovery&) = delete;
    AiFailedTurnRecovery& operator=(const AiFailedTurnRecovery&) = delete;

    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId);
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString userMessageId);
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString userMessageId);
    // In order, one after the other; those that cannot be restored are left out.
    QCoro::Task<QList<ChatPendingAttachmentModel>> pendingAttachmentsFromMessageAttachments(
        QList<MessageAttachmentModel> attachments);
    // The bytes (kept, else downloaded) in a new temporary folder under a
    // sanitised name; none without a storage path or bytes.
    QCoro::Task<std::optional<ChatPendingAttachmentModel>> pendingAttachmentFromMessageAttachment(
        MessageAttachmentModel attachment);

    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString messageId, QString comment,
                                                               AiResponseFeedbackRating rating);
    // What the feedback on `message` sends.
    AiResponseFeedbackSubmission feedbackSubmission(const MessageModel& message, const QString& userId,
                                                    const QString& comment, AiResponseFeedbackRating rating);
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString messageId, bool parallel);

private:
    std::optional<QString> commonRefusal(const QString& noTabText) const;
    QCoro::Task<void> retryBound(AiTurnContext context, MessageModel message);

    Pieces m_pieces;
};
