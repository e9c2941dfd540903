#pragma once
// What a prompt's send (ai_assistant_prompt_send.h) needs of the rest of the
// assistant and of the application, as small interfaces:
//
//   AiSendGate               the workspace as the send guards see it: open
//                            tabs, the editor lock, the codebase index, the
//                            selected chat;
//   AiPromptSendChatSide     the chat list's part: drafts written to the
//                            cloud, a chat created, a chat touched;
//   AiPromptSendStores       reading attachments from disk, the cloud file
//                            store and the user message's document;
//   AiPromptSendAccount      the signed-in user and the turn's billing;
//   AiPromptSendQueueSide    the chat's prompt queue (ai_assistant_prompt_queue.h);
//   AiInstantComposerReplies answering a stray input without the agent;
//   AiAgentMediaStaging      the agent's images, staged media and overlay.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/message/message_attachment_model.h"
#include "model/message/message_model.h"
#include "services/ai/models/ai_model_catalog.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class AiSendGate {
public:
    virtual ~AiSendGate() = default;
    virtual bool hasOpenChatTab() const = 0;
    // The project editor lock lets the signed-in user edit the project.
    virtual bool mayEditProject() const = 0;
    // Why the codebase index holds sends back now, none when it does not.
    virtual std::optional<QString> indexSendBlockReason() const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;

protected:
    AiSendGate() = default;
    AiSendGate(const AiSendGate&) = default;
    AiSendGate& operator=(const AiSendGate&) = default;
};

class AiPromptSendChatSide {
public:
    virtual ~AiPromptSendChatSide() = default;
    virtual bool isDraftChat(const QString& chatId) const = 0;
    // Writes a local draft chat to the cloud; false when that failed.
    virtual QCoro::Task<bool> persistDraftChat(QString chatId) = 0;
    // A new chat, selected; none when none could be made.
    virtual QCoro::Task<std::optional<QString>> createChat() = 0;
    // The chat's update time is now (and its title `title` when given).
    virtual void touchChat(const QString& chatId, const std::optional<QString>& title) = 0;

protected:
    AiPromptSendChatSide() = default;
    AiPromptSendChatSide(const AiPromptSendChatSide&) = default;
    AiPromptSendChatSide& operator=(const AiPromptSendChatSide&) = default;
};

class AiPromptSendStores {
public:
    virtual ~AiPromptSendStores() = default;
    virtual std::optional<QByteArray> readLocalBytes(const QString& path) = 0;
    // The download address, none when the upload failed.
    virtual QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString mimeType,
                                                            QString storagePath) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) = 0;
    // Saves the user message under the chat's messages path; none on
    // success, else the error. The send bounds the wait.
    virtual QCoro::Task<std::optional<QString>> saveUserMessage(QString messagesPath, MessageModel message) = 0;

protected:
    AiPromptSendStores() = default;
    AiPromptSendStores(const AiPromptSendStores&) = default;
    AiPromptSendStores& operator=(const AiPromptSendStores&) = default;
};

class AiPromptSendAccount {
public:
    virtual ~AiPromptSendAccount() = default;
    // A user is signed in and is not a guest.
    virtual bool isSignedInMember() const = 0;
    // The balance pre-check's refusal for the text, or none.
    virtual std::optional<QString> insufficientTokensMessage(const QString& text) = 0;
    // The model that billing charges the turn for.
    virtual AiModelOption billingExecutionModel() const = 0;
    virtual void bindTurnBillingRates(const QString& chatId, const AiModelOption& model) = 0;
    virtual void clearPendingTurnBilling(const QString& chatId) = 0;

protected:
    AiPromptSendAccount() = default;
    AiPromptSendAccount(const AiPromptSendAccount&) = default;
    AiPromptSendAccount& operator=(const AiPromptSendAccount&) = default;
};

class AiPromptSendQueueSide {
public:
    virtual ~AiPromptSendQueueSide() = default;
    virtual bool isEditingQueuedPromptForChat(const QString& chatId) const = 0;
    virtual QCoro::Task<void> commitQueuedPromptEditFromComposer(QString text) = 0;
    virtual bool isDrainingQueue(const QString& chatId) const = 0;
    virtual int queuedPromptCount(const QString& chatId) const = 0;
    // Queues the text (chips and attachments of the composer go with it);
    // false when it could not be queued.
    virtual bool enqueuePrompt(const QString& text, const QString& chatId) = 0;
    virtual void unblockPromptQueueDrain(const QString& chatId) = 0;

protected:
    AiPromptSendQueueSide() = default;
    AiPromptSendQueueSide(const AiPromptSendQueueSide&) = default;
    AiPromptSendQueueSide& operator=(const AiPromptSendQueueSide&) = default;
};

class AiInstantComposerReplies {
public:
    virtual ~AiInstantComposerReplies() = default;
    // The input is answered here instead of by the agent.
    virtual bool answersWithoutAgent(bool hasAttachments, bool hasContextChips, const QString& rawText) = 0;
    // Delivers the local answer to the chat and ends its turn.
    virtual QCoro::Task<void> deliverInstantComposerReply(AiTurnContext context, QString rawText) = 0;

protected:
    AiInstantComposerReplies() = default;
    AiInstantComposerReplies(const AiInstantComposerReplies&) = default;
    AiInstantComposerReplies& operator=(const AiInstantComposerReplies&) = default;
};

// The bytes of one uploaded attachment for the agent (read at most once per launch).
using AiAttachmentBytesReader = std::function<QCoro::Task<std::optional<QByteArray>>(MessageAttachmentModel)>;

class AiAgentMediaStaging {
public:
    virtual ~AiAgentMediaStaging() = default;
    // The images the agent gets ({"data", "mimeType"} maps), key frames of
    // videos included.
    virtual QCoro::Task<QVariantList> imagesForAttachments(QList<MessageAttachmentModel> attachments,
                                                           AiAttachmentBytesReader reader) = 0;
    // Copies the media into the project; the staged project paths.
    virtual QCoro::Task<QStringList> stageMediaAttachments(QString projectRoot, QString projectTypeId,
                                                           QList<MessageAttachmentModel> attachments,
                                                           AiAttachmentBytesReader reader,
                                                           QStringList imageNames) = 0;
    // The part of the task message that tells the agent about the media.
    virtual std::optional<QString> buildAgentOverlay(const QList<MessageAttachmentModel>& attachments,
                                                     int imageCount, const QStringList& stagedPaths) = 0;

protected:
    AiAgentMediaStaging() = default;
    AiAgentMediaStaging(const AiAgentMediaStaging&) = default;
    AiAgentMediaStaging& operator=(const AiAgentMediaStaging&) = default;
};
