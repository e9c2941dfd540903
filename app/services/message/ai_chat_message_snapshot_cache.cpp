/*
 * Keeps a map of lists beside a recency queue and answers from the map while the queue decides
 * what to drop. Storing or changing a list is followed by a touch, so a held chat has its id in
 * the queue, and eviction can reach it. Growth is cut back right after the touch, which shields
 * the chat just used.
 */
#include "services/message/ai_chat_message_snapshot_cache.h"

std::optional<QList<MessageModel>> AiChatMessageSnapshotCache::view(const QString& chatId)
{
    if (!contains(chatId))
        return std::nullopt;
    touch(chatId);
    return m_lists.value(chatId);
}

bool AiChatMessageSnapshotCache::contains(const QString& chatId) const
{
    if (chatId.isEmpty())
        return false;
    const auto it = m_lists.constFind(chatId);
    return it != m_lists.cend() && !it->isEmpty();
}

void AiChatMessageSnapshotCache::put(const QString& chatId, const QList<MessageModel>& messages)
{
    if (chatId.isEmpty())
        return;
    m_lists.insert(chatId, messages);
    touch(chatId);
    evictIfNeeded();
}

void AiChatMessageSnapshotCache::appendMessage(const QString& chatId, const MessageModel& message)
{
    // Asks the map and not `contains`, so a list emptied by `removeMessage` can still take a
    // message. A chat that isn't held gets no list here, since one lone message would pass for its
    // transcript.
    if (chatId.isEmpty() || !m_lists.contains(chatId))
        return;
    QList<MessageModel> list = m_lists.value(chatId);
    for (const MessageModel& held : std::as_const(list))
        if (held.uid == message.uid)
            return;
    list.append(message);
    m_lists.insert(chatId, list);
    touch(chatId);
    evictIfNeeded();
}

void AiChatMessageSnapshotCache::remove(const QString& chatId)
{
    m_lists.remove(chatId);
    m_recency.removeAll(chatId);
}

void AiChatMessageSnapshotCache::removeMessage(const QString& chatId, const QString& messageId)
{
    if (chatId.isEmpty() || messageId.isEmpty() || !m_lists.contains(chatId))
        return;
    QList<MessageModel> list = m_lists.value(chatId);
    list.removeIf([&](const MessageModel& message) { return message.uid == messageId; });
    m_lists.insert(chatId, list);
    touch(chatId);
}

void AiChatMessageSnapshotCache::clear()
{
    m_lists.clear();
    m_recency.clear();
}

void AiChatMessageSnapshotCache::touch(const QString& chatId)
{
    // Dropping the old entry first keeps each id in the queue once.
    m_recency.removeAll(chatId);
    m_recency.append(chatId);
}

void AiChatMessageSnapshotCache::evictIfNeeded()
{
    // With 25 lists held, one pass drops the front id and its list, which leaves 24.
    while (m_lists.size() > maxChats && !m_recency.isEmpty())
        m_lists.remove(m_recency.takeFirst());
}
