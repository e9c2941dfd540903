/*
 * Carries a request from the transport to a handler and back in two passes, hopping threads
 * between them. The transport first hands over the head, which screen() either answers or admits;
 * an admitted request then goes through a worker of the pool, where a POST body is parsed, and
 * returns to handle(). Both passes are queued to the thread owning the server, so the handler
 * tables, the request count and the tick timer need no lock. Callable results and errors meet
 * again in answer(), which stamps the clock's time on them. The clock also drives the transport's
 * time-outs through tick(), which re-arms itself while connections are open.
 */
#include "firebase/functions/callable_endpoint_server.h"

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_error.h"
#include "firebase/common/guarded_start.h"

#include "orvane/platform/json_value.h"

#include "orvane/platform/firebase/store_clock.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

using Json = nlohmann::ordered_json;

// The lookup is exact and case-sensitive: "NOT_FOUND" gives 404, while "not_found" or an unlisted
// name falls back to 500.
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

using namespace std::chrono_literals;

// The transport hears the time in steps of this length, so a shorter time-out would still be
// noticed about a second late.
constexpr auto tickInterval = 1000ms;

// An outcome before it becomes bytes: answer() gets the status and the body as JSON text. The
// ordered JSON type keeps members in the order they were written.
struct Reply {
    int status = 200;
    Json body;
};

// The HTTP status is looked up from the same name that goes into the body, so the two agree:
// "UNAVAILABLE" gives 503 and {"error":{"status":"UNAVAILABLE","message":…}}.
Reply errorReply(const QString& status, const QString& message)
{
    return Reply{CallableError::httpStatusFor(status),
                 Json{{"error", Json{{"status", status.toStdString()}, {"message", message.toStdString()}}}}};
}

// An HTTP date (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate(const QDateTime& time)
{
    // The C locale keeps day and month names English whatever the system language. GMT is quoted,
    // thus plain text, so the conversion to UTC has to come first.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

} // namespace

// An empty clock is replaced at once, so later code uses m_clock unchecked. The accounts may stay
// null; screen() then refuses any call that sends a token.
CallableEndpointServer::CallableEndpointServer(std::shared_ptr<LocalAccountRegistry> accounts,
                                               std::shared_ptr<platform::firebase::StoreClock> clock, QObject* parent)
    : QObject(parent), m_accounts(std::move(accounts)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

QDateTime CallableEndpointServer::statedNowUtc() const
{
    const QDateTime now = m_clock->nowUtc().toUTC();
    const QTime time = now.time();
    // Drops the milliseconds, which the Date header cannot express: 10:15:30.900 becomes 10:15:30.
    // Comparing with a header's time therefore works to equality.
    return QDateTime(now.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

CallableEndpointServer::~CallableEndpointServer()
{
    // No request arrives once the transport has stopped; parses under way end
    // before this object does.
    m_listener.reset();
    // There is no pool if listen() was never called. Waiting matters because a running parse still
    // writes through a raw pointer to m_lastParseThread.
    if (m_parsers)
        m_parsers->waitForDone();
}

namespace {

// Reads a callable call's body: {"data": …}. Runs on a worker thread.
CallableEndpointServer::ParsedBody parseCallableBody(const QByteArray& body)
{
    CallableEndpointServer::ParsedBody parsed;
    // Checked before parsing, which also bounds the budget below. A body of exactly
    // maxRequestBytes still passes.
    if (body.size() > CallableEndpointServer::maxRequestBytes) {
        parsed.refusal = QStringLiteral("The request is too large");
        return parsed;
    }
    QString parseError;
    // A 1000-byte body may use 8 * 1000 + 1048576 = 1056576 bytes, and one of 10 MiB may use 81
    // MiB. The fixed slack matters for small bodies, where the factor alone would leave a few
    // dozen bytes.
    const qint64 budget = CallableEndpointServer::parseBudgetFactor * body.size() + CallableEndpointServer::parseBudgetSlack;
    const std::optional<QVariant> json = platform::parseJsonVariant(body, budget, &parseError);
    // The parser tells its failures apart by the start of the error text, so both prefixes are
    // tested before the general refusal below, which would otherwise cover them too.
    if (!json && parseError.startsWith(QLatin1String(platform::jsonTooDeepPrefix))) {
        parsed.refusal = QStringLiteral("The request is nested too deeply");
        return parsed;
    }
    if (!json && parseError.startsWith(QLatin1String(platform::jsonTooLargePrefix))) {
        parsed.refusal = QStringLiteral("The request holds too many values");
        return parsed;
    }
    // Tests that the key is there, not what it holds. An array, a bare number or an object without
    // the key is refused.
    if (!json || json->typeId() != QMetaType::QVariantMap || !json->toMap().contains(QStringLiteral("data"))) {
        parsed.refusal = QStringLiteral("The request must be an object with a data member");
        return parsed;
    }
    // Even a null value fills the optional, so handle() can take an empty optional to mean a
    // refusal.
    parsed.data = json->toMap().value(QStringLiteral("data"));
    return parsed;
}

// Goes by the method alone, as the worker has no access to the handler tables.
bool isCallableCall(const HttpRequest& request)
{
    return request.method == "POST";
}

} // namespace

bool CallableEndpointServer::listen(quint16 port)
{
    // The pool and the listener are built once and kept for later calls. The limits are handed
    // over here, so they must be set before the first listen().
    if (!m_listener) {
        m_parsers = std::make_unique<QThreadPool>();
        m_parsers->setObjectName(QStringLiteral("callable request parsers"));
        QPointer<CallableEndpointServer> self(this);
        QThreadPool* parsers = m_parsers.get();
        // The worker gets raw pointers to the pool and this field instead of going through the
        // server. They stay valid because the destructor stops the listener and then drains the
        // pool before members go.
        std::atomic<QThread*>* parseThread = &m_lastParseThread;
        m_listener = std::make_unique<LoopbackHttpListener>(
            m_limits,
            [self, parsers, parseThread](quint64 connection, HttpRequest request) {
                // Every request passes through a worker, in order of arrival
                // per connection; only a callable call's body is parsed there.
                parsers->start([self, parseThread, connection, request = std::move(request)] {
                    ParsedBody parsed;
                    if (isCallableCall(request)) {
                        parsed = parseCallableBody(request.body);
                        parseThread->store(QThread::currentThread());
                    }
                    // Queued, so handle() runs on the server's thread. The pointer is tested again
                    // inside, when the call is actually run.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, connection, request, parsed = std::move(parsed)] {
                            if (self)
                                self->handle(connection, request, parsed);
                        },
                        Qt::QueuedConnection);
                });
            },
            [self](bool connectionsOpen) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, connectionsOpen] {
                        if (self)
                            self->setTicking(connectionsOpen);
                    },
                    Qt::QueuedConnection);
            },
            [self](quint64 connection, const HttpRequest& head) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, connection, head] {
                        if (self)
                            self->screen(connection, head);
                    },
                    Qt::QueuedConnection);
            });
    }
    // Holds the port really bound, which differs from the argument when 0 was asked for. After a
    // failure it is 0.
    m_port = m_listener->listen(port);
    if (m_port == 0)
        qWarning().noquote() << "CallableEndpointServer.listen: cannot listen on 127.0.0.1 port" << port;
    return m_port != 0;
}

