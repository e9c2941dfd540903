/*
 * Connects callers and handlers by channel name inside one process. Registration puts a handler
 * into a process-wide table; method calls and stream subscriptions look the name up, copy the
 * handler out and run it with the mutex released. A method call runs the handler directly, while
 * stream events are posted to the main thread. The EventSubscription given to the listener owns
 * the subscription's state and the sink holds it weakly, so dropping the subscription ends
 * delivery. Method arguments, replies and stream events must pass isChannelValue.
 */
#include "orvane/platform/channels.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace orvane::platform {

namespace {

// One non-recursive mutex guards both tables. Handlers are called only after it is released, since
// a handler that registers or looks up a channel would otherwise deadlock.
struct Handlers {
    QMutex mutex;
    QHash<QString, MethodHandler> methods;
    QHash<QString, StreamHandler> streams;
};

Handlers& handlers()
{
    // Built on first use, so a registration made during static initialisation finds the tables
    // ready.
    static Handlers instance;
    return instance;
}

PlatformException invalidValue(const QString& channel, const QString& what)
{
    return PlatformException(QStringLiteral("invalid-argument"),
                             QStringLiteral("%1: %2 is not a plain channel value").arg(channel, what));
}

// Runs `fn` on the application's main thread after everything queued before it.
void postToMainThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to queue on, so the function runs at once in
    // the calling thread.
    if (!app) {
        fn();
        return;
    }
    // Queued even when the caller is already on the main thread, so a listener does not run inside
    // the sink call that caused it.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

struct SubscriptionState {
    QString channel;
    QVariant arguments;
    StreamListener listener;
    QPointer<QObject> context;
    // Tells "no context was given" from "the context was destroyed": in both cases the QPointer is
    // null, but only the second must stop delivery.
    bool hasContext = false;
    bool active = true;
    bool done = false;

    bool deliverable() const { return active && !done && (!hasContext || context); }
};

class SinkImpl final : public EventSink {
public:
    explicit SinkImpl(std::weak_ptr<SubscriptionState> state) : m_state(std::move(state)) {}

    void success(const QVariant& event) override
    {
        // Checked in the emitter's thread. A bad event reaches the listener as an invalid-argument
        // error, the emitter sees no exception, and the stream stays open.
        if (!isChannelValue(event)) {
            post([event, channel = channelName()](SubscriptionState& s) {
                if (s.listener.onError)
                    s.listener.onError(invalidValue(channel, QStringLiteral("event")));
            });
            return;
        }
        post([event](SubscriptionState& s) {
            if (s.listener.onEvent)
                s.listener.onEvent(event);
        });
    }

    void error(const QString& code, const QString& message, const QVariant& details) override
    {
        post([code, message, details](SubscriptionState& s) {
            if (s.listener.onError)
                s.listener.onError(PlatformException(code, message, details));
        });
    }

    void endOfStream() override
    {
        post([](SubscriptionState& s) {
            // Set before onDone runs, so whatever was queued behind the end of the stream is
            // dropped by deliverable().
            s.done = true;
            if (s.listener.onDone)
                s.listener.onDone();
        });
    }

private:
    QString channelName() const
    {
        auto s = m_state.lock();
        return s ? s->channel : QString();
    }

    void post(std::function<void(SubscriptionState&)> fn)
    {
        // The state is looked up again when the queued call runs, not when it is posted. An event
        // already in the queue is therefore discarded if the subscription was cancelled or
        // destroyed, or its context died, in the meantime.
        std::weak_ptr<SubscriptionState> weak = m_state;
        postToMainThread([weak, fn = std::move(fn)] {
            auto s = weak.lock();
            if (s && s->deliverable())
                fn(*s);
        });
    }

    std::weak_ptr<SubscriptionState> m_state;
};

class SubscriptionImpl final : public EventSubscription {
public:
    explicit SubscriptionImpl(std::shared_ptr<SubscriptionState> state) : m_state(std::move(state)) {}
    // Dropping the handle cancels the subscription, so the caller must keep it for as long as it
    // wants events.
    ~SubscriptionImpl() override { cancel(); }

