/*
 * Runs HTTP exchanges on one dedicated thread and hands each answer back to the coroutine that
 * awaits it. exchangeOnNetworkThread() queues a start to the worker and suspends on a future; the
 * worker collects the body in its reply handlers and settles the promise when the reply finishes.
 * An exchange is known across threads only by its id, so a late abort for an ended one finds
 * nothing and does no harm. A timeout, a destroyed coroutine and the end of the application all
 * cut an exchange short through the worker.
 */
#include "orvane/platform/network_exchange.h"

#include "orvane/platform/firebase/store_clock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace orvane::platform {

namespace {

using Promise = std::shared_ptr<QPromise<NetworkAnswer>>;

// finish() is what completes the future and lets the awaiting coroutine go on, so the result has
// to be added before it. Each promise is settled once: by finish() or by endAll().
void settle(const Promise& promise, NetworkAnswer answer)
{
    promise->addResult(std::move(answer));
    promise->finish();
}

// Lives on the network thread; every method runs there.
class NetworkWorker final : public QObject {
public:
    void start(quint64 id, NetworkCall call, Promise promise)
    {
        // Created here and not in a constructor, because the manager must belong to the network
        // thread and the worker is constructed on another one.
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        Running& running = m_running[id];
        running.promise = std::move(promise);
        running.limit = call.maxBodyBytes;
        running.sink = call.sink;
        auto* body = new QBuffer;
        body->setData(call.body);
        body->open(QIODevice::ReadOnly);
        QNetworkReply* reply = m_network->sendCustomRequest(call.request, call.verb, body);
        // The upload reads from the buffer while the request runs, so the buffer is owned by the
        // reply and goes with it.
        body->setParent(reply);
        running.reply = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this, id] { read(id); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    }

    // Stops the exchange (it answers with what it has); its device is never
    // written again.
    void abort(quint64 id, bool timedOut)
    {
        const auto found = m_running.find(id);
        if (found == m_running.end())
            return;
        // The flag and the device are set before the reply is aborted, since abort() can emit
        // finished at once and finish() then erases this entry. An earlier timeout stays recorded
        // when a plain abort follows.
        found->second.answer.timedOut = found->second.answer.timedOut || timedOut;
        found->second.sink = nullptr;
        if (found->second.reply)
            found->second.reply->abort();
    }

    // The thread ends: every exchange still running answers without an answer.
    void endAll()
    {
        for (auto& [id, running] : m_running) {
            running.answer.error = QNetworkReply::OperationCanceledError;
            running.answer.errorText = QStringLiteral("The program is closing");
            // Without this, destroying the manager and its replies below could call finish() while
            // the map is being emptied.
            if (running.reply)
                QObject::disconnect(running.reply, nullptr, this, nullptr);
            settle(running.promise, std::move(running.answer));
        }
        m_running.clear();
        m_network.reset();
    }

private:
    struct Running {
        Promise promise;
        QPointer<QNetworkReply> reply;
        NetworkAnswer answer;
        qint64 limit = -1;
        qint64 received = 0;
        QIODevice* sink = nullptr;
    };

    // Takes what has arrived and sorts it by status: outside 200 to 299 it goes to the bounded
    // error body, otherwise to the device or, when there is none, to the answer's body.
    void read(quint64 id)
    {
        const auto found = m_running.find(id);
        if (found == m_running.end() || !found->second.reply)
            return;
        Running& running = found->second;
        QNetworkReply* reply = running.reply;
        const QByteArray chunk = reply->readAll();
        // The limit and the device are for the content; an error's body is
        // kept (bounded) for its code.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            QByteArray& body = running.answer.body;
            if (body.size() < maxErrorBodyBytes)
                body.append(chunk.left(maxErrorBodyBytes - body.size()));
            return;
        }
        if (running.answer.tooLarge || running.answer.sinkFailed)
            return;
        running.received += chunk.size();
        // The chunk that crosses the limit is not stored: with a limit of 100 and 80 received, a
        // chunk of 30 makes 110 and ends the exchange. A negative limit means none.
        if (running.limit >= 0 && running.received > running.limit) {
            running.answer.tooLarge = true;
            // abort() can run finish() before it returns, which erases the entry behind `running`;
            // nothing may use that reference afterwards.
            reply->abort();
            return;
        }
        if (running.sink) {
            if (running.sink->write(chunk) != chunk.size()) {
                running.answer.sinkFailed = true;
                reply->abort();
            }
        } else {
            running.answer.body.append(chunk);
        }
    }

