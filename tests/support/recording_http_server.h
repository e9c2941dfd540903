#pragma once
// A scripted HTTP server on 127.0.0.1 for tests of HTTP clients: records every
// request (method, path, headers, body) and answers with the reply queued for
// it (or the default reply). A reply with `hold` set is never answered, so the
// client's time-out can be tested.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QHttpServer;

class RecordingHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path;
        QString query; // as sent, percent-encoded
        QString encodedPath; // as sent, percent-encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The header's value; empty when missing (names compare without case).
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool hold = false;
    };

    RecordingHttpServer();
    ~RecordingHttpServer() override;

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;

    void setDefaultReply(Reply reply) { m_default = std::move(reply); }
    void queueReply(Reply reply) { m_queue.append(std::move(reply)); }
    // The reply to every request of this method on this path (as sent,
    // percent-encoded, without the query); routes come before the queue.
    void setRoute(const QString& method, const QString& encodedPath, Reply reply)
    {
        m_routes.insert(method + QLatin1Char(' ') + encodedPath, std::move(reply));
    }
    const QList<Request>& requests() const { return m_requests; }

private:
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    Reply m_default;
    QList<Reply> m_queue;
    QHash<QString, Reply> m_routes;
    QList<Request> m_requests;
    QList<std::shared_ptr<void>> m_held;
};
