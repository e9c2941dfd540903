/*
 * Runs the web server of the preview and turns a handler's answers into HTTP replies.
 * startStaticSiteServer wraps the handler in a LoopbackStaticSiteServer and opens the port. For a
 * request, the transport's thread calls replyTo, which runs the handler and returns its body or,
 * when the answer names a file, an open stream from fileReply with the byte range applied. Open
 * connections switch on a timer that passes the application clock to the transport. The handler
 * and the listener pointer sit in Serving, which must outlive the listener.
 */
#include "services/preview/static_site_server.h"

#include "infra/clock/app_clock.h"

#include "orvane/platform/loopback_http_listener.h"

#include <QFile>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using orvane::platform::HttpReply;
using orvane::platform::HttpRequest;
using orvane::platform::LoopbackHttpListener;

constexpr auto listenerTickInterval = 1000ms;
// Requests of a preview carry no bodies worth reading.
constexpr qint64 maxRequestBodyBytes = 64 * 1024;

// Both ends are inclusive: first 0 and last 99 are 100 bytes.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
};

// What a "Range" header asks of a file of `size` bytes: nothing (the whole
// file goes out) for a missing header, another unit, several ranges or a
// malformed one; an empty optional inside for a range that lies past the end.
std::optional<std::optional<ByteRange>> requestedRange(const QByteArray& header, qint64 size)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=") || value.contains(','))
        return std::nullopt;
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    const qint64 first = firstText.toLongLong(&firstOk);
    const qint64 last = lastText.toLongLong(&lastOk);
    if (firstText.isEmpty()) {
        // The last N bytes.
        if (!lastOk || last < 0)
            return std::nullopt;
        if (last == 0 || size == 0)
            return std::optional<ByteRange>();
        // With size 1000, "-200" gives 800 to 999, and "-5000" is cut to the whole file, 0 to 999.
        return std::optional<ByteRange>(ByteRange{std::max<qint64>(0, size - last), size - 1});
    }
    // Reversed ends such as "5-2" count as malformed. The last number may be missing, as in "5-",
    // but not unreadable.
    if (!firstOk || first < 0 || (!lastText.isEmpty() && (!lastOk || last < first)))
        return std::nullopt;
    if (first >= size)
        return std::optional<ByteRange>();
    // With size 1000, both "900-" and "900-5000" give 900 to 999.
    return std::optional<ByteRange>(ByteRange{first, lastText.isEmpty() ? size - 1 : std::min(last, size - 1)});
}

HttpReply fileReply(const StaticSiteAnswer& answer, const HttpRequest& request)
{
    HttpReply reply;
    auto source = std::make_shared<QFile>(answer.file);
    if (!source->open(QIODevice::ReadOnly)) {
        reply.status = 404;
        return reply;
    }
    const qint64 size = source->size();
    reply.headers = {{QByteArrayLiteral("Content-Type"), answer.contentType},
                     {QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")}};
    const std::optional<std::optional<ByteRange>> range = requestedRange(request.header("range"), size);
    // The outer optional says whether a range applies, the inner one whether it can be met.
    if (range && !*range) {
        reply.status = 416;
        reply.headers.append({QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(size)});
        return reply;
    }
    reply.status = answer.status;
    if (range) {
        const ByteRange bytes = **range;
        if (!source->seek(bytes.first)) {
            reply.status = 500;
            return reply;
        }
        reply.status = 206;
        reply.headers.append({QByteArrayLiteral("Content-Range"), "bytes " + QByteArray::number(bytes.first) + '-' +
                                                                      QByteArray::number(bytes.last) + '/' +
                                                                      QByteArray::number(size)});
        // Both ends count, so 100 to 199 is 199 - 100 + 1 = 100 bytes; the stream already stands
        // at the first of them.
        reply.streamBytes = bytes.last - bytes.first + 1;
    }
    reply.stream = std::move(source);
    return reply;
}

HttpReply replyTo(const StaticSiteHandler& handler, const HttpRequest& request)
{
    StaticSiteAnswer answer;
    try {
        answer = handler(StaticSiteRequest{request.header("host"), QUrl(QString::fromUtf8(request.target))});
    } catch (...) {
        // A handler's exception ends here instead of leaving through the transport's callback. The
        // file name stays empty, so the answer goes out as a plain body below.
        answer = {"Debug preview server error.", "text/plain; charset=utf-8", 500, {}};
    }
    if (!answer.file.isEmpty())
        return fileReply(answer, request);
    HttpReply reply;
    reply.status = answer.status;
    if (!answer.contentType.isEmpty())
        reply.headers = {{QByteArrayLiteral("Content-Type"), answer.contentType}};
    reply.body = answer.body;
    return reply;
}

// What the transport's thread answers with; outlives the transport.
struct Serving {
    StaticSiteHandler handler;
    LoopbackHttpListener* listener = nullptr;
};

class LoopbackStaticSiteServer final : public QObject, public StaticSiteServer {
public:
    explicit LoopbackStaticSiteServer(StaticSiteHandler handler) : m_serving(std::make_unique<Serving>())
    {
        m_serving->handler = std::move(handler);
        orvane::platform::HttpLimits limits;
        limits.maxConnections = maxConnections;
        limits.reservedForTrusted = 0;
        limits.maxBodyBytes = maxRequestBodyBytes;
        // The request callback gets a raw pointer. It stays valid because Serving lives on the
        // heap and m_listener, declared after m_serving, is destroyed before it.
        Serving* serving = m_serving.get();
        QPointer<LoopbackStaticSiteServer> self(this);
        m_listener = std::make_unique<LoopbackHttpListener>(
            limits,
            [serving](quint64 connection, HttpRequest request) {
                serving->listener->reply(connection, replyTo(serving->handler, request));
            },
            [self](bool connectionsOpen) {
                // Queued so that the timer is created and dropped on the server object's thread,
                // not on the one the transport calls from. The object may go before the call
                // arrives, so self is tested there.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, connectionsOpen] {
                        if (self)
                            self->setTicking(connectionsOpen);
                    },
                    Qt::QueuedConnection);
            });
        // Set before listen() opens the port, since the request callback goes through this
        // pointer.
        serving->listener = m_listener.get();
    }

    bool listen(quint16 port) { return m_listener->listen(port) != 0; }

private:
    // The transport's time-outs follow the application clock while
    // connections are open.
    void setTicking(bool on)
    {
        if (!on) {
            m_timer.reset();
            return;
        }
        if (m_timer)
            return;
        m_timer = AppClock::instance().createTimer();
        m_timer->start(listenerTickInterval, true, [this] { m_listener->tick(AppClock::instance().monotonicMs()); });
        // A first tick at once gives the transport the current time before an interval has passed.
        m_listener->tick(AppClock::instance().monotonicMs());
    }

    std::unique_ptr<Serving> m_serving;
    std::unique_ptr<AppTimer> m_timer;
    std::unique_ptr<LoopbackHttpListener> m_listener; // last: stops before the rest goes
};

} // namespace

std::unique_ptr<StaticSiteServer> startStaticSiteServer(quint16 port, StaticSiteHandler handler)
{
    auto server = std::make_unique<LoopbackStaticSiteServer>(std::move(handler));
    if (!server->listen(port))
        return nullptr;
    return server;
}
