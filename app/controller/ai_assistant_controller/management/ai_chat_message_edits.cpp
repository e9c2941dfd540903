/*
 * Changes which messages count as context, deletes a single message, and forks a chat up to a
 * chosen user message. The context changes are computed at once and written in the background,
 * whereas deleting and forking await their writes. A deletion clears the message from each place
 * in memory before it asks the cloud, and a fork creates the chat document, copies the messages
 * one by one and selects the new chat last. The methods work on the selected chat and share the
 * pieces' state, so values needed after a suspension are copied beforehand.
 */
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "model/project/project_model.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/message/message_firestore_persistence_helper.h"

#include <QDebug>
#include <QUuid>

#include <stdexcept>

namespace {

// Gives a random UUID of 36 characters, without braces. The id is made here and not by the store,
// so it is known before the write and can be used for both the document and the model.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The empty and default values a new chat starts with.
ChatSessionModel freshChat(const QString& id, const QString& projectId, const QString& title, qint64 budget,
                           const QString& agentModeId)
{
    // One reading of the clock serves both times, so a new chat starts with createdAt equal to
    // updatedAt.
    const QDateTime now = AppClock::instance().nowUtc().toLocalTime();
    ChatSessionModel chat;
    chat.uid = id;
    chat.projectId = projectId;
    chat.title = title;
    chat.contextTokenBudget = budget;
    chat.agentModeId = agentModeId;
    chat.createdAt = now;
    chat.updatedAt = now;
    return chat;
}

} // namespace

std::optional<QString> AiChatMessageEdits::editRefusal() const
{
    if (!m_pieces.messageState.side().canEditProject())
        return AiPromptSendGuard::viewOnly;
    return std::nullopt;
}

// --- Context exclusion ---------------------------------------------------------

std::optional<QString> AiChatMessageEdits::toggleMessageInContext(const QString& messageId)
{
    const ChatSessionModel* chat =
        m_pieces.chats.chatSessionById(m_pieces.chats.selectedChatId().value_or(QString()));
    if (!chat || messageId.isEmpty())
        return std::nullopt;
    if (std::optional<QString> refusal = editRefusal())
        return refusal;
    QStringList excluded = chat->excludedFromContextMessageIds;
    ChatSessionModel::Changes changes;
    // The removal doubles as the test: a count above zero means the message was excluded and now
    // comes back. With [a, b] excluded, toggling b leaves [a], while toggling c gives [a, b, c].
    if (excluded.removeAll(messageId) > 0) {
        m_pieces.contextWindow.invalidateContextCaches();
        // The stored summary may have been made without the message that comes back, so it is
        // emptied together with the id it reaches up to. The two belong together; clearing one
        // alone would leave a summary and a mark that don't match. An empty string is a set value
        // here, unlike a field left out of the changes, as in renameChat.
        changes.conversationSummary = QString();
        changes.conversationSummaryThroughMessageId = QString();
    } else {
        excluded << messageId;
    }
    changes.excludedFromContextMessageIds = excluded;
    changes.updatedAt = AppClock::instance().nowUtc().toLocalTime();
    // The copy with the changes is built before this returns, so the started task doesn't depend
    // on the borrowed chat pointer. The write is not awaited, and its failure doesn't reach the
    // caller.
    GuardedScope::start(m_pieces.session.updateChatSession(chat->copyWith(changes)));
    return std::nullopt;
}

std::optional<QString> AiChatMessageEdits::clearContextExclusions()
{
    const ChatSessionModel* chat =
        m_pieces.chats.chatSessionById(m_pieces.chats.selectedChatId().value_or(QString()));
    if (!chat)
        return std::nullopt;
    if (std::optional<QString> refusal = editRefusal())
        return refusal;
    // Emptying the list brings back every excluded message at once, so the caches and the summary
    // go for the same reason as in toggleMessageInContext. There is no test for an empty list: the
    // chat is written even then.
    m_pieces.contextWindow.invalidateContextCaches();
    const ChatSessionModel cleared = chat->copyWith({.excludedFromContextMessageIds = QStringList(),
                                                     .conversationSummary = QString(),
                                                     .conversationSummaryThroughMessageId = QString(),
                                                     .updatedAt = AppClock::instance().nowUtc().toLocalTime()});
    GuardedScope::start(m_pieces.session.updateChatSession(cleared));
    return std::nullopt;
}

