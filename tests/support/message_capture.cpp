/*
 * Qt takes a plain function as its message handler, so the static handler finds the live capture
 * through an atomic pointer, and a mutex guards the list against printing threads.
 */
#include "support/message_capture.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<MessageCapture*> g_active{nullptr};
}

MessageCapture::MessageCapture()
{
    // Set before the handler is installed, so the first message already has a capture to go to.
    g_active = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
    QLoggingCategory::setFilterRules(QStringLiteral("orvane.*=true"));
}

MessageCapture::~MessageCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void MessageCapture::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (MessageCapture* capture = g_active.load()) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_messages.append(message);
    }
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QStringList MessageCapture::startingWith(const QString& prefix) const
{
    QStringList result;
    // Works on a copy, so the lock is not held while filtering.
    for (const QString& message : messages())
        if (message.startsWith(prefix))
            result.append(message);
    return result;
}

void MessageCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
