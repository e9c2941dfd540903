#pragma once
// The local backend's callable endpoints, served over HTTP on 127.0.0.1 in the
// callable wire form: POST /<endpoint-name> with {"data": …} answers
// {"result": …}, or {"error": {"status", "message"}} with a matching HTTP status.
//
// Other routes of the backend (file downloads) are mounted by path prefix and
// get their requests as they come.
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

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace orvane::firebase {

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

    explicit CallableEndpointServer(std::shared_ptr<LocalAccountRegistry> accounts, QObject* parent = nullptr);
    ~CallableEndpointServer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose. False when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/{name}", the endpoint address template for clients.
    QString endpointTemplate() const;

    void setHandler(const QString& endpoint, CallableHandler handler);
    // The clock of the Date headers (UTC); the system clock until set.
    void setClock(std::function<QDateTime()> now);

    // Requests whose encoded path starts with `pathPrefix` go to `handler`.
    using RouteHandler = std::function<void(const QHttpServerRequest& request, QHttpServerResponder&& responder)>;
    void setRouteHandler(const QString& pathPrefix, RouteHandler handler);

    // Requests received so far (any path, any outcome).
    int requestCount() const { return m_requestCount; }

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);

    std::shared_ptr<LocalAccountRegistry> m_accounts;
    std::unique_ptr<QHttpServer> m_server;
    QHash<QString, CallableHandler> m_handlers;
    QHash<QString, RouteHandler> m_routes;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    quint16 m_port = 0;
    int m_requestCount = 0;
};

} // namespace orvane::firebase
