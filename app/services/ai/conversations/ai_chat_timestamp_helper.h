#pragma once
// Chat and message times: the newest message time of a chat and when it
// replaces the stored one, the history menu's order, and the date texts.

#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"

#include <QList>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>

#include <optional>

namespace AiChatTimestampHelper {

// Times before 1 ms after the epoch stand for "never".
inline bool isReal(const QDateTime& time)
{
    return time.isValid() && time.toMSecsSinceEpoch() >= 1;
}

inline std::optional<QDateTime> latestMessageAt(const QList<MessageModel>& messages)
{
    std::optional<QDateTime> latest;
    for (const MessageModel& message : messages)
        if (isReal(message.createdAt) && (!latest || message.createdAt > *latest))
            latest = message.createdAt;
    return latest;
}

// A transcript may move the time back; a finishing turn only forward.
inline bool shouldReplaceLastMessageAt(bool fromTranscript, const QDateTime& next,
                                       const std::optional<QDateTime>& current)
{
    if (!isReal(next))
        return false;
    if (!current)
        return true;
    if (fromTranscript)
        return next != *current;
    return next > *current;
}

// The history menu's order: pinned first, then the newest last chat time,
// then the newest creation, then the chat id, so chats equal in every time
// keep one order from snapshot to snapshot.
inline bool compareHistorySessions(const ChatSessionModel& a, const ChatSessionModel& b)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    if (a.lastChatAt() != b.lastChatAt())
        return a.lastChatAt() > b.lastChatAt();
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return a.uid < b.uid;
}

// The chats that are not drafts, each with the newest message time the
// lookup knows when that is real and differs, in the history menu's order.
inline QList<ChatSessionModel> sortedHistorySessions(
    const QSet<QString>& draftIds, const std::function<std::optional<QDateTime>(const QString&)>& lastKnownAt,
    const QList<ChatSessionModel>& chats)
{
    QList<ChatSessionModel> out;
    for (const ChatSessionModel& chat : chats) {
        if (draftIds.contains(chat.uid))
            continue;
        ChatSessionModel shown = chat;
        const std::optional<QDateTime> known = lastKnownAt ? lastKnownAt(chat.uid) : std::nullopt;
        if (known && isReal(*known) && (!chat.lastMessageAt || *chat.lastMessageAt != *known))
            shown.lastMessageAt = *known;
        out << shown;
    }
    std::stable_sort(out.begin(), out.end(), compareHistorySessions);
    return out;
}

// The date texts, in the US English conventions of the ICU date skeletons
// "jm" (3:07 PM), "MMMd" (Mar 5) and "yMMMd" (Mar 5, 2024), in `zone`'s
// local time. `now` is the application clock's unless given.
//
// Today: the time of day; earlier this year: month and day; another year:
// also the year.
QString formatCompactLocalDate(const QDateTime& time, const QDateTime& now, const QTimeZone& zone);
QString formatCompactLocalDate(const QDateTime& time);
// The date (with the year when it is not the current one), ", " and the time.
QString formatLocalDateTime(const QDateTime& time, const QDateTime& now, const QTimeZone& zone);
QString formatLocalDateTime(const QDateTime& time);

} // namespace AiChatTimestampHelper
