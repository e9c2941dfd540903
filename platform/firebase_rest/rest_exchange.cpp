#include "firebase_rest/rest_exchange.h"

#include "orvane/platform/firebase/store_clock.h"

#include "orvane/platform/network_exchange.h"

#include <QNetworkReply>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::rest {

namespace {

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

QCoro::Task<RestReply> exchange(StoreClock& clock, RestCall call)
{
    platform::NetworkCall networkCall;
    networkCall.verb = std::move(call.verb);
    networkCall.request = std::move(call.request);
    networkCall.body = std::move(call.body);
    networkCall.timeout = call.timeout;
    networkCall.maxBodyBytes = call.maxBodyBytes;
    networkCall.sink = call.sink;
    auto exchanging = platform::exchangeOnNetworkThread(std::move(networkCall), clock);
    platform::NetworkAnswer answer = co_await exchanging;

    RestReply result;
    result.timedOut = answer.timedOut;
    result.tooLarge = answer.tooLarge;
    result.sinkFailed = answer.sinkFailed;
    if (!answer.timedOut && answer.status &&
        (!brokeOff(answer.error) || answer.tooLarge || answer.sinkFailed))
        result.status = *answer.status;
    result.body = std::move(answer.body);
    result.headers = std::move(answer.headers);
    co_return result;
}

} // namespace orvane::platform::firebase::rest
