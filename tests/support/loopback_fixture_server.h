#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each path answers
// with a scripted reply: a status and body, with or without Content-Length, a
// redirect, a body that stalls after some bytes (the connection is held
// open until the server is destroyed or the client leaves), or one cut short
// (the connection closes before the announced length). Every request is
// recorded with its path and headers. It listens on a free port, or on the
// fixed port asked for (listening() says whether it got it).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

class LoopbackFixtureServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool sendLength = true;
        QString redirectTo;          // a Location for a 302
        qsizetype stallAfter = -1;   // send this many body bytes, then nothing more
        qsizetype cutAfter = -1;     // send this many body bytes, then close the connection
    };
    struct Request {
        QString path;
        QByteArray headers;
    };

    explicit LoopbackFixtureServer(quint16 fixedPort = 0);
    ~LoopbackFixtureServer() override;

    bool listening() const;
    quint16 port() const;
    QString url(const QString& path) const;
    void setRoute(const QString& path, Route route) { m_routes.insert(path, std::move(route)); }
    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;

    // A gzip tarball of the given files (relative path -> content; a content
    // starting with "#!" is written executable), made with the system tar.
    static QByteArray makeTarGz(const QHash<QString, QByteArray>& files);
    static QString sha256Hex(const QByteArray& bytes);

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Route> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};
