/*
 * Carries out changes to a chat's title and flags, deletes a chat with all that belongs to it, and
 * shuts down running work. Renaming and both toggles share updateChat, which finds the chat,
 * checks the right to edit and writes a time-stamped copy through the session. Deleting goes
 * through memory, running work, cloud documents and local traces in that order, and uses a
 * rollback record if the middle steps fail. All state lives in the pieces, which are held by
 * reference and so must outlive this object and its unfinished tasks.
 */
#include "controller/ai_assistant_controller/management/ai_chat_management.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/stop/ai_assistant_stop_path.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

std::optional<QString> AiChatManagement::editRefusal() const
{
    if (!m_pieces.messageState.side().canEditProject())
        return AiPromptSendGuard::viewOnly;
    return std::nullopt;
}

// --- Rename, favourite, pin ------------------------------------------------------

QCoro::Task<std::optional<QString>> AiChatManagement::renameChat(QString chatId, QString title)
{
    // The title is stored without outer blanks: "  Plan " becomes "Plan". One made of blanks alone
    // becomes empty and ends here, with no write and no refusal text.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || m_pieces.chats.chatsPath().isEmpty())
        co_return std::nullopt;
    auto writing = updateChat(chatId, [trimmed](const ChatSessionModel&) {
        return ChatSessionModel::Changes{.title = trimmed};
    });
    co_return co_await writing;
}

QCoro::Task<std::optional<QString>> AiChatManagement::toggleChatFavorite(QString chatId)
{
    // The new value is worked out from the chat that updateChat finds, not from what the panel
    // showed. A chat with isFavorite false gets true, and a second call turns it back to false.
    auto writing = updateChat(chatId, [](const ChatSessionModel& chat) {
        return ChatSessionModel::Changes{.isFavorite = !chat.isFavorite};
    });
    co_return co_await writing;
}

QCoro::Task<std::optional<QString>> AiChatManagement::toggleChatPinned(QString chatId)
{
    auto writing = updateChat(chatId, [](const ChatSessionModel& chat) {
        return ChatSessionModel::Changes{.isPinned = !chat.isPinned};
    });
    co_return co_await writing;
}

QCoro::Task<std::optional<QString>> AiChatManagement::updateChat(
    QString chatId, std::function<ChatSessionModel::Changes(const ChatSessionModel&)> change)
{
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(chatId);
    if (!chat)
        co_return std::nullopt;
    if (std::optional<QString> refusal = editRefusal())
        co_return refusal;
    // The change is computed only after the chat was found and the right checked, so a refused
    // call doesn't run it.
    ChatSessionModel::Changes changes = change(*chat);
    // Set after the change function has run, so every update that comes this way gets a new time,
    // a mere pin or favourite included.
    changes.updatedAt = AppClock::instance().nowUtc().toLocalTime();
    // The full copy is made before the first suspension, and the borrowed chat pointer is not used
    // after it. Keep it so, as the list may change while the write is pending.
    auto writing = m_pieces.session.updateChatSession(chat->copyWith(changes));
    co_await writing;
    co_return std::nullopt;
}

// --- Delete ----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiChatManagement::deleteChat(QString chatId)
{
    AiAssistantChats& chats = m_pieces.chats;
    if (chats.chatsPath().isEmpty() || chatId.isEmpty())
        co_return std::nullopt;
    if (std::optional<QString> refusal = editRefusal())
        co_return refusal;

    // The display cache is keyed by message id, and the ids come from these two lists. This walk
    // must therefore come before the messages are removed from them below, or the cached displays
    // would stay behind.
    const auto ofChat = [&](const MessageModel& message) { return message.chatId == chatId; };
    for (const QList<MessageModel>& list : {chats.messages(), m_pieces.transcript.stagedCloudMessages()})
        for (const MessageModel& message : list)
            if (ofChat(message))
                m_pieces.chats.messageDisplays().removeMessage(message.uid);

    m_pieces.conversationContext.clearConversationEditedFiles(chatId);
    const AiAssistantChatList::ChatDeletionRollback rollback = m_pieces.chatList.removeChatForDeletion(chatId);
    // When another chat is selected, its transcript must stay on screen. So just the messages with
    // the deleted chat's id are filtered out, from the shown list and from the staged one.
    if (!rollback.wasSelected) {
        QList<MessageModel> kept = chats.messages();
        kept.removeIf(ofChat);
        chats.setMessages(kept);
        m_pieces.transcript.dropStagedMessages(ofChat);
    }
    m_pieces.contextWindow.invalidateContextCaches();
    m_pieces.host.notifyUi();

    // Stays false unless the documents are reported deleted. An exception from stopping or
    // deleting therefore leads to the same rollback as a plain failure.
    bool deleted = false;
    try {
        // The work is stopped before the documents go, so that a running turn doesn't write into a
        // chat that is being deleted.
        auto stopping = stopChatSessionWork(chatId);
        co_await stopping;
        auto deleting = deleteChatDocuments(chatId);
        deleted = co_await deleting;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.deleteChat: " + ErrorText::of(error);
    }
    if (deleted) {
        removeLocalTraces(chatId);
        if (chats.chatList().isEmpty())
            m_pieces.chatList.markAllChatTabsClosed();
        m_pieces.host.notifyUi();
        co_return std::nullopt;
    }
    m_pieces.chatList.restoreAfterFailedDeletion(rollback, chatId);
    co_return std::nullopt;
}

