#include "support/recording_http_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

QByteArray RecordingHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordingHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

RecordingHttpServer::RecordingHttpServer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        Request recorded;
        recorded.method = QString::fromLatin1(
            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
        recorded.path = request.url().path();
        recorded.encodedPath = request.url().path(QUrl::FullyEncoded);
        recorded.query = request.url().query(QUrl::FullyEncoded);
        recorded.headers = request.headers();
        recorded.body = request.body();
        m_requests.append(recorded);
        const auto route = m_routes.constFind(recorded.method + QLatin1Char(' ') + recorded.encodedPath);
        const Reply reply = route != m_routes.constEnd() ? *route
                            : m_queue.isEmpty()          ? m_default
                                                         : m_queue.takeFirst();
        if (reply.hold) {
            m_held.append(std::make_shared<QHttpServerResponder>(std::move(responder)));
            return;
        }
        responder.write(reply.body, {{QByteArrayLiteral("Content-Type"), reply.contentType}},
                        QHttpServerResponder::StatusCode(reply.status));
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

RecordingHttpServer::~RecordingHttpServer() = default;

QString RecordingHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}
