/*
 * Finds where a message id first sits in a list through a hash filled on demand, falling back to a
 * linear scan for whatever the hash cannot confirm.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_positions.h"

qsizetype AiChatMessagePositions::scan(const QList<MessageModel>& messages, const QString& uid)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).uid == uid)
            return i;
    return -1;
}

qsizetype AiChatMessagePositions::indexOf(const QList<MessageModel>& messages, const QString& uid)
{
    if (!m_valid || messages.constData() != m_data || messages.size() != m_size) {
        m_positions.clear();
        m_positions.reserve(messages.size());
        // Runs from the end because insert() replaces an existing value: for a uid at 2 and 5, 5
        // goes in first and 2 overwrites it.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            m_positions.insert(messages.at(i).uid, i); // the first position wins
        m_data = messages.constData();
        m_size = messages.size();
        m_valid = true;
    }
    const auto kept = m_positions.constFind(uid);
    if (kept != m_positions.cend() && *kept < messages.size() && messages.at(*kept).uid == uid)
        return *kept;
    // Not kept, or kept for a list changed in place: the list answers.
    return scan(messages, uid);
}
