#include "orvane/platform/loopback_http_listener.h"

#include <QDebug>
#include <QHostAddress>
#include <QIODevice>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::platform {

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString HttpRequest::encodedPath() const
{
    const qsizetype query = target.indexOf('?');
    return QString::fromLatin1(query < 0 ? target : target.left(query));
}

QString HttpRequest::encodedQuery() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? QString() : QString::fromLatin1(target.mid(query + 1));
}

namespace {

constexpr qint64 streamChunkBytes = 64 * 1024;
constexpr qint64 writeHighWater = 256 * 1024;
constexpr qint64 socketReadBuffer = 64 * 1024;
constexpr qsizetype maxChunkLine = 1024;
constexpr int acceptRetryMs = 1000;
// Far longer than the cap, so that the system holds a burst of clients (a
// flood of connections that send nothing among them) while every slot is
// taken, instead of dropping a client's connection attempt, which it repeats
// only a second or more later. The system caps it (somaxconn).
constexpr int listenBacklog = 4096;

// A socket listening on 127.0.0.1 `port` (0: chosen by the system), made as a
// QTcpServer makes one (its address reusable at once, the backlog above, not
// inherited by children), with the port it got; -1 when it cannot be made.
int listeningLoopbackSocket(quint16 port, quint16* bound)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    if (descriptor < 0)
        return -1;
    const int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0
        || ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0
        || ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(descriptor, listenBacklog) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return descriptor;
}
// How long a connection must have sent nothing before it may be closed for a
// client that waits for a slot. A client that has just connected (or just
// had its answer) sends its request within moments, though on a busy machine
// its thread may wait its turn for a good part of a second first.
constexpr qint64 quietBeforeRoomMs = 1000;
// The same while a flood holds the slots (a quarter of them or more held by
// connections that have sent nothing for this long): short, so that the
// flood (every slot taken, one batch after another) is drained within a
// second. A flood stays assumed for quietBeforeRoomMs after it was last seen.
constexpr qint64 quietInFloodMs = 50;
constexpr int floodShareOfSlots = 4;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 499: return "Client Closed Request";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        if (!ok)
            return false;
    }
    return true;
}

bool hasControl(const QByteArray& text)
{
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

struct Refusal {
    int status;
    const char* code;
    const char* message;
};

const Refusal malformed{400, "INVALID_ARGUMENT", "Malformed HTTP request"};
const Refusal foreignHost{403, "PERMISSION_DENIED", "The Host header does not name this server"};
const Refusal tooLarge{413, "INVALID_ARGUMENT", "The request is too large"};
const Refusal headersTooLarge{431, "INVALID_ARGUMENT", "The request headers are too large"};
const Refusal unknownCoding{501, "UNIMPLEMENTED", "Unsupported transfer coding"};

} // namespace

class LoopbackHttpListener::Worker : public QObject {
public:
    Worker(HttpLimits limits, Deliver deliver, Activity activity, Screen screen)
        : m_limits(limits), m_deliver(std::move(deliver)), m_activity(std::move(activity)), m_screen(std::move(screen))
    {
        m_sinceStart.start();
    }

    std::atomic<int> openCount{0};
    // Set by the first listen() that made its socket.
    std::atomic<bool> listening{false};

