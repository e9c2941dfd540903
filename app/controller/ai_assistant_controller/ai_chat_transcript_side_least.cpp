/*
 * Moves transcripts between the chats' visible message list and the shared in-memory snapshot
 * cache. Leaving a chat puts its list into the cache, and showing a chat replaces the list with
 * the cached one. Both ways of loading end by switching the loading state off.
 */
#include "controller/ai_assistant_controller/ai_chat_transcript_side_least.h"

#include "services/message/ai_chat_message_snapshot_cache.h"

bool AiChatTranscriptSideLeast::visibleTranscriptMatchesSelectedChat() const
{
    const QString selected = m_chats.selectedChatId().value_or(QString()).trimmed();
    const QList<MessageModel>& messages = m_chats.messages();
    if (selected.isEmpty())
        return messages.isEmpty();
    // The first message that names a chat decides for the whole list: owners "", "a", "b" match a
    // selected "a".
    for (const MessageModel& message : messages) {
        const QString owner = message.chatId.trimmed();
        if (!owner.isEmpty())
            return owner == selected;
    }
    // An empty list, or one where no message names its chat, counts as the selected chat's.
    return true;
}

void AiChatTranscriptSideLeast::resetMessagePagination(bool clearMessages)
{
    if (clearMessages)
        m_chats.setMessages({});
}

void AiChatTranscriptSideLeast::stashVisibleTranscriptInMemory(const QString& chatId)
{
    const QList<MessageModel>& messages = m_chats.messages();
    // An empty list or one still being hydrated is not put, so it cannot replace a fuller cached
    // copy.
    if (chatId.isEmpty() || m_chats.isLocalHydrateInProgress() || messages.isEmpty())
        return;
    // Stricter than the visible check: a single message of another chat stops the stash, so a
    // mixed list is not stored under this id. Messages without a chat id are let through.
    for (const MessageModel& message : messages)
        if (!message.chatId.trimmed().isEmpty() && message.chatId.trimmed() != chatId)
            return;
    AiChatMessageSnapshotCache::instance().put(chatId, messages);
}

void AiChatTranscriptSideLeast::restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst)
{
    Q_UNUSED(chromeFirst);
    const std::optional<QList<MessageModel>> cached = AiChatMessageSnapshotCache::instance().view(chatId);
    // A chat without a cached copy gets an empty list, which clears the messages of the chat shown
    // before.
    m_chats.setMessages(cached.value_or(QList<MessageModel>()));
}

void AiChatTranscriptSideLeast::scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind)
{
    Q_UNUSED(chatId);
    if (kind != AiChatSessionPaintKind::needsRestore)
        return;
    // Nothing more can be read for the chat: its load ends with what is shown.
    m_chats.setMessagesLoading(false);
    m_host.notifyUi();
}

void AiChatTranscriptSideLeast::loadMessagesForSelectedChat()
{
    const QString selected = m_chats.selectedChatId().value_or(QString());
    // Restores only on a mismatch, so messages already shown for the chat are not replaced by the
    // cached copy.
    if (!selected.isEmpty() && !visibleTranscriptMatchesSelectedChat())
        restoreMessageSnapshotForChat(selected, false);
    m_chats.setMessagesLoading(false);
}
