// Feeding the local layers of a chat's transcript (message cache, first-paint
// record, transcript file) from the visible transcript.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/message/ai_chat_transcript_restore_helper.h"

#include <QSet>

void ControllerAiAssistant::_storeMessageSnapshotForSelectedChat()
{
    if (m_selectedChatId)
        _storeMessageSnapshotForChat(*m_selectedChatId);
}

void ControllerAiAssistant::_storeMessageSnapshotForChat(const QString& chatId, bool flushDisk)
{
    // While the chat's file is being read, the visible list is not its transcript yet.
    if (m_localHydrateInProgress)
        return;
    _persistLocalTranscript(chatId, flushDisk, m_messages);
}

// Writes the three local layers from one list, or none of them when a guard refuses it. The cached
// transcript stands for all three when deciding whether the new list may replace the old.
void ControllerAiAssistant::_persistLocalTranscript(const QString& chatId, bool flushDisk,
                                                    const QList<MessageModel>& messages)
{
    // An empty list returns before any write, so a chat with no messages loaded cannot wipe its
    // stored transcript.
    if (chatId.isEmpty() || messages.isEmpty())
        return;
    // A list that belongs to another chat is never stored under this one.
    for (const MessageModel& message : messages)
        if (!message.chatId.isEmpty() && message.chatId != chatId)
            return;
    AiChatMessageSnapshotCache& cache = AiChatMessageSnapshotCache::instance();
    if (!AiChatTranscriptRestoreHelper::shouldReplaceLocalTranscript(cache.view(chatId), messages))
        return;
    cache.put(chatId, messages);
    AiChatFirstPaintStore::saveLastUser(chatId, messages);
    // The cache and the first-paint record are already written by now; only the transcript file
    // needs a project id, so without one the chat is still kept in those two.
    const QString projectId = m_sessionProjectId.value_or(QString());
    if (projectId.isEmpty())
        return;
    const QHash<QString, QString> answers = _questionAnswersForMessages(messages);
    AiChatLocalTranscriptStore& store = AiChatLocalTranscriptStore::instance();
    // Nothing waits for the immediate save, so the caller does not learn whether it succeeded.
    if (flushDisk) {
        auto write = store.saveNow(chatId, messages, projectId, answers);
        Q_UNUSED(write);
    } else {
        store.saveDebounced(chatId, messages, projectId, answers);
    }
}

// Picks the answers that belong to the given messages, so that the file of one chat does not take
// in answers held for others.
QHash<QString, QString> ControllerAiAssistant::_questionAnswersForMessages(const QList<MessageModel>& messages) const
{
    if (messages.isEmpty() || m_questionAnswers.isEmpty())
        return {};
    QSet<QString> ids;
    for (const MessageModel& message : messages)
        if (!message.uid.isEmpty())
            ids.insert(message.uid);
    if (ids.isEmpty())
        return {};
    QHash<QString, QString> answers;
    for (auto it = m_questionAnswers.cbegin(); it != m_questionAnswers.cend(); ++it) {
        // The part before the first colon is the message uid: "m1:q2" gives colon 2 and the uid
        // "m1". A key without a colon gives -1 and ":q2" gives 0, and both are skipped. Blank
        // answers are skipped too, but a kept answer is stored untrimmed.
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        if (colon < 1 || !ids.contains(it.key().left(colon)) || it.value().trimmed().isEmpty())
            continue;
        answers.insert(it.key(), it.value());
    }
    return answers;
}
