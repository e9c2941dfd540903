/*
 * Carries out the user's actions on failed or finished turns as coroutines that check first, then
 * change state, and answer with a text or nothing. Retry, delete and edit begin with the same
 * refusal check, while feedback and plan building make their own. Retry binds a turn to the chat
 * and puts the stored message through context preparation and launch again. Edit first copies the
 * attachments to disk, then removes the message through the delete action, then fills the
 * composer. The working state lives in the referenced pieces, which have to outlive this object
 * and its running coroutines.
 */
#include "controller/ai_assistant_controller/recovery/ai_failed_turn_recovery.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/chat_attachment_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

// The order picks the text when several conditions hold: with no open conversation and a busy
// turn, the caller's own text wins over the request to wait.
std::optional<QString> AiFailedTurnRecovery::commonRefusal(const QString& noTabText) const
{
    if (!m_pieces.chatList.hasOpenConversation())
        return noTabText;
    if (!m_pieces.messageState.side().canEditProject())
        return AiPromptSendGuard::viewOnly;
    if (m_pieces.messageState.isBusyForActions())
        return wait;
    return std::nullopt;
}

// --- Retry -------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiFailedTurnRecovery::retryAssistantResponse(QString userMessageId)
{
    if (std::optional<QString> refusal = commonRefusal(QStringLiteral("Start a conversation to retry.")))
        co_return refusal;
    AiChatMessageState& state = m_pieces.messageState;
    if (!state.canRetryAssistantResponse(userMessageId))
        co_return QStringLiteral("This message cannot be retried.");
    const std::optional<MessageModel> message = state.messageById(userMessageId);
    if (!message)
        co_return AiChatMessageEdits::messageNotFound;
    // Asked before a turn is bound, so a refusal leaves the session and the delivery state
    // untouched.
    if (std::optional<QString> refusal = m_pieces.promptSend.retryRefusal(message->content))
        co_return refusal;
    // The message's own chat is used only when nothing is selected. A selected id that is present
    // but empty is not replaced and ends in the refusal below.
    const QString chatId = m_pieces.chats.selectedChatId().value_or(message->chatId);
    if (chatId.isEmpty() || m_pieces.chats.activeMessagesPath().value_or(QString()).isEmpty())
        co_return AiAssistantPromptSend::workspaceNotReadyRefusal;
    // The lambda keeps its own copy of the message, so the bound turn does not depend on the
    // message list staying unchanged.
    auto retrying = m_pieces.turns.runWithTurn(
        chatId, [this, message = *message](AiTurnContext context) { return retryBound(context, message); });
    // From here on the answer is none however the turn ends, because retryBound returns no result
    // to pass on.
    co_await retrying;
    co_return std::nullopt;
}

// Both parameters are taken by value, so the coroutine frame owns them across the suspensions
// below.
QCoro::Task<void> AiFailedTurnRecovery::retryBound(AiTurnContext context, MessageModel message)
{
    AiAssistantTurns& turns = m_pieces.turns;
    const QString chatId = context.chatId;
    // An abort mark left from the chat's earlier turn would make the check after context
    // preparation end this retry before it launched.
    turns.clearUserAbortedTurn(chatId);
    m_pieces.delivery.clearDeliveryErrorForUserMessage(message.uid);
    {
        // The session reference stays inside this block and is gone before the first co_await, so
        // it is not held while other code may change the turns.
        AiActiveTurnSession& session = turns.turnFor(context);
        session.captureContextMessages(m_pieces.chats.messages());
        session.setResumeFromDurableCheckpoint(true);
        session.begin();
        AiAssistantPromptSend::beginOutgoingTurn(session, message.uid);
    }
    // Started without waiting: the retry goes on while the pending status is being set.
    GuardedScope::start(m_pieces.delivery.setUserMessageAssistantDeliveryStatus(
        MessageAssistantDeliveryStatus::pending, message.uid, false));
    m_pieces.host.notifyUi();
    // Gives up control right after notifyUi, so the pending state can be shown before context
    // preparation begins.
    auto frame = AiAssistantTurns::yieldUiFrame();
    co_await frame;

    auto preparing = m_pieces.outgoingContext.prepareContextForOutgoingTurn(context, message.content);
    co_await preparing;
    // The user may stop the turn while the context is being prepared. The pipeline is then closed
    // for this chat and nothing is launched.
    if (turns.isUserAbortedTurn(chatId)) {
        m_pieces.promptSend.finalizeAbortedOutgoingPipeline(chatId);
        co_return;
    }
    auto launching = m_pieces.promptSend.launchRetriedTurn(context, message);
    co_await launching;
}

