#include "services/orvane/orvane_verify_bridge_server.h"

#include "infra/app_constant/app_constant.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/json/json_variant.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace {

using Reply = std::pair<int, QVariantMap>;

QVariantMap errorBody(const char* code)
{
    return QVariantMap{{QStringLiteral("error"), QLatin1String(code)}};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QString generateToken()
{
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameToken(const QString& presented, const QString& expected)
{
    const QByteArray a = presented.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(b[i] ^ (i < a.size() ? a[i] : 0));
    return difference == 0;
}

// A blank body is an empty object; another JSON value than an object too.
// Invalid JSON or UTF-8 throws.
QVariantMap readJsonBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return {};
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
    if (!parsed.is_object())
        return {};
    return JsonVariant::fromJson(parsed).toMap();
}

QString canonical(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(normalised).canonicalFilePath();
}

} // namespace

struct OrvaneVerifyBridgeServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool headersDone = false;
    bool answered = false;
    QString method;
    QString target;
    QByteArray tokenHeader;
    qint64 contentLength = 0;
};

OrvaneVerifyBridgeServer& OrvaneVerifyBridgeServer::instance()
{
    static OrvaneVerifyBridgeServer* server = new OrvaneVerifyBridgeServer();
    return *server;
}

OrvaneVerifyBridgeServer::OrvaneVerifyBridgeServer() : m_token(generateToken()) {}

OrvaneVerifyBridgeServer::~OrvaneVerifyBridgeServer() = default;

void OrvaneVerifyBridgeServer::configure(AskHandler ask, FirebaseServicesHandler firebaseServices, VerifyHandler verify)
{
    m_ask = std::move(ask);
    m_firebaseServices = std::move(firebaseServices);
    m_verify = std::move(verify);
}

void OrvaneVerifyBridgeServer::setRootsSource(RootsSource source)
{
    m_roots = std::move(source);
}

bool OrvaneVerifyBridgeServer::isRunning() const
{
    return m_server != nullptr;
}

int OrvaneVerifyBridgeServer::port() const
{
    return m_server ? m_port : AppConstant::agentBridgeFirstPort;
}

QUrl OrvaneVerifyBridgeServer::baseUri() const
{
    QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(port()));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), m_token);
    url.setQuery(query);
    return url;
}

void OrvaneVerifyBridgeServer::ensureRunning()
{
    if (m_server)
        return;
    if (!m_verify)
        throw std::runtime_error("OrvaneVerifyBridgeServer handler not configured");
    for (int offset = 0; offset < portCount; ++offset) {
        auto* server = new QTcpServer(this);
        const quint16 candidate = quint16(AppConstant::agentBridgeFirstPort + offset);
        if (server->listen(QHostAddress::LocalHost, candidate)) {
            m_server = server;
            m_port = candidate;
            connect(server, &QTcpServer::newConnection, this, [this] { accept(); });
            return;
        }
        delete server;
    }
    throw std::runtime_error("OrvaneVerifyBridgeServer could not bind a loopback port");
}

void OrvaneVerifyBridgeServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        if (socket->bytesAvailable() > 0)
            readFrom(connection);
    }
}

namespace {
void writeReply(QTcpSocket* socket, int status, const QVariantMap& body)
{
    QByteArray payload;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (status != 204) {
        payload = QByteArray::fromStdString(JsonVariant::toJson(body).dump());
        head += "Content-Type: application/json; charset=utf-8\r\n";
    }
    head += "Content-Length: " + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + payload);
    socket->disconnectFromHost();
}
} // namespace

void OrvaneVerifyBridgeServer::readFrom(const std::shared_ptr<Connection>& connection)
{
    QTcpSocket* socket = connection->socket;
    if (!socket || connection->answered)
        return;
    const auto refuse = [&](int status, const char* code) {
        connection->answered = true;
        writeReply(socket, status, errorBody(code));
    };
    if (!connection->headersDone) {
        connection->buffer += socket->read(maxHeaderBytes + 4 - connection->buffer.size());
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection->buffer.size() >= maxHeaderBytes)
                refuse(431, "headers_too_large");
            return;
        }
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            refuse(400, "bad_request");
            return;
        }
        connection->method = QString::fromLatin1(requestLine[0]);
        connection->target = QString::fromLatin1(requestLine[1]);
        bool lengthSeen = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                refuse(400, "bad_request");
                return;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                refuse(501, "unsupported_transfer_encoding");
                return;
            }
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (lengthSeen && length != connection->contentLength)) {
                    refuse(400, "bad_request");
                    return;
                }
                lengthSeen = true;
                connection->contentLength = length;
            } else if (name == "x-orvane-bridge-token") {
                connection->tokenHeader = value;
            }
        }
        if (connection->contentLength > maxBodyBytes) {
            refuse(413, "payload_too_large");
            return;
        }
        connection->buffer.remove(0, end + 4);
        connection->headersDone = true;
    }
    connection->buffer += socket->read(connection->contentLength - connection->buffer.size());
    if (connection->buffer.size() < connection->contentLength)
        return;
    connection->answered = true;
    GuardedScope::start(respond(connection));
}