    // Serves the listening socket `descriptor` (bound to `port`); false when
    // it cannot, and the socket is closed.
    bool adopt(int descriptor, quint16 port)
    {
        if (!m_server) {
            m_server = new QTcpServer(this);
            m_roomRetry = new QTimer(this);
            m_roomRetry->setSingleShot(true);
            QObject::connect(m_roomRetry, &QTimer::timeout, this, [this] { acceptPending(); });
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
            // A failed accept (out of descriptors) pauses accepting; retry later
            // instead of spinning on the listening socket.
            QObject::connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
                m_server->pauseAccepting();
                QTimer::singleShot(acceptRetryMs, this, [this] {
                    if (!m_server)
                        return;
                    m_server->resumeAccepting();
                    acceptPending();
                });
            });
        }
        if (!m_server->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            qWarning().noquote() << "LoopbackHttpListener: cannot serve 127.0.0.1 port" << port << m_server->errorString();
            return false;
        }
        m_port = port;
        m_allowedHosts = {QByteArrayLiteral("127.0.0.1:") + QByteArray::number(m_port),
                          QByteArrayLiteral("localhost:") + QByteArray::number(m_port),
                          QByteArrayLiteral("[::1]:") + QByteArray::number(m_port)};
        return true;
    }

    // Writes out what answers already hold in their sockets, for at most
    // `limitMs` in all: an answer handed over just before the listener goes
    // still reaches its client.
    void flushAnswers(int limitMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (const auto& entry : m_connections) {
            QTcpSocket* socket = entry.second.socket;
            while (socket->bytesToWrite() > 0 && elapsed.elapsed() < limitMs)
                if (!socket->waitForBytesWritten(int(std::max<qint64>(1, limitMs - elapsed.elapsed()))))
                    break;
        }
    }

    void closeAll()
    {
        m_activity = nullptr; // nobody to tell any more
        while (!m_connections.empty())
            drop(m_connections.begin()->first);
        delete m_server; // and the sockets, its children
        m_server = nullptr;
        delete m_roomRetry;
        m_roomRetry = nullptr;
    }

    void tick(qint64 now)
    {
        ++m_ticks;
        QList<std::pair<quint64, bool>> expired; // with whether to close politely
        for (auto& [id, connection] : m_connections) {
            if (connection.requestStart < 0 && receiving(connection.phase)) {
                connection.requestStart = now;
                connection.receivingSinceTick = m_ticks;
            }
            if (connection.phaseStart < 0) {
                connection.phaseStart = now;
                continue;
            }
            const qint64 limit = limitOf(connection.phase);
            const bool overdue = receiving(connection.phase) && connection.requestStart >= 0 &&
                                 now - connection.requestStart >= m_limits.requestTimeoutMs;
            if (overdue || (limit >= 0 && now - connection.phaseStart >= limit)) {
                // An idle connection between requests ends with a FIN, so a
                // client that keeps connections alive sees an orderly close.
                expired.append({id, isIdle(connection) || connection.phase == Phase::Lingering});
            }
        }
        for (const auto& [id, graceful] : expired)
            drop(id, graceful);
        acceptPending();
    }

    void reply(quint64 id, HttpReply reply)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end() ||
            (found->second.phase != Phase::Waiting && found->second.phase != Phase::Screening))
            return;
        Connection& connection = found->second;
        // A head answered unread: the body it announced is never read, and
        // the connection ends once the client has the answer. With no body
        // announced nothing is left unread, and the connection stays.
        if (connection.phase == Phase::Screening && (connection.chunkedBody || connection.bodyLeft > 0))
            connection.keepAlive = false;
        // Clients wait for a slot: this one makes room once answered.
        if (clientsWaiting())
            connection.keepAlive = false;
        const bool bodyless = connection.request.method == "HEAD" || reply.status == 204 || reply.status == 304;
        const qint64 length = !reply.stream           ? reply.body.size()
                              : reply.streamBytes >= 0 ? reply.streamBytes
                                                       : reply.stream->size() - reply.stream->pos();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding" ||
                hasControl(name) || hasControl(value))
                continue;
            head += name + ": " + value + "\r\n";
        }
        if (!bodyless)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += connection.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        connection.socket->write(head);
        if (bodyless || (!reply.stream && reply.body.isEmpty()))
            return finishReply(id);
        if (!reply.stream) {
            connection.socket->write(reply.body);
            return finishReply(id);
        }
        connection.stream = std::move(reply.stream);
        connection.streamLeft = length;
        setPhase(connection, Phase::Writing);
        feed(id);
    }

    void admit(quint64 id, bool trusted, const QString& principal, qint64 maxBodyBytes)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end() || found->second.phase != Phase::Screening)
            return;
        Connection& connection = found->second;
        connection.trusted = trusted;
        connection.request.principal = principal;
        connection.bodyLimit = maxBodyBytes >= 0 ? std::min(maxBodyBytes, m_limits.maxBodyBytes) : m_limits.maxBodyBytes;
        if (connection.bodyLeft > connection.bodyLimit)
            return refuse(id, tooLarge);
        connection.phase = connection.chunkedBody ? Phase::Chunked : Phase::Body;
        connection.phaseStart = -1;
        if (connection.expectContinue && (connection.chunkedBody || connection.bodyLeft > 0))
            connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        // What arrived while the head was screened waits in the socket.
        connection.buffer += connection.socket->readAll();
        connection.heardAt = m_sinceStart.elapsed();
        process(id);
    }

