#pragma once
// What the delivery bookkeeping uses of the message renderer.
// Least form until the answer lookup lands: no question answers are read from
// the transcript.

#include "model/message/message_model.h"
#include "services/ai/ai_message_display_cache.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace AiChatDisplayHelper {

inline QHash<QString, QString> questionAnswersFromHistory(const QList<MessageModel>&)
{
    return {};
}

} // namespace AiChatDisplayHelper
