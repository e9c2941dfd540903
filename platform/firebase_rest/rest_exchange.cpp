#include "firebase_rest/rest_exchange.h"

#include "orvane/platform/firebase/store_clock.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::rest {

namespace {

constexpr qsizetype maxErrorBodyBytes = 64 * 1024;

// Whether the connection failed before the answer was whole: refused, reset or
// closed early (the head may have come, the body short of its length), a
// proxy's failure, a garbled answer. An HTTP error status is an answer.
bool brokeOff(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

QByteArray RestReply::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString stringField(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QCoro::Task<RestReply> exchange(QNetworkAccessManager& network, StoreClock& clock, RestCall call)
{
    auto body = std::make_shared<QBuffer>();
    body->setData(call.body);
    body->open(QIODevice::ReadOnly);
    QNetworkReply* reply = network.sendCustomRequest(call.request, call.verb, body.get());
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

    auto result = std::make_shared<RestReply>();
    QPointer<QNetworkReply> watched(reply);
    QIODevice* sink = call.sink;
    const qint64 limit = call.maxBodyBytes;
    auto received = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [watched, result, sink, limit, received] {
        if (!watched)
            return;
        const QByteArray chunk = watched->readAll();
        // The limit and the device are for the content; an error's body is
        // kept (bounded) for its code.
        const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            if (result->body.size() < maxErrorBodyBytes)
                result->body.append(chunk.left(maxErrorBodyBytes - result->body.size()));
            return;
        }
        *received += chunk.size();
        if (limit >= 0 && *received > limit) {
            result->tooLarge = true;
            watched->abort();
            return;
        }
        if (sink) {
            if (sink->write(chunk) != chunk.size()) {
                result->sinkFailed = true;
                watched->abort();
            }
        } else {
            result->body.append(chunk);
        }
    });
    std::shared_ptr<void> timer = clock.schedule(call.timeout, [watched, result] {
        if (!watched || watched->isFinished())
            return;
        result->timedOut = true;
        watched->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    timer.reset();
    // What came after the last readyRead.
    if (!result->tooLarge && !result->sinkFailed && reply->bytesAvailable() > 0)
        Q_EMIT reply->readyRead();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!result->timedOut && status.isValid() && (!brokeOff(reply->error()) || result->tooLarge || result->sinkFailed))
        result->status = status.toInt();
    result->headers = reply->rawHeaderPairs();
    co_return *result;
}

} // namespace orvane::platform::firebase::rest
