#pragma once
// The pure rules of what a chat paints first and whether a new message list
// replaces the stored one.

#include "model/message/message_model.h"

#include <QList>

#include <optional>

namespace AiChatTranscriptRestoreHelper {

// The last `count` messages (all of them when there are fewer).
inline QList<MessageModel> firstPaintTail(const QList<MessageModel>& messages, int count)
{
    return count >= messages.size() ? messages : messages.mid(messages.size() - count);
}

// The last user message alone, or nothing.
inline QList<MessageModel> ultraLightFirstPaint(const QList<MessageModel>& messages)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->role == MessageRole::user)
            return {*it};
    return {};
}

inline qint64 totalContentLength(const QList<MessageModel>& messages)
{
    qint64 total = 0;
    for (const MessageModel& message : messages)
        total += message.content.size();
    return total;
}

// An empty candidate never replaces; anything replaces nothing; a longer list
// replaces a shorter one; at equal length the candidate needs at least as
// much content.
inline bool shouldReplaceLocalTranscript(const std::optional<QList<MessageModel>>& existing,
                                         const QList<MessageModel>& candidate)
{
    if (candidate.isEmpty())
        return false;
    if (!existing || existing->isEmpty())
        return true;
    if (existing->size() != candidate.size())
        return candidate.size() > existing->size();
    return totalContentLength(candidate) >= totalContentLength(*existing);
}

} // namespace AiChatTranscriptRestoreHelper