quint16 CallableEndpointServer::port() const
{
    return m_port;
}

int CallableEndpointServer::openConnections() const
{
    return m_listener ? m_listener->openConnections() : 0;
}

QString CallableEndpointServer::endpointTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/{name}").arg(m_port);
}

void CallableEndpointServer::setHandler(const QString& endpoint, CallableHandler handler)
{
    // An empty handler unregisters the endpoint. The key has no leading slash, because handle()
    // strips it before the lookup.
    if (handler)
        m_handlers.insert(endpoint, std::move(handler));
    else
        m_handlers.remove(endpoint);
}

void CallableEndpointServer::setRouteHandler(const QString& pathPrefix, RouteHandler handler)
{
    // The prefix is compared with the still encoded path, so it includes the leading slash, as in
    // "/files/". Prefixes should not overlap: the table is a hash, and which match is found first
    // is unspecified.
    if (handler)
        m_routes.insert(pathPrefix, std::move(handler));
    else
        m_routes.remove(pathPrefix);
}

// The transport's time-outs run on this object's clock: it ticks while
// connections are open.
void CallableEndpointServer::setTicking(bool on)
{
    if (!on) {
        m_tickTimer.reset();
        return;
    }
    // A running timer is left alone, so repeated notices do not start a second chain of ticks.
    if (!m_tickTimer)
        tick();
}

void CallableEndpointServer::tick()
{
    if (!m_listener)
        return;
    m_listener->tick(m_clock->monotonicMs());
    QPointer<CallableEndpointServer> self(this);
    // Each tick arms the next. A callback that comes after setTicking(false) finds the timer empty
    // and ends the chain.
    m_tickTimer = m_clock->schedule(tickInterval, [self] {
        if (self && self->m_tickTimer)
            self->tick();
    });
}

// Needs a listener, which holds because requests come from one. The date is read when the reply is
// made, not when the request arrived.
void CallableEndpointServer::answer(quint64 connection, int status, const QByteArray& json)
{
    HttpReply reply;
    reply.status = status;
    reply.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")},
                     {QByteArrayLiteral("Date"), httpDate(m_clock->nowUtc())}};
    reply.body = json;
    m_listener->reply(connection, std::move(reply));
}

namespace {

// Runs one handler to its end and answers, unless the server went away.
QCoro::Task<void> runHandler(CallableHandler handler, CallableCall call, QPointer<CallableEndpointServer> server,
                             std::function<void(const Reply&)> send)
{
    // Copied before the call is moved into the handler, since the log line below still needs it.
    // The coroutine takes its parameters by value because it can outlive handle().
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
    // The handler may have been suspended while the server was destroyed, and send holds a plain
    // pointer to it.
    if (server)
        send(reply);
}

} // namespace

