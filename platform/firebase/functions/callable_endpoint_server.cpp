#include "firebase/functions/callable_endpoint_server.h"

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_error.h"

#include "orvane/platform/json_value.h"

#include <QDebug>
#include <QHostAddress>
#include <QLocale>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

namespace orvane::firebase {

using Json = nlohmann::ordered_json;

int CallableError::httpStatusFor(const QString& status)
{
    static const QHash<QString, int> statuses = {
        {QStringLiteral("OK"), 200},
        {QStringLiteral("INVALID_ARGUMENT"), 400},
        {QStringLiteral("FAILED_PRECONDITION"), 400},
        {QStringLiteral("OUT_OF_RANGE"), 400},
        {QStringLiteral("UNAUTHENTICATED"), 401},
        {QStringLiteral("PERMISSION_DENIED"), 403},
        {QStringLiteral("NOT_FOUND"), 404},
        {QStringLiteral("ALREADY_EXISTS"), 409},
        {QStringLiteral("ABORTED"), 409},
        {QStringLiteral("RESOURCE_EXHAUSTED"), 429},
        {QStringLiteral("CANCELLED"), 499},
        {QStringLiteral("UNKNOWN"), 500},
        {QStringLiteral("INTERNAL"), 500},
        {QStringLiteral("DATA_LOSS"), 500},
        {QStringLiteral("UNIMPLEMENTED"), 501},
        {QStringLiteral("UNAVAILABLE"), 503},
        {QStringLiteral("DEADLINE_EXCEEDED"), 504},
    };
    return statuses.value(status, 500);
}

namespace {

struct Reply {
    int status = 200;
    Json body;
};

Reply errorReply(const QString& status, const QString& message)
{
    return Reply{CallableError::httpStatusFor(status),
                 Json{{"error", Json{{"status", status.toStdString()}, {"message", message.toStdString()}}}}};
}

// An HTTP date (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Every reply states the backend's clock in its Date header: the application's
// network clock reads it there.
void send(QHttpServerResponder& responder, const Reply& reply, const QDateTime& now)
{
    responder.write(platform::jsonText(reply.body),
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")},
                     {QByteArrayLiteral("Date"), httpDate(now)}},
                    QHttpServerResponder::StatusCode(reply.status));
}

QByteArray header(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Runs one handler to its end and answers, unless the connection went away.
QCoro::Task<void> runHandler(CallableHandler handler, CallableCall call,
                             std::shared_ptr<QHttpServerResponder> responder, QPointer<QTcpSocket> socket,
                             std::function<QDateTime()> now)
{
    const QString endpoint = call.endpoint;
    Reply reply;
    try {
        const QVariant result = co_await handler(std::move(call));
        reply.body = Json{{"result", platform::variantToJson(result)}};
    } catch (const CallableError& error) {
        reply = errorReply(error.status(), error.message());
    } catch (const std::exception& error) {
        qWarning().noquote() << "CallableEndpointServer:" << endpoint << "failed:" << error.what();
        reply = errorReply(QStringLiteral("INTERNAL"), QStringLiteral("Internal error"));
    }
    if (socket)
        send(*responder, reply, now());
}

} // namespace

CallableEndpointServer::CallableEndpointServer(std::shared_ptr<LocalAccountRegistry> accounts, QObject* parent)
    : QObject(parent), m_accounts(std::move(accounts)), m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, std::move(responder));
    });
}

void CallableEndpointServer::setClock(std::function<QDateTime()> now)
{
    m_now = now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); };
}

CallableEndpointServer::~CallableEndpointServer() = default;

bool CallableEndpointServer::listen(quint16 port)
{
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        qWarning().noquote() << "CallableEndpointServer.listen: cannot listen on 127.0.0.1 port" << port;
    return m_port != 0;
}

quint16 CallableEndpointServer::port() const
{
    return m_port;
}

QString CallableEndpointServer::endpointTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/{name}").arg(m_port);
}

void CallableEndpointServer::setHandler(const QString& endpoint, CallableHandler handler)
{
    if (handler)
        m_handlers.insert(endpoint, std::move(handler));
    else
        m_handlers.remove(endpoint);
}

void CallableEndpointServer::setRouteHandler(const QString& pathPrefix, RouteHandler handler)
{
    if (handler)
        m_routes.insert(pathPrefix, std::move(handler));
    else
        m_routes.remove(pathPrefix);
}

void CallableEndpointServer::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    ++m_requestCount;
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    for (auto route = m_routes.cbegin(); route != m_routes.cend(); ++route)
        if (encodedPath.startsWith(route.key()))
            return route.value()(request, std::move(responder));
    const QDateTime now = m_now();
    // A HEAD request of any other path asks for the clock only.
    if (request.method() == QHttpServerRequest::Method::Head)
        return responder.write({{QByteArrayLiteral("Date"), httpDate(now)}}, QHttpServerResponder::StatusCode::NoContent);
    static const QRegularExpression endpointPath(QStringLiteral("^/([a-z0-9][a-z0-9-]{0,99})$"));
    const QRegularExpressionMatch match = endpointPath.match(request.url().path());
    if (!match.hasMatch())
        return send(responder, errorReply(QStringLiteral("NOT_FOUND"), QStringLiteral("No such endpoint")), now);
    if (request.method() != QHttpServerRequest::Method::Post)
        return send(responder, errorReply(QStringLiteral("INVALID_ARGUMENT"),
                                          QStringLiteral("Callable endpoints take POST requests")), now);
    if (!header(request, "content-type").trimmed().toLower().startsWith("application/json"))
        return send(responder, errorReply(QStringLiteral("INVALID_ARGUMENT"),
                                          QStringLiteral("The request must be JSON")), now);
    const QByteArray body = request.body();
    if (body.size() > maxRequestBytes)
        return send(responder, errorReply(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("The request is too large")),
                    now);
    const std::optional<Json> parsed = platform::parseJsonText(body);
    if (!parsed || !parsed->is_object() || !parsed->contains("data"))
        return send(responder, errorReply(QStringLiteral("INVALID_ARGUMENT"),
                                          QStringLiteral("The request must be an object with a data member")), now);

    CallableCall call;
    call.endpoint = match.captured(1);
    call.data = platform::jsonToVariant(parsed->at("data"));

    const QByteArray authorization = header(request, "authorization").trimmed();
    if (!authorization.isEmpty()) {
        const QByteArray scheme = authorization.left(7);
        const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
        const LocalResult<QString> verified =
            scheme.compare("Bearer ", Qt::CaseInsensitive) == 0 && m_accounts
                ? m_accounts->verify(token)
                : LocalResult<QString>::failure(QStringLiteral("not a bearer token"));
        if (!verified.ok())
            return send(responder, errorReply(QStringLiteral("UNAUTHENTICATED"),
                                              QStringLiteral("The ID token is not valid")), now);
        call.callerUid = verified.value();
    }

    const CallableHandler handler = m_handlers.value(call.endpoint);
    if (!handler)
        return send(responder, errorReply(QStringLiteral("UNIMPLEMENTED"),
                                          QStringLiteral("The endpoint ") + call.endpoint +
                                              QStringLiteral(" is not available on the local backend")), now);

    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = shared->socket();
    runHandler(handler, std::move(call), std::move(shared), std::move(socket), m_now);
}

} // namespace orvane::firebase