// --- Delete and edit -------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiFailedTurnRecovery::deleteFailedUserMessage(QString userMessageId)
{
    if (std::optional<QString> refusal = commonRefusal(QStringLiteral("Start a conversation to remove messages.")))
        co_return refusal;
    if (!m_pieces.messageState.canDeleteFailedUserMessage(userMessageId))
        co_return QStringLiteral("This message cannot be removed.");
    // The ids are collected once, before the first deletion, so the loop does not depend on a
    // message list that shrinks as it runs.
    const QStringList ids =
        AiAssistantDeliveryHelper::failedTurnMessageIdsForDeletion(m_pieces.chats.messages(), userMessageId);
    // Deletion goes one by one and stops at the first failure. With three ids and a failure on the
    // second, the first stays deleted, the third is not tried and the delivery error is kept.
    for (const QString& id : ids) {
        auto deleting = m_pieces.messageEdits.deleteSingleChatMessage(id);
        if (std::optional<QString> failure = co_await deleting)
            co_return failure;
    }
    m_pieces.delivery.clearDeliveryErrorForUserMessage(userMessageId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AiFailedTurnRecovery::editFailedUserMessage(QString userMessageId)
{
    if (std::optional<QString> refusal = commonRefusal(QStringLiteral("Start a conversation to edit messages.")))
        co_return refusal;
    AiChatMessageState& state = m_pieces.messageState;
    // Editing asks the permission for deleting, because moving the message to the composer removes
    // it from the chat.
    if (!state.canDeleteFailedUserMessage(userMessageId))
        co_return QStringLiteral("This message cannot be edited.");
    const std::optional<MessageModel> message = state.messageById(userMessageId);
    if (!message || message->role != MessageRole::user)
        co_return QStringLiteral("Could not find this message.");
    // The attachment tokens stay in the text until the composer strips them.
    const QString text = message->content.trimmed();
    // Text of spaces alone counts as empty, but a message with attachments and no text can still
    // be edited.
    if (text.isEmpty() && message->attachments.isEmpty())
        co_return QStringLiteral("Nothing to edit in this message.");

    // The attachments are read back before the deletion, while the message that refers to them
    // still exists.
    auto restoring = pendingAttachmentsFromMessageAttachments(message->attachments);
    const QList<ChatPendingAttachmentModel> restored = co_await restoring;
    // The delete action repeats the refusal checks, which matters because a turn may have started
    // or the edit right been lost during the downloads. On failure the composer keeps what it
    // held.
    auto deleting = deleteFailedUserMessage(userMessageId);
    if (std::optional<QString> failure = co_await deleting)
        co_return failure;
    AiAssistantComposerDraft& draft = m_pieces.composerDraft;
    draft.clearComposerError();
    draft.restoreComposerFromDraft(restored, text);
    m_pieces.host.notifyUi();
    // A partial restore is reported although the edit went through: with three attachments and two
    // restored, the message is already in the composer when this text is returned.
    if (restored.size() < message->attachments.size())
        co_return restoredPartly;
    co_return std::nullopt;
}

QCoro::Task<QList<ChatPendingAttachmentModel>> AiFailedTurnRecovery::pendingAttachmentsFromMessageAttachments(
    QList<MessageAttachmentModel> attachments)
{
    QList<ChatPendingAttachmentModel> restored;
    for (const MessageAttachmentModel& attachment : attachments) {
        auto restoring = pendingAttachmentFromMessageAttachment(attachment);
        if (std::optional<ChatPendingAttachmentModel> one = co_await restoring)
            restored << *one;
    }
    co_return restored;
}

QCoro::Task<std::optional<ChatPendingAttachmentModel>> AiFailedTurnRecovery::pendingAttachmentFromMessageAttachment(
    MessageAttachmentModel attachment)
{
    // Trimming changes this coroutine's own copy, so a path of spaces counts as missing and the
    // read below gets the trimmed path.
    attachment.storagePath = attachment.storagePath.trimmed();
    if (attachment.storagePath.isEmpty())
        co_return std::nullopt;
    auto reading = m_pieces.promptSend.readAttachmentBytesForCursor(attachment);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return std::nullopt;
    // QTemporaryDir replaces the X characters to make a unique folder, so two attachments with the
    // same file name do not overwrite each other.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(restoreFolderPrefix + QStringLiteral("XXXXXX")));
    if (!folder.isValid())
        co_return std::nullopt;
    // The folder holds the composer's copy until the message is sent again.
    folder.setAutoRemove(false);
    const QString path = QDir(folder.path()).filePath(ChatAttachmentHelper::sanitizeFileName(attachment.fileName));
    QFile file(path);
    // QFile buffers its writes, so a full disk may show up only at the flush. Automatic removal is
    // already off, hence the explicit remove on failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.flush()) {
        folder.remove();
        co_return std::nullopt;
    }
    file.close();
    ChatPendingAttachmentModel pending;
    // The stored id is kept when there is one; a new one is made only for an empty id.
    pending.id = attachment.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : attachment.id;
    pending.fileName = attachment.fileName;
    pending.mimeType = attachment.mimeType;
    // A stored size below 1 gives way to the real byte count: 0 with 2048 bytes read becomes 2048,
    // while a stored 5000 is kept as it is.
    pending.sizeBytes = attachment.sizeBytes < 1 ? bytes->size() : attachment.sizeBytes;
    pending.localPath = path;
    co_return pending;
}

// --- Feedback ----------------------------------------------------------------------------

AiResponseFeedbackSubmission AiFailedTurnRecovery::feedbackSubmission(const MessageModel& message,
                                                                    const QString& userId, const QString& comment,
                                                                    AiResponseFeedbackRating rating)
{
    AiResponseFeedbackSubmission submission;
    submission.agentMode = AiAgentModeX::id(m_pieces.composer.effectiveAgentMode());
    submission.chatId = message.chatId;
    submission.rating = rating;
    submission.comment = comment;
    AiChatDisplayHelper::ParseOptions options;
    options.projectTypeId = m_pieces.chats.selectedProjectTypeId();
    // Whether files changed is derived from the reply's text, parsed for the selected project
    // type, and not from the files themselves.
    submission.hadFileChanges = AiChatDisplayHelper::parse(message.content, options).hasFileChanges;
    submission.messageId = message.uid;
    const AiActiveTurnSession* bound = m_pieces.turns.boundTurn();
    const QString tier = bound ? bound->pendingTurnModelTier().value_or(QString()) : QString();
    // Without a bound turn, or with a tier that is empty or only spaces, the composer's current
    // model id is sent instead.
    submission.modelTier = tier.trimmed().isEmpty() ? m_pieces.composer.resolvedFirebaseModelId() : tier;
    submission.projectId = message.projectId;
    submission.responseText = message.content;
    submission.userMessageId = m_pieces.messageState.userMessageIdBeforeAssistant(message.uid);
    submission.userUid = userId;
    return submission;
}

QCoro::Task<std::optional<QString>> AiFailedTurnRecovery::submitResponseFeedback(QString messageId, QString comment,
                                                                                AiResponseFeedbackRating rating)
{
    AiChatMessageState& state = m_pieces.messageState;
    AiMessageActionsSide& side = state.side();
    // The lock is checked first, so a reply already answered for gets the same text whatever the
    // sign-in or edit state is.
    if (state.isResponseFeedbackLocked(messageId))
        co_return feedbackAlreadySent;
    const std::optional<QString> userId = side.signedInUserId();
    if (!userId || !side.isSignedInMember())
        co_return QStringLiteral("Sign in to send feedback.");
    if (!side.canEditProject())
        co_return QStringLiteral("Only the active editor can send feedback.");
    const std::optional<MessageModel> message = state.messageById(messageId);
    if (!message || message->role != MessageRole::assistant)
        co_return QStringLiteral("Could not find this response.");
    // Starts as failed, and a standard exception while building or sending the submission ends as
    // failed too, so the user gets a text instead of an error passing up.
    AiResponseFeedbackSubmitResult result = AiResponseFeedbackSubmitResult::failed;
    try {
        auto submitting = side.submitFeedback(feedbackSubmission(*message, *userId, comment, rating));
        result = co_await submitting;
    } catch (const std::exception&) {
        result = AiResponseFeedbackSubmitResult::failed;
    }
    if (result == AiResponseFeedbackSubmitResult::failed)
        co_return feedbackFailed;
    // A failed submission returns before this point and can be tried again. An existing one locks
    // the reply as well, so the next attempt stops at the first check without another call.
    state.lockResponseFeedback(messageId);
    if (result == AiResponseFeedbackSubmitResult::alreadyExists)
        co_return feedbackAlreadySent;
    co_return std::nullopt;
}

// --- Plans -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiFailedTurnRecovery::buildPlanFromMessage(QString messageId, bool parallel)
{
    if (!m_pieces.chats.selectedChatId())
        co_return QStringLiteral("Start a conversation first.");
    const std::optional<QString> body = m_pieces.messageState.planBodyForMessage(messageId);
    if (!body)
        co_return QStringLiteral("No reviewable plan on this message.");
    // The composer's mode is switched before the send and is not switched back here, even when
    // sendPrompt refuses.
    m_pieces.composer.setAgentMode(parallel ? AiAgentMode::multitask : AiAgentMode::agent);
    const QString prompt = (parallel ? buildPlanInParallelPrompt : buildPlanPrompt) + QStringLiteral("\n\n") + *body;
    auto sending = m_pieces.promptSend.sendPrompt(prompt);
    // The refusal of sendPrompt, if there is one, becomes this action's answer.
    co_return co_await sending;
}
