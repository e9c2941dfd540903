#pragma once
// The local backend's HTTP/1.1 transport on 127.0.0.1, on a thread of its own so
// that no client (a slow one, a huge body, many connections) can stall the
// window. Any local user and any web page (through DNS rebinding) can reach a
// loopback port, so the transport refuses before reading on:
// - a Host header that is not 127.0.0.1:PORT or localhost:PORT (403);
// - a header block over maxHeaderBytes (431) or a malformed one (400);
// - a declared body over maxBodyBytes (413, the body is never read), and a
//   chunked body as soon as it passes that limit;
// - headers that do not complete within headerTimeoutMs of the connection (or
//   of the previous reply: idle connections close), a body that stalls for
//   bodyIdleMs.
// At most maxConnections are open at once; past that, accepting pauses (the
// system queues the rest) until one closes.
//
// Time comes from tick(): the owner calls it about every second, with its own
// clock's monotonic milliseconds, while activity(true) says connections are
// open, so time-outs follow an injected clock.

#include "firebase/functions/http_exchange.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QThread;

namespace orvane::platform::firebase {

struct HttpLimits {
    qint64 maxBodyBytes = 10 * 1024 * 1024;
    int maxHeaderBytes = 16 * 1024;
    int maxConnections = 128;
    qint64 headerTimeoutMs = 5000;
    qint64 bodyIdleMs = 10000;
    // After a refusal the rest of the request is read and dropped for this
    // long (at most lingerBytes), so the client sees the answer, not a reset.
    qint64 lingerMs = 2000;
    qint64 lingerBytes = 4 * 1024 * 1024;
};

class LoopbackHttpListener {
public:
    // Runs on the listener's thread for each complete request that passed the
    // checks; the owner answers it later through reply().
    using Deliver = std::function<void(quint64 connection, HttpRequest request)>;
    // Runs on the listener's thread: true when the first connection opens,
    // false when the last one closes.
    using Activity = std::function<void(bool connectionsOpen)>;

    LoopbackHttpListener(HttpLimits limits, Deliver deliver, Activity activity);
    // Closes every connection and stops the thread.
    ~LoopbackHttpListener();
    LoopbackHttpListener(const LoopbackHttpListener&) = delete;
    LoopbackHttpListener& operator=(const LoopbackHttpListener&) = delete;

    // Listens on 127.0.0.1 (port 0: chosen by the system); the port, or 0 when it cannot.
    quint16 listen(quint16 port);
    // Answers the request delivered for `connection` (from any thread). A
    // stream in the reply must have no parent; it moves to the listener's thread.
    void reply(quint64 connection, HttpReply reply);
    // From any thread; see above.
    void tick(qint64 nowMs);
    int openConnections() const;
    QThread* thread() const { return m_thread.get(); }

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};

} // namespace orvane::platform::firebase