// --- One message -------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiChatMessageEdits::deleteSingleChatMessage(QString messageId)
{
    AiAssistantChats& chats = m_pieces.chats;
    const QString chatId = chats.selectedChatId().value_or(QString());
    if (chats.chatsPath().isEmpty() || chatId.isEmpty())
        co_return noConversation;
    if (std::optional<QString> refusal = editRefusal())
        co_return refusal;
    // Taken as a copy, because the message is removed from the lists below while its overflow id
    // is still needed for the cloud deletion.
    const std::optional<MessageModel> message = m_pieces.messageState.messageById(messageId);
    if (!message)
        co_return messageNotFound;
    const QString path = chats.chatsPath() + QLatin1Char('/') + chatId + QStringLiteral("/Messages");

    AiAssistantTranscriptLoader& transcript = m_pieces.transcript;
    // Noted before the lists are filtered, so the transcript loader knows of the deletion while
    // the cloud still holds the message. The note is taken back below if the deletion fails.
    transcript.noteDeletedMessage(messageId);
    const auto isTheMessage = [&](const MessageModel& each) { return each.uid == messageId; };
    QList<MessageModel> kept = chats.messages();
    kept.removeIf(isTheMessage);
    chats.setMessages(kept);
    m_pieces.chats.messageSnapshots().removeMessage(chatId, messageId);
    transcript.dropStagedMessages(isTheMessage);
    chats.forgetQuestionAnswersOfMessage(messageId);
    m_pieces.chats.messageDisplays().removeMessage(messageId);
    m_pieces.contextWindow.invalidateContextCaches();
    m_pieces.host.notifyUi();

    bool deleted = false;
    try {
        // A long message can continue in further parts, and the id of the next one is passed so
        // that the cascade can reach them. A message without a next part passes an empty id.
        auto deleting = MessageFirestorePersistenceHelper::deleteMessageCascade(
            path, messageId, message->overflowNextPartId.value_or(QString()));
        deleted = co_await deleting;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.deleteSingleChatMessage: " + ErrorText::of(error);
    }
    if (deleted)
        co_return std::nullopt;
    // The deletion was not confirmed, so the loader must no longer treat the message as deleted.
    // The lists in memory are not refilled here.
    transcript.forgetDeletedMessage(messageId);
    co_return deleteFailed;
}

