// Decides whether a piece of pure work runs on a background worker or inline, so large payloads never stall the UI.
#include "infra/background/background_isolate_helper.h"

#include "infra/error/error_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QThreadPool>

bool BackgroundIsolateHelper::shouldOffload(qint64 payloadBytes, bool force)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    return force || payloadBytes >= offloadThresholdBytes;
}

QThreadPool& BackgroundIsolateHelper::workerPool()
{
    return *QThreadPool::globalInstance();
}

void BackgroundIsolateHelper::printWorkerFailure(const std::exception_ptr& error)
{
    // C++ errors carry no stack trace: the line holds the error alone.
    qWarning().noquote() << QStringLiteral("BackgroundIsolateHelper.run failed: ") + ErrorText::of(error);
}
