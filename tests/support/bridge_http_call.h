/*
 * Constructing a Call queues the request, and the socket's signals then collect the answer. Both
 * ends share this thread, so neither moves unless pumpUntil() runs the event loop. status(),
 * json() and raw() do that themselves, while done() only looks.
 */
#pragma once
// One raw HTTP/1.1 exchange with a loopback server of this thread; the answer
// is read until the server closes.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>

#include <optional>
#include <utility>

template <class Pred>
bool pumpUntil(Pred done, int limitMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition met in the last pass counts even if the limit
    // has run out.
    return done();
}

class Call {
public:
    Call(int port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
         const QList<std::pair<QByteArray, QByteArray>>& headers = {}, std::optional<qint64> declaredLength = {})
    {
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                             "\r\nConnection: close\r\n";
        for (const auto& [name, value] : headers)
            request += name + ": " + value + "\r\n";
        // A declaredLength of 100 with a 2-byte body announces 98 bytes that never follow.
        request += "Content-Length: " + QByteArray::number(declaredLength.value_or(body.size())) + "\r\n\r\n" + body;
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_answer += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // Qt buffers this until the connection is up, so there is no need to wait for it here.
        m_socket.write(request);
    }
    bool done() const { return m_closed; }
    int status()
    {
        pumpUntil([this] { return m_closed; });
        // In "HTTP/1.1 404 Not Found" the code sits at bytes 9 to 11. With no answer the result is
        // 0.
        return m_answer.mid(9, 3).toInt();
    }
    QJsonObject json()
    {
        status();
        return QJsonDocument::fromJson(m_answer.mid(m_answer.indexOf("\r\n\r\n") + 4)).object();
    }
    QByteArray raw()
    {
        status();
        return m_answer;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_answer;
    bool m_closed = false;
};