QCoro::Task<bool> AiChatManagement::deleteChatDocuments(QString chatId)
{
    // No chat works in a worktree of its own yet, so none is discarded here.
    const QString chatsPath = m_pieces.chats.chatsPath();
    // Firestore keeps a document's subcollections when the document itself is deleted, so the
    // messages need their own deletion. They go first: if that fails, the chat document still
    // stands and the chat put back in the list has something behind it.
    auto deletingMessages = CRUDFirestore::deleteCollectionDocuments(
        chatsPath + QLatin1Char('/') + chatId + QStringLiteral("/Messages"));
    if (!co_await deletingMessages)
        co_return false;
    auto deletingChat = CRUDFirestore::deleteDocument(chatsPath, chatId);
    co_return co_await deletingChat;
}

void AiChatManagement::removeLocalTraces(const QString& chatId)
{
    m_pieces.chats.messageSnapshots().remove(chatId);
    AiChatFirstPaintStore::remove(appContainer().read(localKeyValueStore), chatId);
    m_pieces.chats.localTranscripts().remove(chatId, m_pieces.chats.selectedProjectId());
}

// --- A chat's running work ------------------------------------------------------------------

QCoro::Task<void> AiChatManagement::stopChatSessionWork(QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    AiAssistantTurns& turns = m_pieces.turns;
    // The queue is emptied before the turn is stopped, so no waiting prompt is left to start once
    // the turn ends.
    if (m_pieces.promptQueue.dropPromptQueue(chatId))
        m_pieces.promptQueue.markPromptQueuesChanged();

    // The agent id is copied out now because ending the turn below may take the session with it.
    // The turn's own id wins; if there is no turn or its id is blank, the one kept by the stream
    // events is used. With " a1 " on the turn and "b2" kept, "a1" is closed.
    const AiActiveTurnSession* held = turns.findTurn(chatId);
    QString agentId = held ? held->cursorAgentId().value_or(QString()).trimmed() : QString();
    const QString kept = m_pieces.streamEvents.takeCursorAgentIdForChat(chatId);
    if (!held || agentId.isEmpty())
        agentId = kept;

    if (m_pieces.chatList.isChatSessionBusy(chatId) || (held && held->isBusy())) {
        auto aborting = m_pieces.stopPath.abortActiveTurn(chatId);
        co_await aborting;
        auto cancelling = m_pieces.stopPath.cancelActiveCursorRun(chatId);
        co_await cancelling;
        auto ending = turns.endTurnOfDeletedChat(chatId);
        co_await ending;
    }
    if (!agentId.isEmpty()) {
        // A failed close is logged and goes no further, so it can't make deleteChat roll back. A
        // failure in the steps above isn't caught here and does reach deleteChat.
        try {
            auto closing = m_pieces.messageState.side().closeAgent(agentId);
            co_await closing;
        } catch (const std::exception& error) {
            qWarning().noquote() << "ControllerAiAssistant._stopChatSessionWork closeAgent: " + ErrorText::of(error);
        }
    }
    auto flushing = m_pieces.saveCoordinator.maybeFlush();
    co_await flushing;
    m_pieces.host.notifyUi();
}

// --- Stopping everything -----------------------------------------------------------------------

void AiChatManagement::cancelStream()
{
    AiAssistantTurns& turns = m_pieces.turns;
    // Nothing here is awaited: the aborts are started in guarded scopes and the method returns
    // while they may still be running. A turn whose billing is still being settled counts as
    // running too. The session is tested for null because a key may no longer have a turn.
    for (const QString& chatId : turns.turnKeys()) {
        const AiActiveTurnSession* session = turns.findTurn(chatId);
        if (session && (session->isStreaming() || session->isActiveTurn() || session->billingSettlementPending()))
            GuardedScope::start(m_pieces.stopPath.abortActiveTurn(chatId));
    }
    GuardedScope::start(m_pieces.stopPath.cancelActiveCursorRun());
    m_pieces.chatList.cancelChatsSubscription();
    // The keys are read afresh, since the aborts above have already begun and may have changed the
    // set. This round takes idle turns as well, as they can still hold a stream subscription or
    // timers.
    for (const QString& chatId : turns.turnKeys())
        if (AiActiveTurnSession* session = turns.turnOrNull(chatId)) {
            GuardedScope::start(session->cancelStreamSubscription());
            session->cancelTimers();
        }
    m_pieces.composer.cancelModeNoticeTimer();
    m_pieces.composerDraft.cancelPromptDraftNotify();
    m_pieces.contextWindow.resetForSession();
}
