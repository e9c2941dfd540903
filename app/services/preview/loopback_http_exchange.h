#pragma once
// One GET request to a loopback server, on a client of its own that lives as
// long as the exchange: its waits are bounded on the application clock, and
// dropping the exchange drops the request (a body not read is discarded).
// Redirects are not followed. Used by the preview's probes and by the
// browser's DevTools requests.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class LoopbackHttpExchange {
public:
    // Why no answer came: a refused or closed connection, the client's own
    // time-out, or anything else.
    enum class Failure { none, socket, timeout, other };

    explicit LoopbackHttpExchange(const QString& url);
    ~LoopbackHttpExchange();
    LoopbackHttpExchange(const LoopbackHttpExchange&) = delete;
    LoopbackHttpExchange& operator=(const LoopbackHttpExchange&) = delete;

    // The response's status, once its head arrived.
    std::optional<int> status() const;
    // The head arrived, or the request ended without one.
    bool headArrived() const;
    bool isFinished() const;
    Failure failure() const;
    QString errorText() const;
    // What has arrived of the body since the last call.
    QByteArray readAvailable();

    // Waits until `ready` holds, checking again at each event of the reply;
    // false when `limit` passes first.
    QCoro::Task<bool> waitUntil(std::function<bool()> ready, std::chrono::milliseconds limit);
    QCoro::Task<bool> waitForHead(std::chrono::milliseconds limit);
    // Collects the body into `body` until the reply ends; false when `limit`
    // passes first.
    QCoro::Task<bool> readBody(QByteArray& body, std::chrono::milliseconds limit);

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QNetworkReply* m_reply = nullptr;
};