QCoro::Task<void> OrvaneVerifyBridgeServer::respond(std::shared_ptr<Connection> connection)
{
    QPointer<OrvaneVerifyBridgeServer> self(this);
    const QString target = connection->target;
    const qsizetype queryAt = target.indexOf(QLatin1Char('?'));
    const QString path = queryAt < 0 ? target : target.left(queryAt);
    const QUrlQuery query(queryAt < 0 ? QString() : target.mid(queryAt + 1));
    const QString queryToken = query.hasQueryItem(QStringLiteral("token"))
                                   ? query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)
                                   : QString();
    const bool hasQueryToken = query.hasQueryItem(QStringLiteral("token"));
    Reply reply;
    std::exception_ptr failure;
    try {
        auto routing = route(connection->method, path, hasQueryToken ? queryToken : QString(),
                             hasQueryToken ? QString() : QString::fromUtf8(connection->tokenHeader), connection->buffer);
        reply = co_await routing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qWarning().noquote() << QStringLiteral("OrvaneVerifyBridgeServer._handle: ") + ErrorText::of(failure);
        reply = {500, errorBody("internal_error")};
    }
    if (!self || !connection->socket)
        co_return;
    writeReply(connection->socket, reply.first, reply.second);
}

std::optional<QString> OrvaneVerifyBridgeServer::checkPaths(const QString& projectRoot, const QStringList& paths) const
{
    const QString root = canonical(projectRoot);
    bool open = false;
    if (!root.isEmpty() && m_roots)
        for (const QString& allowed : m_roots())
            open = open || (!allowed.trimmed().isEmpty() && canonical(allowed.trimmed()) == root);
    if (!open)
        return QStringLiteral("project_root_not_open");
    for (QString path : paths) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool inside = QDir::isAbsolutePath(path) ? SafeJoin::isInside(root, path) : safeJoin(root, path).has_value();
        if (!inside)
            return QStringLiteral("path_outside_project");
    }
    return std::nullopt;
}

QCoro::Task<Reply> OrvaneVerifyBridgeServer::route(QString method, QString path, QString queryToken,
                                                    QString headerToken, QByteArray body)
{
    if (method == QLatin1String("OPTIONS"))
        co_return Reply{204, {}};
    if (method == QLatin1String("GET") && path == QLatin1String("/health"))
        co_return Reply{200, {{QStringLiteral("ok"), true}, {QStringLiteral("port"), m_port}}};
    const bool post = method == QLatin1String("POST");
    const bool verify = post && path == QLatin1String("/verify");
    const bool firebase = post && path == QLatin1String("/firebase-services");
    const bool ask = post && path == QLatin1String("/ask");
    if (!verify && !firebase && !ask)
        co_return Reply{404, errorBody("not_found")};
    if (verify && !m_verify)
        co_return Reply{503, errorBody("verify_handler_not_configured")};
    if (firebase && !m_firebaseServices)
        co_return Reply{503, errorBody("firebase_services_handler_not_configured")};
    if (ask && !m_ask)
        co_return Reply{503, errorBody("ask_handler_not_configured")};
    const QString presented = !queryToken.isEmpty() ? queryToken : headerToken;
    if (!sameToken(presented, m_token))
        co_return Reply{401, errorBody("invalid_token")};
    const QVariantMap json = readJsonBody(body);
    if (OrvaneVerifyBridgeJson::projectRootOf(json).isEmpty())
        co_return Reply{400, errorBody("missing_project_root")};
    const auto refused = [](const QString& code) {
        return Reply{400, {{QStringLiteral("error"), code}}};
    };
    if (verify) {
        const OrvaneVerifyBridgeRequest request = OrvaneVerifyBridgeRequest::fromJson(json);
        if (const auto error = checkPaths(request.projectRoot, request.contentOverrides.keys()))
            co_return refused(*error);
        const VerifyHandler handler = m_verify;
        auto answering = handler(request);
        co_return Reply{200, co_await answering};
    }
    if (firebase) {
        const OrvaneFirebaseServicesBridgeRequest request = OrvaneFirebaseServicesBridgeRequest::fromJson(json);
        QStringList paths = request.localPaths;
        if (request.destFolder && !request.destFolder->isEmpty())
            paths.append(*request.destFolder);
        if (const auto error = checkPaths(request.projectRoot, paths))
            co_return refused(*error);
        const FirebaseServicesHandler handler = m_firebaseServices;
        auto answering = handler(request);
        co_return Reply{200, co_await answering};
    }
    const OrvaneAskBridgeRequest request = OrvaneAskBridgeRequest::fromJson(json);
    if (const auto error = checkPaths(request.projectRoot, {}))
        co_return refused(*error);
    const AskHandler handler = m_ask;
    auto answering = handler(request);
    co_return Reply{200, co_await answering};
}
