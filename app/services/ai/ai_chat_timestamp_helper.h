#pragma once
// The newest message time of a chat and when it replaces the stored one.

#include "model/message/message_model.h"

#include <QList>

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

} // namespace AiChatTimestampHelper