    void cancel() override
    {
        if (!m_state || !m_state->active)
            return;
        // Cleared before onCancel is called, so a repeated or re-entrant cancel returns early and
        // onCancel runs at most once per subscription.
        m_state->active = false;
        StreamHandler handler;
        {
            Handlers& h = handlers();
            QMutexLocker lock(&h.mutex);
            // Gives an empty handler if the channel was unregistered since; onCancel is then
            // skipped.
            handler = h.streams.value(m_state->channel);
        }
        if (handler.onCancel)
            handler.onCancel(m_state->arguments);
    }

private:
    std::shared_ptr<SubscriptionState> m_state;
};

} // namespace

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : CodedException((code + QStringLiteral(": ") + message).toStdString(), code, message, details)
{
}

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString())
{
}

// Lists and maps are checked recursively, so one foreign value deep inside refuses the whole.
// Types outside the list, such as float, QDateTime and QVariantHash, are refused.
bool isChannelValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), isChannelValue);
    }
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), isChannelValue);
    }
    default:
        return false;
    }
}

// Converts by stored type, not by content: the double 3.0, the string "3" and a bool all give
// nullopt.
std::optional<qint64> channelInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

MethodChannel::MethodChannel(QString name) : m_name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const
{
    Handlers& h = handlers();
    QMutexLocker lock(&h.mutex);
    // An empty handler unregisters the channel; a second registration replaces the first.
    if (handler)
        h.methods.insert(m_name, std::move(handler));
    else
        h.methods.remove(m_name);
}

bool MethodChannel::hasHandler() const
{
    Handlers& h = handlers();
    QMutexLocker lock(&h.mutex);
    return h.methods.contains(m_name);
}

// The parameters are taken by value because the coroutine may outlive the caller's expressions.
QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // Copied because the name is needed for the reply error after co_await, when the MethodChannel
    // may already be gone.
    const QString channel = m_name;
    MethodHandler handler;
    {
        Handlers& h = handlers();
        QMutexLocker lock(&h.mutex);
        // The copy lives in the coroutine frame, so a lambda handler's captures survive until the
        // reply arrives, even if the channel is re-registered meanwhile.
        handler = h.methods.value(channel);
    }
    if (!handler)
        throw MissingPluginException(channel, method);
    if (!isChannelValue(arguments))
        throw invalidValue(channel, QStringLiteral("arguments of ") + method);
    // Named locals: g++ 12 mishandles brace-built temporaries inside co_await.
    MethodCall call{method, arguments};
    QCoro::Task<QVariant> pending = handler(std::move(call));
    QVariant reply = co_await pending;
    if (!isChannelValue(reply))
        throw invalidValue(channel, QStringLiteral("reply of ") + method);
    co_return reply;
}

EventChannel::EventChannel(QString name) : m_name(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    Handlers& h = handlers();
    QMutexLocker lock(&h.mutex);
    // onListen alone decides whether a handler counts as present; one without it unregisters the
    // channel.
    if (handler.onListen)
        h.streams.insert(m_name, std::move(handler));
    else
        h.streams.remove(m_name);
}

bool EventChannel::hasHandler() const
{
    Handlers& h = handlers();
    QMutexLocker lock(&h.mutex);
    return h.streams.contains(m_name);
}

std::unique_ptr<EventSubscription> EventChannel::receiveBroadcastStream(const QVariant& arguments,
                                                                        StreamListener listener,
                                                                        QObject* context) const
{
    StreamHandler handler;
    {
        Handlers& h = handlers();
        QMutexLocker lock(&h.mutex);
        handler = h.streams.value(m_name);
    }
    if (!handler.onListen)
        throw MissingPluginException(m_name, QStringLiteral("listen"));
    auto state = std::make_shared<SubscriptionState>();
    state->channel = m_name;
    state->arguments = arguments;
    state->listener = std::move(listener);
    state->context = context;
    state->hasContext = context != nullptr;
    // Made before onListen runs: should onListen throw, the destructor of this handle cancels the
    // subscription.
    auto subscription = std::make_unique<SubscriptionImpl>(state);
    handler.onListen(arguments, std::make_shared<SinkImpl>(state));
    return subscription;
}

} // namespace orvane::platform
