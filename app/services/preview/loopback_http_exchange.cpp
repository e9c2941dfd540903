/*
 * Starts a GET as soon as it is constructed and lets coroutines wait for its progress. Both
 * waitForHead() and readBody() go through waitUntil(), which tests a condition again after signals
 * of the one reply they share. Status, failure and body are read straight from that reply, so
 * bytes taken by readAvailable() are gone for a later readBody(). The conditions hold a pointer to
 * the exchange, which must therefore outlive its waits.
 */
#include "services/preview/loopback_http_exchange.h"

#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

LoopbackHttpExchange::LoopbackHttpExchange(const QString& url)
    : m_client(std::make_unique<QNetworkAccessManager>())
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_client->get(request);
}

LoopbackHttpExchange::~LoopbackHttpExchange()
{
    // Discarding the rest of a body: the request is dropped.
    m_reply->abort();
    m_reply->deleteLater();
}

std::optional<int> LoopbackHttpExchange::status() const
{
    // The attribute stays invalid until a status line was received, so a refused connection gives
    // none instead of 0.
    const QVariant value = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

bool LoopbackHttpExchange::headArrived() const
{
    // The second test covers a request that failed before any response; without it such a wait
    // would run to its full limit.
    return status().has_value() || m_reply->isFinished();
}

bool LoopbackHttpExchange::isFinished() const
{
    return m_reply->isFinished();
}

LoopbackHttpExchange::Failure LoopbackHttpExchange::failure() const
{
    switch (m_reply->error()) {
    case QNetworkReply::NoError:
        return Failure::none;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return Failure::socket;
    case QNetworkReply::TimeoutError:
        return Failure::timeout;
    default:
        break;
    }
    // Some refusals arrive under another error code and are known only by their text. The first
    // letter is left out so that "Connection" and "connection" both match.
    return m_reply->errorString().contains(u"onnection refused"_s) ? Failure::socket : Failure::other;
}

QString LoopbackHttpExchange::errorText() const
{
    return m_reply->errorString();
}

QByteArray LoopbackHttpExchange::readAvailable()
{
    return m_reply->readAll();
}

QCoro::Task<bool> LoopbackHttpExchange::waitUntil(std::function<bool()> ready, std::chrono::milliseconds limit)
{
    AppClock& clock = AppClock::instance();
    // The deadline is set once, so a reply that trickles in cannot extend the wait: each round
    // gets only the time still left.
    const qint64 deadline = clock.monotonicMs() + limit.count();
    QNetworkReply* reply = m_reply;
    while (!ready()) {
        const qint64 left = deadline - clock.monotonicMs();
        if (left <= 0)
            co_return false;
        SharedFuture<bool> event;
        const auto wake = [event]() mutable { event.settle(true); };
        // Queued delivery settles the event from the event loop, not from inside the reply's own
        // signal emission. The connections last for one round and are removed below, so they don't
        // pile up over a long body.
        QList<QMetaObject::Connection> connections{
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake, Qt::QueuedConnection),
            QObject::connect(reply, &QNetworkReply::readyRead, reply, wake, Qt::QueuedConnection),
            QObject::connect(reply, &QNetworkReply::finished, reply, wake, Qt::QueuedConnection),
        };
        auto waiting = event.wait(std::chrono::milliseconds(left));
        const std::optional<bool> woke = co_await waiting;
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        // A last test after the time-out, so that a condition met just as the time ran out still
        // counts as success.
        if (!woke && !ready())
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> LoopbackHttpExchange::waitForHead(std::chrono::milliseconds limit)
{
    auto waiting = waitUntil([this] { return headArrived(); }, limit);
    co_return co_await waiting;
}

QCoro::Task<bool> LoopbackHttpExchange::readBody(QByteArray& body, std::chrono::milliseconds limit)
{
    QByteArray* target = &body;
    auto waiting = waitUntil(
        [this, target] {
            // Each test also drains the reply, so `body` must stay alive during the wait and keeps
            // the partial content after a time-out. A reply that ended in an error gives true as
            // well; failure() tells the two apart.
            const bool finished = m_reply->isFinished();
            target->append(m_reply->readAll());
            return finished;
        },
        limit);
    co_return co_await waiting;
}
