/*
 * Each connection gathers its bytes until the blank line that ends the request head, then the
 * request is recorded and serve() answers from the routes. A connection gets one reply. Everything
 * runs on signals, so the server's thread must keep its event loop running while a client waits.
 * Routes are looked up when the request arrives, so a test may change them between requests.
 */
#include "loopback_fixture_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

LoopbackFixtureServer::LoopbackFixtureServer(quint16 fixedPort)
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port; port() then tells which.
    m_server->listen(QHostAddress::LocalHost, fixedPort);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several pending connections, so all of them are taken.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A head may arrive in several pieces; until the blank line is there, the bytes
                // just stay in the buffer.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || socket->property("served").toBool())
                    return;
                // Set before serving, so bytes that arrive later, such as a request body, do not
                // start a second reply.
                socket->setProperty("served", true);
                const QByteArray head = buffer->left(end);
                // "GET /a.bin HTTP/1.1" splits into three parts and the path is the second.
                // value() gives an empty path when the line has no second part.
                const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
                // Must come before serve(), which takes the path from the last recorded request.
                m_requests.append({QString::fromUtf8(first.value(1)), head});
                serve(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackFixtureServer::~LoopbackFixtureServer()
{
    // The pointer is null when the client has already left and its socket was deleted.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_held))
        if (socket)
            socket->abort();
}

bool LoopbackFixtureServer::listening() const
{
    return m_server->isListening();
}

quint16 LoopbackFixtureServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackFixtureServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

int LoopbackFixtureServer::requestCount(const QString& path) const
{
    int count = 0;
    // The comparison adds 1 for a match; the path must match exactly, with any query string it
    // carries.
    for (const Request& request : m_requests)
        count += request.path == path;
    return count;
}

void LoopbackFixtureServer::serve(QTcpSocket* socket)
{
    const QString path = m_requests.last().path;
    const Route route = m_routes.value(path, Route{404, "not found"});
    // A redirect target overrides the route's own status with 302.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.redirectTo.isEmpty() ? route.status : 302) + " X\r\n";
    head += "Connection: close\r\n";
    if (!route.redirectTo.isEmpty()) {
        head += "Location: " + route.redirectTo.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
        socket->write(head);
        socket->disconnectFromHost();
        return;
    }
    // Announces the whole body even when it will be cut: 10 bytes with cutAfter 4 announce 10,
    // send 4 and close. Without the header, the close marks the end of the body.
    if (route.sendLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);
    // Takes precedence over cutAfter. With 0 only the head is sent.
    if (route.stallAfter >= 0) {
        socket->write(route.body.left(route.stallAfter));
        socket->flush();
        m_held.append(socket);
        return;
    }
    socket->write(route.cutAfter >= 0 ? route.body.left(route.cutAfter) : route.body);
    socket->disconnectFromHost();
}

QByteArray LoopbackFixtureServer::makeTarGz(const QHash<QString, QByteArray>& files)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/content");
    QDir().mkpath(root);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(it.value());
        file.close();
        if (it.value().startsWith("#!"))
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // Beside the content folder, not in it, so tar does not pack its own output. The bytes are
    // read into memory before the temporary folder is removed on return.
    const QString archive = dir.path() + QStringLiteral("/archive.tar.gz");
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), root, QStringLiteral(".")});
    tar.waitForFinished(30000);
    QFile out(archive);
    out.open(QIODevice::ReadOnly);
    return out.readAll();
}

QString LoopbackFixtureServer::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
