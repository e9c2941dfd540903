#pragma once
// Collects the messages printed through qDebug/qInfo/qWarning (from any thread)
// while it lives, instead of printing them, the quiet traces of the orvane.*
// logging categories included. One capture at a time.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList messages() const;
    // Messages that start with `prefix`.
    QStringList startingWith(const QString& prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};
