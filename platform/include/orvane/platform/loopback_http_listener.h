#pragma once
// An HTTP/1.1 transport on 127.0.0.1, on a thread of its own so that no client
// (a slow one, a huge body, many connections) can stall the window. It serves
// the local backend's endpoints and the agent's bridge. Any local user and any
// web page (through DNS rebinding) can reach a loopback port, so the transport
// refuses before reading on:
// - a Host header that is not 127.0.0.1:PORT, localhost:PORT or [::1]:PORT (403);
// - a header block over maxHeaderBytes (431) or a malformed one (400);
// - a declared body over maxBodyBytes (413, the body is never read), and a
//   chunked body as soon as it passes that limit;
// - what the owner's screen refuses on the request's head (a missing or
//   invalid token), before one byte of the body is read;
// - headers that do not complete within headerTimeoutMs of the connection (or
//   of the previous reply: idle connections close), a body that stalls for
//   bodyIdleMs, and a request (headers and body together) that is not
//   complete within requestTimeoutMs, however steadily it trickles.
//
// At most maxConnections are open at once, reservedForTrusted of them kept
// for connections whose requests the screen admitted as trusted (they showed
// a valid token). When every slot is taken and a client waits, room is made:
// an idle keep-alive connection (one answered before) closes first, else the
// oldest one without a token that is receiving a request (a client that
// connected and sends nothing, or stopped halfway), either only once nothing
// of its client has come or waits to be read for a second of the listener's
// own time, so that a request on its way, or a client that has just
// connected or been answered, is not cut off; while such quiet connections
// hold a quarter of the slots or more (a flood of them), tens of milliseconds
// of quiet are enough, and the flood is drained within a second. Else (while
// connections without a trusted request hold more than their share) the one
// of those that has been sending its request the longest goes, once it has
// been at it for a tick. A connection taken from the queue with its request
// sent is never closed for another, and while clients wait replies close
// their connection, so waiting clients are served in the order they came;
// otherwise the system queues the rest until a connection closes or goes
// quiet.
//
// Time comes from tick(): the owner calls it about every second, with its own
// clock's monotonic milliseconds, while activity(true) says connections are
// open, so time-outs follow an injected clock.

#include "orvane/platform/export.h"
#include "orvane/platform/http_exchange.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QThread;

namespace orvane::platform {

struct HttpLimits {
    qint64 maxBodyBytes = 10 * 1024 * 1024;
    int maxHeaderBytes = 16 * 1024;
    int maxConnections = 128;
    // Slots that connections without a trusted request cannot hold against a
    // waiting client.
    int reservedForTrusted = 32;
    qint64 headerTimeoutMs = 5000;
    qint64 bodyIdleMs = 10000;
    qint64 requestTimeoutMs = 30000;
    // After a refusal the rest of the request is read and dropped for this
    // long (at most lingerBytes), so the client sees the answer, not a reset.
    qint64 lingerMs = 2000;
    qint64 lingerBytes = 4 * 1024 * 1024;
};

class ORVANE_PLATFORM_EXPORT LoopbackHttpListener {
public:
    // Runs on the listener's thread for each complete request that passed the
    // checks; the owner answers it later through reply().
    using Deliver = std::function<void(quint64 connection, HttpRequest request)>;
    // Runs on the listener's thread: true when the first connection opens,
    // false when the last one closes.
    using Activity = std::function<void(bool connectionsOpen)>;
    // Runs on the listener's thread with a request's head (no body yet); the
    // owner answers later, from any thread, with admit() to read the body and
    // deliver the request, or with reply() to refuse it unread.
    using Screen = std::function<void(quint64 connection, const HttpRequest& head)>;

    LoopbackHttpListener(HttpLimits limits, Deliver deliver, Activity activity, Screen screen = {});
    // Closes every connection and stops the thread.
    ~LoopbackHttpListener();
    LoopbackHttpListener(const LoopbackHttpListener&) = delete;
    LoopbackHttpListener& operator=(const LoopbackHttpListener&) = delete;

    // Listens on 127.0.0.1 (port 0: chosen by the system); the port, or 0 when it cannot.
    quint16 listen(quint16 port);
    // Answers the request delivered (or screened) for `connection` (from any
    // thread). A stream in the reply must have no parent; it moves to the
    // listener's thread. A reply to a screened request that announced a body
    // closes the connection once the client has been told (the body is never
    // read); without one the connection stays open for the next request.
    void reply(quint64 connection, HttpReply reply);
    // Lets a screened request go on: its body is read and it is delivered
    // with `principal` (whom the owner admitted it as). `trusted`: it showed a
    // valid token, and its connection may use the reserved slots.
    // `maxBodyBytes`, when not negative, is this request's body limit in
    // place of the transport's (a body past it is refused as too large).
    void admit(quint64 connection, bool trusted, QString principal = {}, qint64 maxBodyBytes = -1);
    // From any thread; see above.
    void tick(qint64 nowMs);
    int openConnections() const;
    QThread* thread() const { return m_thread.get(); }

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};

} // namespace orvane::platform
