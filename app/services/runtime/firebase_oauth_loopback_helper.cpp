// The browser's way back from Google's sign-in page.
#include "services/runtime/firebase_oauth_loopback_helper.h"

#include "services/runtime/oauth_loopback_html_helper.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Holds the port set by setPortForTesting; no value means the default port. Being a local static,
// it is created on first use, whatever the order in which other globals are set up.
std::optional<quint16>& portOverride()
{
    static std::optional<quint16> port;
    return port;
}

const QString closeMessage = u"You can close this tab and return to Orvane Rezidez."_s;

// An answer without a body. The zero length and `Connection: close` tell the browser not to wait
// for more.
QByteArray emptyResponse(int status, const char* reason)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

FirebaseOAuthLoopbackCapture::FirebaseOAuthLoopbackCapture(QString expectedState, QObject* parent)
    : QObject(parent), m_state(std::move(expectedState))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FirebaseOAuthLoopbackCapture::accept);
}

FirebaseOAuthLoopbackCapture::~FirebaseOAuthLoopbackCapture()
{
    close();
}

// Binds to the IPv4 loopback address only, so other machines can't connect. Port 0 lets the system
// choose a free port, which port() then reports.
bool FirebaseOAuthLoopbackCapture::listen(quint16 port, QString* error)
{
    if (m_server.listen(QHostAddress(QHostAddress::LocalHost), port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

quint16 FirebaseOAuthLoopbackCapture::port() const
{
    return m_server.serverPort();
}

// Uses the port actually bound, so call it only after listen() has succeeded; before that the port
// is 0.
QString FirebaseOAuthLoopbackCapture::redirectUri() const
{
    return u"http://127.0.0.1:"_s + QString::number(port());
}

void FirebaseOAuthLoopbackCapture::accept()
{
    // One signal can stand for several waiting connections, hence the loop. A socket stays in
    // m_pending until its request is answered or it disconnects.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void FirebaseOAuthLoopbackCapture::handle(QTcpSocket* socket)
{
    // Bytes that arrive after the answer find no entry and are ignored, so each connection gets
    // one answer.
    if (!m_pending.contains(socket))
        return;
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    // TCP may deliver the request in pieces, so they are collected until the blank line that ends
    // the headers. The size limit applies while that line is still missing.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > maxRequestBytes) {
            socket->write(emptyResponse(431, "Request Header Fields Too Large"));
            m_pending.remove(socket);
            socket->disconnectFromHost();
        }
        return;
    }
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // Ends the life of `buffer`, which refers into the map; the request line was copied out just
    // before.
    m_pending.remove(socket);
    QByteArray answer;
    // The outer optional says whether this request ends the wait, the inner one holds the code. A
    // favicon request leaves the outer one empty and the wait goes on; a cancelled sign-in sets it
    // with an empty inner one.
    std::optional<std::optional<QString>> completion;
    if (requestLine.size() < 2 || requestLine[0] != "GET") {
        answer = emptyResponse(405, "Method Not Allowed");
    } else {
        const QUrl target(QString::fromLatin1(requestLine[1]));
        const QUrlQuery query(target);
        // Browsers ask for the icon on their own, so this must not count as the sign-in's result.
        if (target.path() == u"/favicon.ico"_s) {
            answer = emptyResponse(404, "Not Found");
        } else if (query.hasQueryItem(u"error"_s)) {
            answer = OAuthLoopbackHtmlHelper::respond(closeMessage, u"Sign-in cancelled"_s, OAuthLoopbackPageTone::cancelled);
            completion = std::optional<QString>();
        } else {
            const QString state = query.queryItemValue(u"state"_s, QUrl::FullyDecoded).trimmed();
            const QString code = query.queryItemValue(u"code"_s, QUrl::FullyDecoded).trimmed();
            // The state ties the answer to the sign-in that was started. With no expected state,
            // no code is accepted.
            if (!m_state.isEmpty() && state == m_state && !code.isEmpty()) {
                answer = OAuthLoopbackHtmlHelper::respond(closeMessage, u"Signed in to Firebase"_s);
                completion = std::optional<QString>(code);
            } else {
                answer = OAuthLoopbackHtmlHelper::respond(
                    u"Firebase did not return a login code. Return to Orvane Rezidez and try again."_s, u"Sign-in failed"_s,
                    OAuthLoopbackPageTone::error);
                completion = std::optional<QString>();
            }
        }
    }
    // The page is sent before the result is announced, because slots of `completed` run inside
    // complete() and may close this object.
    socket->write(answer);
    socket->flush();
    socket->disconnectFromHost();
    if (completion)
        complete(*completion);
}

// The first outcome wins and later calls do nothing. Flag and code are set before the signal, so a
// waiter that it wakes already finds them.
void FirebaseOAuthLoopbackCapture::complete(std::optional<QString> code)
{
    if (m_completed)
        return;
    m_completed = true;
    m_code = std::move(code);
    Q_EMIT completed();
}

// Returns at once if the outcome is already known, since the signal won't come again. No value can
// mean a timeout, a cancelled or failed sign-in, or a closed capture.
QCoro::Task<std::optional<QString>> FirebaseOAuthLoopbackCapture::waitForCode(std::chrono::milliseconds limit)
{
    // The object may be destroyed while this coroutine is suspended; the guarded pointer shows
    // that before any member is read.
    QPointer<FirebaseOAuthLoopbackCapture> self(this);
    if (!m_completed) {
        auto waiting = qCoro(this, &FirebaseOAuthLoopbackCapture::completed, limit);
        co_await waiting;
    }
    if (!self || !self->m_completed)
        co_return std::nullopt;
    co_return self->m_code;
}

void FirebaseOAuthLoopbackCapture::close()
{
    // Wakes a pending waiter with no code; a code received earlier is kept.
    complete(std::nullopt);
    m_server.close();
    // keys() returns a copy, which the loop needs: abort() can emit `disconnected`, whose handler
    // removes the socket from m_pending.
    for (QTcpSocket* socket : m_pending.keys())
        socket->abort();
    m_pending.clear();
}

QString FirebaseOAuthLoopbackHelper::portInUseText(quint16 port)
{
    return u"Port "_s + QString::number(port) + u" is in use by another program"_s;
}

// Returns a capture that is already listening, so redirectUri() can be used straight away. If the
// port can't be bound it throws, with the system's reason in brackets.
std::shared_ptr<FirebaseOAuthLoopbackCapture> FirebaseOAuthLoopbackHelper::start(const QString& expectedState)
{
    const quint16 port = portOverride().value_or(defaultPort);
    auto capture = std::make_shared<FirebaseOAuthLoopbackCapture>(expectedState);
    QString error;
    if (!capture->listen(port, &error))
        throw std::runtime_error((portInUseText(port) + u" ("_s + error + u")."_s).toStdString());
    return capture;
}

// Affects later calls to start() only; passing no value brings the default port back.
void FirebaseOAuthLoopbackHelper::setPortForTesting(std::optional<quint16> port)
{
    portOverride() = port;
}