    void finish(quint64 id)
    {
        const auto found = m_running.find(id);
        if (found == m_running.end())
            return;
        QNetworkReply* reply = found->second.reply;
        if (reply && reply->bytesAvailable() > 0)
            read(id); // what came after the last readyRead
        // The entry leaves the map before the promise is settled, so later aborts with this id
        // find nothing.
        Running running = std::move(found->second);
        m_running.erase(found);
        if (reply) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid())
                running.answer.status = status.toInt();
            running.answer.error = reply->error();
            running.answer.errorText = reply->errorString();
            running.answer.headers = reply->rawHeaderPairs();
            reply->deleteLater();
        }
        settle(running.promise, std::move(running.answer));
    }

    std::unique_ptr<QNetworkAccessManager> m_network;
    std::map<quint64, Running> m_running;
};

// The program's network thread: started with the first exchange, ended (and
// its exchanges answered) as the application object goes.
class NetworkThread {
public:
    // Null once the application object has gone.
    static NetworkThread* instance()
    {
        // The thread is created once per process. After the post routine has deleted it the
        // pointer stays null, because call_once does not run again.
        std::call_once(startOnce(), [] {
            running() = new NetworkThread;
            qAddPostRoutine([] {
                delete running();
                running() = nullptr;
            });
        });
        return running();
    }

    quint64 start(NetworkCall call, Promise promise)
    {
        // fetch_add() returns the old value, so the first exchange gets id 1.
        const quint64 id = m_nextId.fetch_add(1) + 1;
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, id, call = std::move(call), promise = std::move(promise)]() mutable {
                worker->start(id, std::move(call), std::move(promise));
            },
            Qt::QueuedConnection);
        return id;
    }

    void abort(quint64 id, bool timedOut)
    {
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, id, timedOut] { worker->abort(id, timedOut); },
                                  Qt::QueuedConnection);
    }

    // As abort(), and returns once the network thread has let go of the
    // exchange's device.
    void abortAndWait(quint64 id)
    {
        // A blocking queued call to the thread it is made from would wait for itself forever, so
        // on the network thread the abort runs directly.
        if (QThread::currentThread() == &m_thread)
            return m_worker->abort(id, false);
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, id] { worker->abort(id, false); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    NetworkThread()
    {
        m_thread.setObjectName(QStringLiteral("network"));
        m_worker = new NetworkWorker;
        m_worker->moveToThread(&m_thread);
        // finished is emitted on the network thread after its event loop has ended. A direct
        // connection runs endAll() there and then; a queued one would find no loop to deliver it.
        QObject::connect(&m_thread, &QThread::finished, m_worker, [worker = m_worker] { worker->endAll(); },
                         Qt::DirectConnection);
        m_thread.start();
    }
    ~NetworkThread()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_worker; // its thread has ended: nothing else touches it
    }

    static std::once_flag& startOnce()
    {
        static std::once_flag flag;
        return flag;
    }
    static NetworkThread*& running()
    {
        static NetworkThread* thread = nullptr;
        return thread;
    }

    QThread m_thread;
    NetworkWorker* m_worker = nullptr;
    std::atomic<quint64> m_nextId{0};
};

// Lets go of the exchange when the awaiting coroutine goes before its answer
// came: the network thread stops it and never writes its device again.
struct ExchangeGuard {
    quint64 id;
    bool answered = false;
    ~ExchangeGuard()
    {
        if (NetworkThread* thread = NetworkThread::instance(); thread && !answered)
            thread->abortAndWait(id);
    }
};

} // namespace

QCoro::Task<NetworkAnswer> exchangeOnNetworkThread(NetworkCall call, firebase::StoreClock& clock)
{
    NetworkThread* thread = NetworkThread::instance();
    if (!thread) {
        NetworkAnswer closing;
        closing.error = QNetworkReply::OperationCanceledError;
        closing.errorText = QStringLiteral("The program is closing");
        co_return closing;
    }
    auto promise = std::make_shared<QPromise<NetworkAnswer>>();
    promise->start();
    QFuture<NetworkAnswer> future = promise->future();
    // Read before `call` is moved into the start below.
    const std::chrono::milliseconds timeout = call.timeout;
    ExchangeGuard guard{thread->start(std::move(call), std::move(promise))};
    const quint64 id = guard.id;
    // The callback holds just the id and looks the thread up again, so it stays valid when the
    // exchange or the thread has already ended.
    std::shared_ptr<void> timer = clock.schedule(timeout, [id] {
        if (NetworkThread* running = NetworkThread::instance())
            running->abort(id, true);
    });
    NetworkAnswer answer = co_await future;
    // Marked as soon as the answer is here, so that the guard's destructor doesn't block on the
    // network thread for an exchange that is over.
    guard.answered = true;
    timer.reset();
    co_return answer;
}

} // namespace orvane::platform
