#pragma once
// The local backend's callable endpoints, served over HTTP on 127.0.0.1 in the
// callable wire form: POST /<endpoint-name> with {"data": …} answers
// {"result": …}, or {"error": {"status", "message"}} with a matching HTTP status.
//
// Other routes of the backend (file downloads) are mounted by path prefix and
// get their requests as they come.
//
// The transport (LoopbackHttpListener) runs on a thread of its own and checks
// the Host header, sizes and time-outs before a request gets here; handlers
// and routes run on the thread that owns this object, as the stores expect.
// A request's head is screened here before its body is read: a call that is
// not a callable call or whose token is not valid is answered unread, and so
// is a call without a token whose body would pass unauthenticatedBodyBytes
// (a chunked one is cut off there). The body of an admitted call is parsed on
// a worker thread, never on this one, straight into values whose memory may
// not pass parseBudgetFactor times the body (and parseBudgetSlack): a body of
// tiny values is refused before it can cost more.
//
// A bearer token, when sent, must be a valid ID token of the local accounts
// (else 401 UNAUTHENTICATED); the handler then runs for that uid. Without one the
// handler runs for nobody and decides itself whether that is allowed. An
// endpoint without a handler answers UNIMPLEMENTED. Every reply carries the
// server's clock in a Date header; a HEAD request of any path gets just that
// (204, no body), so clients can read the backend's time.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "orvane/platform/http_exchange.h"
#include "orvane/platform/loopback_http_listener.h"

class QThread;
class QThreadPool;

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase {

class LocalAccountRegistry;

struct CallableCall {
    QString endpoint;  // kebab-case name from the path
    QString callerUid; // empty when the request carried no ID token
    QVariant data;     // the request's "data" member
};

// Answers the reply's result, or throws CallableError (any other exception is
// answered as INTERNAL without its text).
using CallableHandler = std::function<QCoro::Task<QVariant>(CallableCall call)>;

class CallableEndpointServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxRequestBytes = 10 * 1024 * 1024;
    static constexpr qint64 unauthenticatedBodyBytes = 4 * 1024;
    static constexpr qint64 parseBudgetFactor = 8;
    static constexpr qint64 parseBudgetSlack = 1024 * 1024;

    // `clock` gives the Date headers and the transport's time-outs (the system
    // clock when empty).
    explicit CallableEndpointServer(std::shared_ptr<LocalAccountRegistry> accounts,
                                    std::shared_ptr<platform::firebase::StoreClock> clock = {},
                                    QObject* parent = nullptr);
    ~CallableEndpointServer() override;

    // The transport's limits; takes effect at listen().
    void setLimits(const HttpLimits& limits) { m_limits = limits; }
    // Listens on 127.0.0.1; port 0 lets the system choose. False when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/{name}", the endpoint address template for clients.
    QString endpointTemplate() const;

    void setHandler(const QString& endpoint, CallableHandler handler);

    // Requests whose encoded path starts with `pathPrefix` go to `handler`.
    using RouteHandler = std::function<HttpReply(const HttpRequest& request)>;
    void setRouteHandler(const QString& pathPrefix, RouteHandler handler);

    // The time a reply sent now states in its Date header: the server's
    // clock, to the second, in UTC.
    QDateTime statedNowUtc() const;

    // Requests that passed the transport's checks so far (any path, any outcome).
    int requestCount() const { return m_requestCount; }
    // Connections open now.
    int openConnections() const;

    // A test seam: the thread that parsed the last callable body.
    struct Testing {
        static QThread* lastParseThread(const CallableEndpointServer& server) { return server.m_lastParseThread.load(); }
    };

    // What a worker made of a callable call's body.
    struct ParsedBody {
        std::optional<QVariant> data; // the "data" member, when well-formed
        QString refusal;              // else what the caller is told
    };

private:
    void screen(quint64 connection, const HttpRequest& head);
    void handle(quint64 connection, const HttpRequest& request, const ParsedBody& parsed);
    void answer(quint64 connection, int status, const QByteArray& json);
    void setTicking(bool on);
    void tick();

    std::shared_ptr<LocalAccountRegistry> m_accounts;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
    HttpLimits m_limits;
    QHash<QString, CallableHandler> m_handlers;
    QHash<QString, RouteHandler> m_routes;
    std::shared_ptr<void> m_tickTimer;
    quint16 m_port = 0;
    int m_requestCount = 0;
    std::atomic<QThread*> m_lastParseThread{nullptr};
    std::unique_ptr<QThreadPool> m_parsers;
    std::unique_ptr<LoopbackHttpListener> m_listener; // last: stops before the rest goes
};

} // namespace orvane::platform::firebase
