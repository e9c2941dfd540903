#pragma once
// What the delivery bookkeeping uses of the message renderer.
// Least form until the message renderer lands: no question answers are read
// from the transcript, and a prefetch only records which replies were asked
// for (so nothing is parsed twice once the renderer is there).

#include "model/message/message_model.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace AiChatDisplayHelper {

inline QHash<QString, QString> questionAnswersFromHistory(const QList<MessageModel>&)
{
    return {};
}

} // namespace AiChatDisplayHelper

class AiMessageDisplayCache {
public:
    static AiMessageDisplayCache& instance()
    {
        static AiMessageDisplayCache cache;
        return cache;
    }
    void prefetch(const FileBaselines&, const QString& messageId, const QString&, const QString& content)
    {
        if (content.trimmed().isEmpty() || m_requested.contains(messageId))
            return;
        m_requested.insert(messageId);
    }
    bool wasRequested(const QString& messageId) const { return m_requested.contains(messageId); }
    void clear() { m_requested.clear(); }

private:
    QSet<QString> m_requested;
};
