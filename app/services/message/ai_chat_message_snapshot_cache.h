#pragma once
// The message lists of the 24 most recently used chats, in memory, so a chat
// switch can paint its transcript at once. Lists are values (implicitly
// shared): what `view` hands out is the cached list itself, never changed in
// place by the cache.

#include "model/message/message_model.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

class AiChatMessageSnapshotCache {
public:
    static constexpr int maxChats = 24;

    // None for an empty id or when no non-empty list is cached; marks the chat
    // most recently used.
    std::optional<QList<MessageModel>> view(const QString& chatId);
    std::optional<QList<MessageModel>> peek(const QString& chatId) { return view(chatId); }
    bool contains(const QString& chatId) const;
    void put(const QString& chatId, const QList<MessageModel>& messages);
    // Adds the message at the end of a cached list unless it holds that uid.
    void appendMessage(const QString& chatId, const MessageModel& message);
    void remove(const QString& chatId);
    void removeMessage(const QString& chatId, const QString& messageId);
    void clear();
    // Least recently used first (tests and diagnostics).
    QStringList recency() const { return m_recency; }

private:
    void touch(const QString& chatId);
    void evictIfNeeded();

    QHash<QString, QList<MessageModel>> m_lists;
    QStringList m_recency;
};
