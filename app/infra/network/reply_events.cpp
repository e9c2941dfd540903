/*
 * Suspends a coroutine until a reply signals, then hands the resume to GuardedScope::post rather
 * than resuming inside the signal. The Wait record is shared by the frame, the signal handlers and
 * the posted call, so its flags stay readable after the frame is gone.
 */
#include "infra/network/reply_events.h"

#include "infra/crash/guarded_scope.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QNetworkReply>

#include <coroutine>
#include <memory>

QCoro::Task<void> nextReplyEvent(QNetworkReply* reply)
{
    struct Wait {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool gone = false;
        QList<QMetaObject::Connection> connections;
    };
    auto wait = std::make_shared<Wait>();
    struct Guard {
        std::shared_ptr<Wait> wait;
        ~Guard()
        {
            wait->gone = true;
            wait->resumed = true;
            for (const auto& c : wait->connections)
                QObject::disconnect(c);
        }
    } guard{wait}; // a wake pending when this frame goes must not resume it
    struct Awaiter {
        std::shared_ptr<Wait> wait;
        QNetworkReply* reply;
        // Buffered data or a finished reply may bring no further signal, so waiting then could
        // last forever.
        bool await_ready() const noexcept { return reply->bytesAvailable() > 0 || reply->isFinished(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            wait->handle = handle;
            auto wake = [w = wait] {
                // One arrival can raise several signals, such as metaDataChanged and then
                // readyRead; a second resume of the same handle would be undefined.
                if (w->resumed)
                    return;
                w->resumed = true;
                for (const auto& c : w->connections)
                    QObject::disconnect(c);
                GuardedScope::post(QCoreApplication::instance(), [w] {
                    // The frame may be destroyed between the post and this call, which leaves the
                    // handle dangling.
                    if (!w->gone)
                        w->handle.resume();
                });
            };
            wait->connections << QObject::connect(reply, &QNetworkReply::readyRead, wake)
                              << QObject::connect(reply, &QNetworkReply::metaDataChanged, wake)
                              << QObject::connect(reply, &QNetworkReply::finished, wake);
        }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{wait, reply};
    co_await awaiter;
}
