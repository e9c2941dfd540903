/*
 * Folds the list size, the two flags and then each message into one running hash, so order counts
 * as well; equal results make equal lists likely, not certain.
 */
#include "services/ai/ai_chat_list_child_fingerprint_least.h"

#include <QHash>

namespace AiAppLifecycleTurnHelper {

quint64 chatListChildFingerprint(const QList<MessageModel>& messages, bool hasHeader, bool streaming)
{
    size_t seed = qHash(messages.size());
    seed = qHashMulti(seed, hasHeader, streaming);
    for (const MessageModel& message : messages)
        seed = qHashMulti(seed, message.uid, int(message.role), int(message.assistantDeliveryStatus), message.content);
    return quint64(seed);
}

} // namespace AiAppLifecycleTurnHelper
