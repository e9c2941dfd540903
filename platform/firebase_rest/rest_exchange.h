#pragma once
// One HTTP exchange of a REST client, awaited: the request goes out, and the
// answer comes back whole, or streamed into a device, or refused once it
// passes a size limit. It runs on the program's network thread
// (exchangeOnNetworkThread), so no answer is read on the caller's thread.
// Every exchange has a time-out on the client's clock and a size limit.
// Nothing here prints a request: headers carry bearer tokens.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

#include <chrono>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include <QCoro/QCoroTask>

class QIODevice;

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase::rest {

struct RestReply {
    int status = 0;         // the HTTP status; 0 when no whole answer came: nothing listened, the
                            // connection broke off before the end, or the time-out passed
    bool timedOut = false;  // the time-out passed first
    bool tooLarge = false;  // the body passed the caller's limit (the exchange was stopped)
    bool sinkFailed = false; // the device would not take the body
    QByteArray body;        // empty when streamed into a device
    QList<QPair<QByteArray, QByteArray>> headers;

    bool ok() const { return status >= 200 && status < 300 && !tooLarge && !sinkFailed; }
    // The first header of that name (case-insensitive); empty when missing.
    QByteArray header(const QByteArray& name) const;
};

struct RestCall {
    QByteArray verb = "GET";
    QNetworkRequest request;
    QByteArray body;
    std::chrono::milliseconds timeout{60000};
    // Answers of the REST APIs (tokens, accounts, metadata) are small; a
    // download gives its own limit.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    // When set, the body is written here as it comes, on the network thread;
    // the caller leaves it alone until the exchange ended.
    QIODevice* sink = nullptr;
};

// The text under `key` of a JSON object; empty when it is missing or no text.
QString stringField(const nlohmann::ordered_json& object, const char* key);

QCoro::Task<RestReply> exchange(StoreClock& clock, RestCall call);

} // namespace orvane::platform::firebase::rest