// --- Forking ---------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiChatMessageEdits::forkChatFromMessage(QString messageId)
{
    // The refusal is logged and not returned, because a text answered by this method is read as
    // the new chat's id.
    if (std::optional<QString> refusal = editRefusal()) {
        qWarning().noquote() << "ControllerAiAssistant.forkChatFromMessage: " + *refusal;
        co_return std::nullopt;
    }
    IdeTaskProgressHelper::Options<QString> options;
    options.onSuccess = [](const QString&) { return forkDone; };
    options.onError = [](const QString&) { return forkFailed; };
    try {
        auto running = IdeTaskProgressHelper::run<QString>(
            [this, messageId]() -> QCoro::Task<QString> {
                auto forking = forkChat(messageId);
                const std::optional<QString> created = co_await forking;
                // Turns an empty answer into an exception so that the progress runner takes its
                // error path. Returned as a value, a failed fork would be reported with the
                // success text.
                if (!created)
                    throw std::runtime_error("no chat was created");
                co_return QString(*created);
            },
            forkTitle, options);
        const QString created = co_await running;
        co_return created;
    } catch (const std::exception&) {
        // The panel showed the failure; the fork button keeps its state.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AiChatMessageEdits::createChatDocument(QString title)
{
    const QString path = m_pieces.chats.chatsPath();
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    if (path.isEmpty() || !project || project->uid.isEmpty())
        co_return std::nullopt;
    const QString id = newId();
    const ChatSessionModel chat =
        freshChat(id, project->uid, title, m_pieces.contextBudget.defaultContextBudgetForCurrentModel(),
                  AiAgentModeX::id(m_pieces.composer.defaultAgentMode()));
    try {
        auto writing = CRUDFirestore::setDocument(path, chat.toMap(), id);
        // A write that reports false is thrown into the same catch as a real exception, so both
        // are logged and answered alike: no id, no chat.
        if (!co_await writing)
            throw std::runtime_error("the document store wrote no chat document");
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant._createChatDocument: " + ErrorText::of(error);
        co_return std::nullopt;
    }
    co_return id;
}

QCoro::Task<std::optional<QString>> AiChatMessageEdits::forkChat(QString messageId)
{
    AiAssistantChats& chats = m_pieces.chats;
    const QString sourceId = chats.selectedChatId().value_or(QString());
    const ChatSessionModel* sourceChat = chats.chatSessionById(sourceId);
    const int index = sourceId.isEmpty() ? -1 : m_pieces.delivery.indexOfUserMessage(messageId);
    if (chats.chatsPath().isEmpty() || !sourceChat || index < 0)
        co_return std::nullopt;
    // The chat is copied because the pointer leads into state that changes below: the list gets a
    // new entry, and other work can run at each co_await.
    const ChatSessionModel source = *sourceChat;
    // The chosen message is included: index 2 copies the messages 0, 1 and 2. The list is fixed
    // here, so messages that arrive during the writes are not taken into the fork.
    const QList<MessageModel> copied = chats.messages().mid(0, index + 1);
    const QString title = AiChatDisplayHelper::forkChatTitleFrom(source.title);

    auto creating = createChatDocument(title);
    const std::optional<QString> newChatId = co_await creating;
    if (!newChatId)
        co_return std::nullopt;
    // The chats query may have brought the new chat while its document was being written. Without
    // this test it would then stand in the list twice.
    if (!chats.chatSessionById(*newChatId)) {
        // Shown at once; the chats query brings the stored copy.
        QList<ChatSessionModel> list = chats.chatList();
        list.prepend(freshChat(*newChatId, source.projectId, title, source.contextTokenBudget, source.agentModeId));
        chats.setChatList(list);
    }
    // The document was created with the default mode and budget. The update below replaces them
    // with the source chat's own, and a source with a blank mode takes the composer's current one.
    const QString modeId = source.agentModeId.trimmed().isEmpty() ? AiAgentModeX::id(m_pieces.composer.agentMode())
                                                                  : source.agentModeId;
    auto merging = m_pieces.session.updateChatSession(
        freshChat(*newChatId, source.projectId, title, source.contextTokenBudget, modeId));
    co_await merging;

    const QString messagesPath = chats.messagesPathForChat(*newChatId).value_or(QString());
    try {
        for (const MessageModel& original : copied) {
            // Fields are copied one by one and not as a whole, so nothing that ties a message to
            // the source chat comes along unnoticed, such as the id of an overflow part. The id is
            // new, the delivery status is reset, and createdAt is kept so that the copies sort as
            // the originals did. A field added to MessageModel is not carried over until it is
            // named here.
            MessageModel copy;
            copy.uid = newId();
            copy.projectId = original.projectId;
            copy.chatId = *newChatId;
            copy.role = original.role;
            copy.content = original.content;
            copy.createdAt = original.createdAt;
            copy.fileBaselines = original.fileBaselines;
            copy.attachments = original.attachments;
            copy.assistantDeliveryStatus = MessageAssistantDeliveryStatus::none;
            copy.isOverflowPart = false;
            auto saving = MessageFirestorePersistenceHelper::saveMessage(messagesPath, copy);
            // The first copy that isn't saved ends the fork, before the new chat is selected.
            if (!(co_await saving).written)
                throw std::runtime_error("a copied message was not saved");
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.forkChatFromMessage: " + ErrorText::of(error);
        co_return std::nullopt;
    }
    // The time comes from the copied messages and not from the clock, so the fork is dated by its
    // last message.
    if (const std::optional<QDateTime> latest = AiChatTimestampHelper::latestMessageAt(copied)) {
        auto remembering = chats.rememberLastMessageAt(*latest, *newChatId);
        co_await remembering;
    }
    // Selected last, once each copy is stored, so that opening the chat doesn't find half a
    // transcript.
    m_pieces.chatList.selectChat(*newChatId);
    co_return newChatId;
}