private:
    enum class Phase { Headers, Screening, Body, Chunked, Waiting, Writing, Lingering };
    // chunkLeft values below zero: what the chunked decoder waits for.
    static constexpr qint64 chunkSizeLine = -1;
    static constexpr qint64 chunkDataEnd = -2;
    static constexpr qint64 chunkTrailer = -3;

    struct Connection {
        QTcpSocket* socket = nullptr;
        Phase phase = Phase::Headers;
        qint64 phaseStart = -1; // stamped by the next tick
        QByteArray buffer;
        HttpRequest request;
        qint64 bodyLeft = 0;
        qint64 chunkLeft = chunkSizeLine;
        bool keepAlive = true;
        bool writeShut = false;
        qint64 lingered = 0;
        std::shared_ptr<QIODevice> stream;
        qint64 streamLeft = 0;
        qint64 requestStart = -1; // stamped by the next tick while a request is received
        quint64 receivingSinceTick = 0; // the tick that stamped requestStart; 0 until then
        bool served = false;            // at least one request was answered on it
        quint64 requestOrder = 0; // when the request began, among all connections
        qint64 heardAt = 0;       // on the listener's own clock: accepted, last bytes read or last answer
        bool trusted = false;     // the last screened request showed a valid token
        bool chunkedBody = false;
        bool expectContinue = false;
        qint64 bodyLimit = 0; // of the request being read
    };

    static bool receiving(Phase phase)
    {
        return phase == Phase::Headers || phase == Phase::Screening || phase == Phase::Body || phase == Phase::Chunked;
    }

    // Kept alive after an answer, and nothing of the next request read yet. A
    // connection that was never answered is not idle: its first request may
    // be on its way.
    static bool isIdle(const Connection& connection)
    {
        return connection.served && connection.phase == Phase::Headers && connection.buffer.isEmpty();
    }

    // Still receiving its request at a tick after the one that first saw it
    // receiving (so for at least one tick interval). Only such a connection
    // may be closed for a waiting client: one that was just taken from the
    // queue has its request read long before, so a steady stream of clients
    // never closes each other's fresh connections and is served in order.
    bool isSlow(const Connection& connection) const
    {
        const bool receivingRequest = connection.phase == Phase::Headers || connection.phase == Phase::Body ||
                                      connection.phase == Phase::Chunked;
        return receivingRequest && connection.receivingSinceTick != 0 && connection.receivingSinceTick < m_ticks;
    }

    // Whether bytes of the connection's client wait to be read, here or in
    // the system (not so at the end of the stream or on a broken connection).
    static bool clientSending(const Connection& connection)
    {
        if (connection.socket->bytesAvailable() > 0)
            return true;
        char byte;
        return ::recv(int(connection.socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // Receiving a request without a token: a connection that may be closed
    // for a waiting client once its client has gone quiet.
    static bool mayBeSilent(const Connection& connection)
    {
        const bool receivingRequest = connection.phase == Phase::Headers || connection.phase == Phase::Body ||
                                      connection.phase == Phase::Chunked;
        return receivingRequest && !connection.trusted;
    }

    bool clientsWaiting() const
    {
        return m_server && m_server->hasPendingConnections() && int(m_connections.size()) >= m_limits.maxConnections;
    }

    // Closes one connection to make room for a waiting client: an idle one
    // first, else one without a token that is receiving a request and has
    // gone quiet (the one that began its request first), else, while
    // connections without a trusted request hold more than their share, the
    // slow one of those that began its request first. Quiet: nothing of its
    // client has come or waits to be read for quietBeforeRoomMs (quietInFloodMs
    // during a flood), so that a request on its way, or a client that has just
    // connected or been answered, is not cut off. False when none may go; the
    // client then waits in the queue, which is served in arrival order as
    // connections close, and `m_roomRetryAt` says when to look again.
    bool makeRoom()
    {
        const qint64 now = m_sinceStart.elapsed();
        struct Candidate {
            quint64 id;
            bool idle;
            qint64 heardAt;
            quint64 requestOrder;
        };
        QVarLengthArray<Candidate, 32> quiet; // for at least quietInFloodMs
        m_roomRetryAt = now + quietInFloodMs;
        std::optional<quint64> oldest;
        quint64 oldestOrder = 0;
        int untrusted = 0;
        for (const auto& [id, connection] : m_connections) {
            if (!connection.trusted)
                ++untrusted;
            const bool idleKind = isIdle(connection);
            if (idleKind || mayBeSilent(connection)) {
                // Heard from only just now: the system is not even asked.
                if (now - connection.heardAt < quietInFloodMs)
                    m_roomRetryAt = std::min(m_roomRetryAt, connection.heardAt + quietInFloodMs);
                else if (!clientSending(connection))
                    quiet.append({id, idleKind, connection.heardAt, connection.requestOrder});
            }
            if (idleKind)
                continue;
            if (!connection.trusted && isSlow(connection) && (!oldest || connection.requestOrder < oldestOrder)) {
                oldest = id;
                oldestOrder = connection.requestOrder;
            }
        }
        if (qsizetype(quiet.size()) * floodShareOfSlots >= m_limits.maxConnections)
            m_floodUntil = now + quietBeforeRoomMs;
        const qint64 quietFor = now < m_floodUntil ? quietInFloodMs : quietBeforeRoomMs;
        const Candidate* idle = nullptr;
        const Candidate* silent = nullptr;
        for (const Candidate& candidate : quiet) {
            if (now - candidate.heardAt < quietFor) {
                m_roomRetryAt = std::min(m_roomRetryAt, candidate.heardAt + quietFor);
                continue;
            }
            if (candidate.idle && !idle)
                idle = &candidate;
            if (!candidate.idle && (!silent || candidate.requestOrder < silent->requestOrder))
                silent = &candidate;
        }
        if (idle) {
            drop(idle->id, true);
            return true;
        }
        // At once, not at the next tick: a flood of connections that send
        // nothing is drained as fast as it is accepted, and the client behind
        // it is served within moments.
        if (silent) {
            drop(silent->id);
            return true;
        }
        if (oldest && untrusted > m_limits.maxConnections - m_limits.reservedForTrusted) {
            drop(*oldest);
            return true;
        }
        return false;
    }

    qint64 limitOf(Phase phase) const
    {
        switch (phase) {
        case Phase::Headers:
        case Phase::Screening:
            return m_limits.headerTimeoutMs;
        case Phase::Body:
        case Phase::Chunked:
        case Phase::Writing:
            return m_limits.bodyIdleMs;
        case Phase::Lingering:
            return m_limits.lingerMs;
        case Phase::Waiting:
            return -1;
        }
        return -1;
    }

    void setPhase(Connection& connection, Phase phase)
    {
        if (phase == Phase::Headers) {
            connection.requestStart = -1;
            connection.receivingSinceTick = 0;
            connection.requestOrder = ++m_requestOrder;
        }
        connection.phase = phase;
        connection.phaseStart = -1;
    }

    void acceptPending()
    {
        while (m_server && m_server->hasPendingConnections()) {
            if (int(m_connections.size()) >= m_limits.maxConnections && !makeRoom()) {
                // The client waits in the queue until a connection closes or
                // one that holds a slot has gone quiet long enough.
                if (m_roomRetry)
                    m_roomRetry->start(int(std::max<qint64>(1, m_roomRetryAt - m_sinceStart.elapsed())));
                break;
            }
            QTcpSocket* socket = m_server->nextPendingConnection();
            socket->setReadBufferSize(socketReadBuffer);
            const quint64 id = ++m_nextId;
            Connection& connection = m_connections[id];
            connection.socket = socket;
            connection.heardAt = m_sinceStart.elapsed();
            setPhase(connection, Phase::Headers);
            openCount.store(int(m_connections.size()));
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
            QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, id](qint64) { written(id); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
            if (m_connections.size() == 1 && m_activity)
                m_activity(true);
            if (socket->bytesAvailable() > 0)
                readFrom(id);
        }
        // Accepting goes on while every slot is taken: the clients that come
        // wait in the server's queue (bounded by its pending limit, then the
        // system's backlog), and a waiting client is what makes room.
    }

    void resumeIfRoom()
    {
        if (m_server && int(m_connections.size()) < m_limits.maxConnections) {
            m_server->resumeAccepting();
            // Clients taken from the system's queue but not yet served.
            if (m_server->hasPendingConnections())
                QMetaObject::invokeMethod(this, [this] { acceptPending(); }, Qt::QueuedConnection);
        }
    }

    void drop(quint64 id, bool graceful = false)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        QTcpSocket* socket = found->second.socket;
        m_connections.erase(found);
        openCount.store(int(m_connections.size()));
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (!graceful) {
            socket->abort();
            socket->deleteLater();
        } else {
            // An idle connection may be closed in the same pass that wrote
            // its last reply: the socket stays until that reply is out (or
            // the linger time is over), since deleting it earlier would drop
            // what is still buffered and leave the client without its answer.
            socket->flush();
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                socket->deleteLater();
            } else {
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
                QTimer::singleShot(int(m_limits.lingerMs), socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
            }
        }
        if (m_connections.empty() && m_activity)
            m_activity(false);
        resumeIfRoom();
    }

    void readFrom(quint64 id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        Connection& connection = found->second;
        switch (connection.phase) {
        case Phase::Headers:
        case Phase::Body:
        case Phase::Chunked: {
            const QByteArray received = connection.socket->readAll();
            if (!received.isEmpty())
                connection.heardAt = m_sinceStart.elapsed();
            connection.buffer += received;
            process(id);
            return;
        }
        case Phase::Lingering:
            connection.lingered += connection.socket->readAll().size();
            if (connection.lingered > m_limits.lingerBytes)
                drop(id);
            return;
        case Phase::Screening:
        case Phase::Waiting:
        case Phase::Writing:
            return; // what follows waits in the socket's bounded buffer
        }
    }

    void written(quint64 id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        Connection& connection = found->second;
        if (connection.phase == Phase::Writing) {
            connection.phaseStart = -1;
            feed(id);
        } else if (connection.phase == Phase::Lingering) {
            shutWriteWhenFlushed(connection);
        }
    }

    void feed(quint64 id)
    {
        Connection& connection = m_connections.at(id);
        while (connection.streamLeft > 0 && connection.socket->bytesToWrite() < writeHighWater) {
            const QByteArray chunk = connection.stream->read(qMin(streamChunkBytes, connection.streamLeft));
            if (chunk.isEmpty())
                return drop(id); // the source ended early: the client must not take a short body as whole
            connection.streamLeft -= chunk.size();
            connection.socket->write(chunk);
        }
        if (connection.streamLeft <= 0) {
            connection.stream.reset();
            finishReply(id);
        }
    }

    void finishReply(quint64 id)
    {
        Connection& connection = m_connections.at(id);
        if (!connection.keepAlive) {
            setPhase(connection, Phase::Lingering);
            connection.lingered = 0;
            connection.buffer.clear();
            shutWriteWhenFlushed(connection);
            return;
        }
        connection.request = HttpRequest();
        connection.served = true;
        connection.heardAt = m_sinceStart.elapsed();
        setPhase(connection, Phase::Headers);
        // A request sent behind the last one is already waiting.
        connection.buffer += connection.socket->readAll();
        if (!connection.buffer.isEmpty())
            process(id);
    }

    void shutWriteWhenFlushed(Connection& connection)
    {
        if (connection.writeShut || connection.socket->bytesToWrite() > 0)
            return;
        connection.writeShut = true;
        connection.socket->flush();
        ::shutdown(int(connection.socket->socketDescriptor()), SHUT_WR);
    }

    void refuse(quint64 id, const Refusal& refusal)
    {
        Connection& connection = m_connections.at(id);
        const QByteArray body = QByteArrayLiteral("{\"error\":{\"status\":\"") + refusal.code +
                                QByteArrayLiteral("\",\"message\":\"") + refusal.message + QByteArrayLiteral("\"}}");
        connection.keepAlive = false;
        setPhase(connection, Phase::Waiting);
        HttpReply reply;
        reply.status = refusal.status;
        reply.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
        reply.body = body;
        // What the client still sends is read and dropped while lingering.
        this->reply(id, std::move(reply));
    }

    void process(quint64 id)
    {
        while (true) {
            const auto found = m_connections.find(id);
            if (found == m_connections.end())
                return;
            Connection& connection = found->second;
            switch (connection.phase) {
            case Phase::Headers:
                if (!readHead(id, connection))
                    return;
                break;
            case Phase::Body: {
                const qint64 take = qMin<qint64>(connection.bodyLeft, connection.buffer.size());
                if (take > 0) {
                    connection.request.body += connection.buffer.left(take);
                    connection.buffer.remove(0, take);
                    connection.bodyLeft -= take;
                    connection.phaseStart = -1;
                }
                if (connection.bodyLeft > 0)
                    return;
                deliver(id, connection);
                return;
            }
            case Phase::Chunked:
                if (!readChunks(id, connection))
                    return;
                deliver(id, connection);
                return;
            default:
                return;
            }
        }
    }

    void deliver(quint64 id, Connection& connection)
    {
        setPhase(connection, Phase::Waiting);
        HttpRequest request = std::move(connection.request);
        connection.request = HttpRequest();
        connection.request.method = request.method; // kept for the reply (HEAD)
        m_deliver(id, std::move(request));
    }

    // Parses the header block once complete. False when it is not complete yet
    // or the request was refused.
    bool readHead(quint64 id, Connection& connection)
    {
        while (connection.buffer.startsWith("\r\n"))
            connection.buffer.remove(0, 2);
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection.buffer.size() > m_limits.maxHeaderBytes)
                refuse(id, headersTooLarge);
            return false;
        }
        if (end + 4 > m_limits.maxHeaderBytes) {
            refuse(id, headersTooLarge);
            return false;
        }
        const QByteArray head = connection.buffer.left(end);
        connection.buffer.remove(0, end + 4);
        const QList<QByteArray> lines = head.split('\n');
        HttpRequest request;
        bool http10 = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines.at(i);
            if (!line.endsWith('\r') && i + 1 < lines.size())
                return refuse(id, malformed), false;
            if (line.endsWith('\r'))
                line.chop(1);
            if (i == 0) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/') ||
                    hasControl(parts.at(1)) || (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0"))
                    return refuse(id, malformed), false;
                request.method = parts.at(0);
                request.target = parts.at(1);
                http10 = parts.at(2) == "HTTP/1.0";
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon)) || hasControl(line.mid(colon + 1)))
                return refuse(id, malformed), false;
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }

        // The Host header first: a page that rebinds its name to 127.0.0.1 learns nothing more.
        int hosts = 0;
        bool hostAllowed = false;
        std::optional<qint64> contentLength;
        bool chunked = false;
        bool expectContinue = false;
        for (const auto& [name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "host") {
                ++hosts;
                hostAllowed = m_allowedHosts.contains(value.toLower());
            } else if (lower == "content-length") {
                bool ok = value.size() <= 18 && !value.isEmpty();
                for (const char c : value)
                    ok = ok && c >= '0' && c <= '9';
                if (!ok || (contentLength && *contentLength != value.toLongLong()))
                    return refuse(id, malformed), false;
                contentLength = value.toLongLong();
            } else if (lower == "transfer-encoding") {
                if (value.toLower() != "chunked" || chunked)
                    return refuse(id, unknownCoding), false;
                chunked = true;
            } else if (lower == "connection") {
                const QByteArray option = value.toLower();
                if (option.contains("close"))
                    connection.keepAlive = false;
                else if (http10 && option.contains("keep-alive"))
                    http10 = false;
            } else if (lower == "expect") {
                expectContinue = value.toLower() == "100-continue";
            }
        }
        if (http10)
            connection.keepAlive = false;
        if (hosts != 1 || !hostAllowed)
            return refuse(id, foreignHost), false;
        if (chunked && contentLength)
            return refuse(id, malformed), false;
        if (contentLength && *contentLength > m_limits.maxBodyBytes)
            return refuse(id, tooLarge), false;

        connection.request = std::move(request);
        connection.chunkLeft = chunkSizeLine;
        connection.bodyLeft = contentLength.value_or(0);
        connection.chunkedBody = chunked;
        connection.expectContinue = expectContinue;
        connection.bodyLimit = m_limits.maxBodyBytes;
        if (m_screen) {
            // The owner sees the head first; nothing of the body is read
            // (nor a 100 Continue sent) until it admits the request.
            connection.phase = Phase::Screening;
            connection.phaseStart = -1;
            m_screen(id, connection.request);
            return false;
        }
        const bool bodyFollows = chunked || connection.bodyLeft > 0;
        if (bodyFollows && expectContinue)
            connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        connection.phase = chunked ? Phase::Chunked : Phase::Body;
        connection.phaseStart = -1;
        return true;
    }

    // Decodes what has arrived of a chunked body. True once the body is
    // complete; false while more is due or when the request was refused.
    bool readChunks(quint64 id, Connection& connection)
    {
        QByteArray& buffer = connection.buffer;
        while (true) {
            if (connection.chunkLeft == chunkSizeLine || connection.chunkLeft == chunkDataEnd ||
                connection.chunkLeft == chunkTrailer) {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0) {
                    if (buffer.size() > maxChunkLine)
                        refuse(id, malformed);
                    return false;
                }
                const QByteArray line = buffer.left(end);
                buffer.remove(0, end + 2);
                connection.phaseStart = -1;
                if (connection.chunkLeft == chunkDataEnd) {
                    if (!line.isEmpty())
                        return refuse(id, malformed), false;
                    connection.chunkLeft = chunkSizeLine;
                    continue;
                }
                if (connection.chunkLeft == chunkTrailer) {
                    if (line.isEmpty())
                        return true; // trailer fields are read and ignored
                    continue;
                }
                const qsizetype extension = line.indexOf(';'); // chunk extensions are ignored
                const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
                bool ok = !digits.isEmpty() && digits.size() <= 15;
                const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0)
                    return refuse(id, malformed), false;
                if (size == 0) {
                    connection.chunkLeft = chunkTrailer;
                    continue;
                }
                if (connection.request.body.size() + size > connection.bodyLimit)
                    return refuse(id, tooLarge), false;
                connection.chunkLeft = size;
                continue;
            }
            const qint64 take = qMin<qint64>(connection.chunkLeft, buffer.size());
            if (take == 0)
                return false;
            connection.request.body += buffer.left(take);
            buffer.remove(0, take);
            connection.chunkLeft -= take;
            connection.phaseStart = -1;
            if (connection.chunkLeft == 0)
                connection.chunkLeft = chunkDataEnd;
        }
    }

    HttpLimits m_limits;
    Deliver m_deliver;
    Activity m_activity;
    Screen m_screen;
    quint64 m_requestOrder = 0;
    quint64 m_ticks = 0;
    QTcpServer* m_server = nullptr;
    QTimer* m_roomRetry = nullptr;
    qint64 m_roomRetryAt = 0; // on m_sinceStart, set by makeRoom()
    qint64 m_floodUntil = -1; // on m_sinceStart: quiet connections held a share of the slots until then
    QElapsedTimer m_sinceStart;
    quint16 m_port = 0;
    QList<QByteArray> m_allowedHosts;
    std::map<quint64, Connection> m_connections;
    quint64 m_nextId = 0;
};

