/*
 * Turns one HTTP call into either a response or an exception. sendHttpRequest packs its arguments
 * into a NetworkCall, awaits the exchange and tests the answer in a fixed order: timed out, too
 * large, no status, response. The two address helpers send nothing and keep no state.
 */
#include "remote/request/http_client.h"

#include "infra/clock/app_store_clock.h"

#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/network_exchange.h"

#include <QNetworkReply>
#include <QNetworkRequest>

// QUrl keeps the scheme in lower case, so two exact comparisons are enough.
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
                                          std::chrono::milliseconds timeout, qint64 maxBodyBytes)
{
    orvane::platform::NetworkCall call;
    call.verb = std::move(method);
    call.request = QNetworkRequest(url);
    for (const auto& [name, value] : headers)
        call.request.setRawHeader(name, value);
    call.body = std::move(body);
    // Passed on in milliseconds; the time-out's text divides by 1000.0, so 1500 reads as 1.5 s.
    call.timeout = timeout;
    call.maxBodyBytes = maxBodyBytes;
    auto exchanging = orvane::platform::exchangeOnNetworkThread(std::move(call), *appStoreClock());
    orvane::platform::NetworkAnswer answer = co_await exchanging;

    // The time-out's text names no address: failure classification reads it.
    if (answer.timedOut)
        throw HttpTimeoutException(
            QStringLiteral("Request timed out after %1 s").arg(double(timeout.count()) / 1000.0).toStdString());
    if (answer.tooLarge)
        throw HttpTransportException(QStringLiteral("HTTP request failed: the answer is larger than %1 bytes")
                                         .arg(maxBodyBytes),
                                     false);
    // The return below dereferences the status, so an answer without one must leave here. Only a
    // failed handshake sets the tls flag.
    if (!answer.status) {
        const bool tls = answer.error == QNetworkReply::SslHandshakeFailedError;
        throw HttpTransportException((tls ? QStringLiteral("TLS handshake failed: ") : QStringLiteral("HTTP request failed: ")) +
                                         answer.errorText,
                                     tls);
    }
    co_return HttpResponse{*answer.status, std::move(answer.body)};
}
