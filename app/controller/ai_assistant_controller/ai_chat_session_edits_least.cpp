/*
 * Changes and deletes chats, with separate paths for drafts and stored chats. A draft is edited in
 * the chat list or removed by closing its tab, and no document is written here. A stored chat is
 * updated through the session and deleted through Firestore. Deletion removes the chat from the
 * list before the remote call ends and puts it back if that call fails.
 */
#include "controller/ai_assistant_controller/ai_chat_session_edits_least.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/clock/app_clock.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include <QDebug>

namespace AiChatSessionEditsLeast {

QCoro::Task<void> updateChat(ControllerAiAssistant& assistant, QString chatId, ChatSessionModel::Changes changes)
{
    AiAssistantChats& chats = assistant.chats();
    const ChatSessionModel* held = chats.chatSessionById(chatId);
    if (!held)
        co_return;
    // The update time is set here, replacing any value the caller put into the changes.
    changes.updatedAt = AppClock::instance().nowUtc();
    const ChatSessionModel changed = held->copyWith(changes);
    if (assistant.chatList().isDraft(chatId)) {
        QList<ChatSessionModel> list = chats.chatList();
        for (ChatSessionModel& chat : list)
            if (chat.uid == chatId)
                chat = changed;
        chats.setChatList(std::move(list));
        assistant.notifyUi();
        co_return;
    }
    auto writing = assistant.session().updateChatSession(changed);
    co_await writing;
}

QCoro::Task<void> deleteChat(ControllerAiAssistant& assistant, QString chatId)
{
    AiAssistantChats& chats = assistant.chats();
    if (chatId.isEmpty() || !chats.chatSessionById(chatId))
        co_return;
    if (assistant.chatList().isDraft(chatId)) {
        assistant.closeChatTab(chatId); // a draft's tab takes the draft with it
        co_return;
    }
    const QString path = chats.chatsPath();
    // This check comes before the tab is closed and the list is changed, so without a path the
    // chat stays as it was.
    if (path.isEmpty())
        co_return;
    if (assistant.chatList().openChatTabIds().contains(chatId))
        assistant.closeChatTab(chatId);
    // The full list is kept across the await because it still holds the session needed for a
    // restore.
    const QList<ChatSessionModel> before = chats.chatList();
    QList<ChatSessionModel> without;
    for (const ChatSessionModel& chat : before)
        if (chat.uid != chatId)
            without << chat;
    chats.setChatList(without);
    assistant.notifyUi();
    auto deleting = CRUDFirestore::instance().deleteDocument(path, chatId);
    const bool deleted = co_await deleting;
    if (deleted)
        co_return;
    qWarning().noquote() << "ControllerAiAssistant.deleteChat: could not delete chat" << chatId;
    // The list may have changed during the await, so the chat is added only if it is absent, and
    // to the current list rather than by putting the old one back. It returns at the end: a failed
    // delete of B from A, B, C leaves A, C, B.
    if (!chats.chatSessionById(chatId)) {
        for (const ChatSessionModel& chat : before) {
            if (chat.uid != chatId)
                continue;
            QList<ChatSessionModel> restored = chats.chatList();
            restored << chat;
            chats.setChatList(std::move(restored));
        }
    }
    assistant.notifyUi();
}

} // namespace AiChatSessionEditsLeast
