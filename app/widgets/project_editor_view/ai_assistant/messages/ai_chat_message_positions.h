#pragma once
// The first position of a message id in a chat's message list, answered from
// positions kept for that list rather than a scan of it for every row. The
// positions hold no copy of the list (a copy held would make the owner's next
// change copy all its messages): they are kept for the list's storage and
// length, dropped by invalidate() when the owner says it changed, and each is
// checked against the list before it is answered; an id they do not hold, or
// hold at another message, is looked for in the list itself.

#include "model/message/message_model.h"

#include <QHash>
#include <QList>
#include <QString>

class AiChatMessagePositions {
public:
    // The first position of `uid` in `messages`, -1 when absent.
    qsizetype indexOf(const QList<MessageModel>& messages, const QString& uid);
    void invalidate() { m_valid = false; }

    // The plain scan the positions stand for.
    static qsizetype scan(const QList<MessageModel>& messages, const QString& uid);

private:
    QHash<QString, qsizetype> m_positions;
    const MessageModel* m_data = nullptr;
    qsizetype m_size = -1;
    bool m_valid = false;
};