// Decides on a request from its head alone: routes and clock requests go on;
// what is not a well-formed callable call, and a call whose token is not
// valid, is answered before one byte of its body is read.
void CallableEndpointServer::screen(quint64 connection, const HttpRequest& head)
{
    // Counts here because a refused request never reaches handle(), which counts the admitted
    // ones.
    const auto refuse = [this, connection](const Reply& reply) {
        ++m_requestCount;
        answer(connection, reply.status, platform::jsonText(reply.body));
    };
    // Routes come before the other checks: they need no token here, and a HEAD request of a
    // route's path goes to its handler.
    const QString encodedPath = head.encodedPath();
    for (auto route = m_routes.cbegin(); route != m_routes.cend(); ++route)
        if (encodedPath.startsWith(route.key()))
            return m_listener->admit(connection, false);
    // A HEAD request of any other path asks for the clock only: it is
    // answered from its head, and its connection stays open when it announced
    // no body.
    if (head.method == "HEAD") {
        ++m_requestCount;
        HttpReply reply;
        reply.status = 204;
        reply.headers = {{QByteArrayLiteral("Date"), httpDate(m_clock->nowUtc())}};
        return m_listener->reply(connection, std::move(reply));
    }
    // Allows 1 to 100 characters, starting with a letter or digit: "/send-invite" matches, "/-x",
    // "/Send" and "/a/b" do not. The path is decoded first, as in handle(), so both see the same
    // name.
    static const QRegularExpression endpointPath(QStringLiteral("^/([a-z0-9][a-z0-9-]{0,99})$"));
    if (!endpointPath.match(QUrl::fromPercentEncoding(encodedPath.toLatin1())).hasMatch())
        return refuse(errorReply(QStringLiteral("NOT_FOUND"), QStringLiteral("No such endpoint")));
    if (head.method != "POST")
        return refuse(errorReply(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Callable endpoints take POST requests")));
    // A prefix test, so "application/json; charset=utf-8" passes too.
    if (!head.header("content-type").trimmed().toLower().startsWith("application/json"))
        return refuse(errorReply(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("The request must be JSON")));

    const QByteArray authorization = head.header("authorization").trimmed();
    // A stated length of 4096 passes and 4097 is refused. A missing length reads as 0 and passes,
    // leaving the limit to admit(). The 413 is set by hand, since the table maps INVALID_ARGUMENT
    // to 400.
    if (authorization.isEmpty()) {
        // Without a token a call can only be refused by its handler: its body
        // is small or never read. A chunked one is cut off at the same size.
        if (head.header("content-length").toLongLong() > unauthenticatedBodyBytes)
            return refuse(Reply{413, errorReply(QStringLiteral("INVALID_ARGUMENT"),
                                                QStringLiteral("The request is too large")).body});
        return m_listener->admit(connection, false, {}, unauthenticatedBodyBytes);
    }
    // "Bearer " with its space is 7 characters, so "bearer abc" splits into the scheme and "abc".
    const QByteArray scheme = authorization.left(7);
    const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
    // A wrong scheme, a failed check and a missing registry all end in 401. A call that sent a bad
    // token is not treated as one without a token.
    const LocalResult<QString> verified = scheme.compare("Bearer ", Qt::CaseInsensitive) == 0 && m_accounts
                                              ? m_accounts->verify(token)
                                              : LocalResult<QString>::failure(QStringLiteral("not a bearer token"));
    if (!verified.ok())
        return refuse(errorReply(QStringLiteral("UNAUTHENTICATED"), QStringLiteral("The ID token is not valid")));
    m_listener->admit(connection, true, verified.value());
}

void CallableEndpointServer::handle(quint64 connection, const HttpRequest& request, const ParsedBody& parsed)
{
    ++m_requestCount;
    const auto send = [this, connection](const Reply& reply) {
        answer(connection, reply.status, platform::jsonText(reply.body));
    };
    // Routes are matched again, since the decision in screen() is not carried along. They answer
    // directly, without the callable JSON form, and the parsed body is not used.
    const QString encodedPath = request.encodedPath();
    for (auto route = m_routes.cbegin(); route != m_routes.cend(); ++route)
        if (encodedPath.startsWith(route.key()))
            return m_listener->reply(connection, route.value()(request));
    if (!parsed.data)
        return send(errorReply(QStringLiteral("INVALID_ARGUMENT"), parsed.refusal));

    CallableCall call;
    call.endpoint = QUrl::fromPercentEncoding(encodedPath.toLatin1()).mid(1);
    call.callerUid = request.principal;
    call.data = *parsed.data;

    // This is a copy, so replacing or removing the handler while a call is suspended does not
    // disturb that call.
    const CallableHandler handler = m_handlers.value(call.endpoint);
    if (!handler)
        return send(errorReply(QStringLiteral("UNIMPLEMENTED"),
                               QStringLiteral("The endpoint ") + call.endpoint +
                                   QStringLiteral(" is not available on the local backend")));
    // Built before the next line moves the call away.
    const QString what = QStringLiteral("CallableEndpointServer: ") + call.endpoint;
    startGuarded(runHandler(handler, std::move(call), QPointer<CallableEndpointServer>(this), send), what);
}

} // namespace orvane::platform::firebase
