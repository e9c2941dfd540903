#include "remote/request/http_client.h"

#include "infra/clock/app_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <QCoro/QCoroNetworkReply>

bool isHttpAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString printableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QCoro::Task<HttpResponse> sendHttpRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                          std::chrono::milliseconds timeout)
{
    // The manager owns the reply, and both go later, never when this coroutine
    // ends: a time-out resumes it from inside the reply's own abort(), and
    // deleting the reply there would pull the object out from under Qt.
    auto* client = new QNetworkAccessManager();
    auto cleanUp = qScopeGuard([client] { client->deleteLater(); });
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = method == "GET" ? client->get(request) : client->sendCustomRequest(request, method, body);

    bool timedOut = false;
    std::unique_ptr<AppTimer> timer = AppClock::instance().createTimer();
    QPointer<QNetworkReply> guard(reply);
    timer->start(timeout, false, [&timedOut, guard] {
        timedOut = true;
        if (guard)
            QMetaObject::invokeMethod(guard.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
    if (!reply->isFinished())
        co_await reply;
    timer->stop();

    // The time-out's text names no address: failure classification reads it.
    if (timedOut)
        throw HttpTimeoutException(
            QStringLiteral("Request timed out after %1 s").arg(double(timeout.count()) / 1000.0).toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const bool tls = reply->error() == QNetworkReply::SslHandshakeFailedError;
        throw HttpTransportException((tls ? QStringLiteral("TLS handshake failed: ") : QStringLiteral("HTTP request failed: ")) +
                                         reply->errorString(),
                                     tls);
    }
    co_return HttpResponse{status.toInt(), reply->readAll()};
}
