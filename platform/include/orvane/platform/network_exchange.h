#pragma once
// One HTTP exchange with a server of the network (the cloud backend, a photo
// host), run on the program's network thread: the request goes out and the
// answer is read there, never on the caller's thread, so neither a slow nor a
// huge answer can stall the window. Every answer has a size limit: once its
// body passes it the exchange stops (tooLarge). The time-out runs on the
// caller's clock; the answer comes back on the caller's thread.
//
// The network thread has one network access manager for the whole program;
// it starts with the first exchange and ends with the application object.
// Nothing here prints a request: headers carry bearer tokens.

#include "orvane/platform/export.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class QIODevice;

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform {

struct NetworkCall {
    QByteArray verb = "GET";
    QNetworkRequest request;
    QByteArray body;
    std::chrono::milliseconds timeout{60000};
    // The most a body of a success may hold; an error's body is kept up to
    // maxErrorBodyBytes whatever this says.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    // When set, a success's body is written here as it comes, on the network
    // thread; the caller leaves the device alone until the exchange ended.
    QIODevice* sink = nullptr;
};

struct NetworkAnswer {
    // The HTTP status, or nothing when no answer came (refused, broken off,
    // timed out).
    std::optional<int> status;
    bool timedOut = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body; // empty when written into a sink
    QList<QPair<QByteArray, QByteArray>> headers;
};

inline constexpr qint64 maxErrorBodyBytes = 64 * 1024;

ORVANE_PLATFORM_EXPORT QCoro::Task<NetworkAnswer> exchangeOnNetworkThread(NetworkCall call,
                                                                         firebase::StoreClock& clock);

} // namespace orvane::platform