LoopbackHttpListener::LoopbackHttpListener(HttpLimits limits, Deliver deliver, Activity activity, Screen screen)
    : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("loopback http"));
    m_worker = new Worker(limits, std::move(deliver), std::move(activity), std::move(screen));
    m_worker->moveToThread(m_thread.get());
    // The sockets close on their own thread as it ends, whoever ends it (this
    // also works while the program's application object is already gone).
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, [worker = m_worker] { worker->closeAll(); },
                     Qt::DirectConnection);
    m_thread->start();
}

LoopbackHttpListener::~LoopbackHttpListener()
{
    // Replies posted before this run first (one queue, in order); then what
    // they wrote is flushed before the connections close.
    constexpr int flushLimitMs = 500;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->flushAnswers(flushLimitMs); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker; // its thread has ended: nothing else touches it
}

quint16 LoopbackHttpListener::listen(quint16 port)
{
    // One socket for the listener's life: a server listens once.
    if (m_worker->listening.load())
        return 0;
    quint16 bound = 0;
    const int descriptor = listeningLoopbackSocket(port, &bound);
    if (descriptor < 0)
        return 0;
    m_worker->listening.store(true);
    // The socket is bound and listening here, so its port is known at once and
    // a client may connect (the system holds its connection until it is
    // accepted); the listener's thread takes it over when it comes to it, and
    // this thread does not wait for that thread's start.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, descriptor, bound] { (void)worker->adopt(descriptor, bound); }, Qt::QueuedConnection);
    return bound;
}

void LoopbackHttpListener::reply(quint64 connection, HttpReply reply)
{
    if (reply.stream)
        reply.stream->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, connection, reply = std::move(reply)]() mutable {
            worker->reply(connection, std::move(reply));
        },
        Qt::QueuedConnection);
}

void LoopbackHttpListener::admit(quint64 connection, bool trusted, QString principal, qint64 maxBodyBytes)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, connection, trusted, principal = std::move(principal), maxBodyBytes] {
            worker->admit(connection, trusted, principal, maxBodyBytes);
        },
        Qt::QueuedConnection);
}

void LoopbackHttpListener::tick(qint64 nowMs)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, nowMs] { worker->tick(nowMs); }, Qt::QueuedConnection);
}

int LoopbackHttpListener::openConnections() const
{
    return m_worker->openCount.load();
}

} // namespace orvane::platform
