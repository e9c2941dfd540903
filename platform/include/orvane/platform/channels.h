#pragma once
// Named message channels between the library and the host's platform plugins.
// A method channel carries one call and one reply; an event channel carries a
// stream of events to whoever listens. Values are plain data: null, bool,
// integers, doubles, strings, byte arrays, lists and string-keyed maps of those.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "orvane/platform/coded_exception.h"
#include "orvane/platform/export.h"

namespace orvane::platform {

// The error a handler answers with (code, message, optional details).
class ORVANE_PLATFORM_EXPORT PlatformException : public CodedException {
public:
    PlatformException(QString code, QString message, QVariant details = {});
};

// No handler is registered for the channel.
class ORVANE_PLATFORM_EXPORT MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& channel, const QString& method);
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// True when the value (recursively) is one of the plain channel types.
ORVANE_PLATFORM_EXPORT bool isChannelValue(const QVariant& value);

// The value as an integer when it is one of the channel's integer types
// (a double or a numeric string is not), else none.
ORVANE_PLATFORM_EXPORT std::optional<qint64> channelInteger(const QVariant& value);

using MethodHandler = std::function<QCoro::Task<QVariant>(MethodCall call)>;

class ORVANE_PLATFORM_EXPORT MethodChannel {
public:
    explicit MethodChannel(QString name);
    const QString& name() const { return m_name; }

    // Throws MissingPluginException when nobody serves the channel, PlatformException
    // when the handler fails, and an "invalid-argument" PlatformException for
    // arguments or replies that are not plain channel values.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Installs (or with an empty handler removes) the channel's handler.
    void setMethodCallHandler(MethodHandler handler) const;
    bool hasHandler() const;

private:
    QString m_name;
};

// The host side of an event stream: delivers events to the listener, in order,
// on the thread that owns the channel registry. Safe to call from any thread.
class ORVANE_PLATFORM_EXPORT EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const QVariant& event) = 0;
    virtual void error(const QString& code, const QString& message, const QVariant& details = {}) = 0;
    virtual void endOfStream() = 0;
};

struct StreamHandler {
    // Called when a listener subscribes; the sink stays valid until onCancel.
    std::function<void(const QVariant& arguments, std::shared_ptr<EventSink> sink)> onListen;
    std::function<void(const QVariant& arguments)> onCancel;
};

struct StreamListener {
    std::function<void(const QVariant& event)> onEvent;
    std::function<void(const PlatformException& error)> onError;
    std::function<void()> onDone;
};

// Listening ends when the subscription is destroyed or cancelled.
class ORVANE_PLATFORM_EXPORT EventSubscription {
public:
    virtual ~EventSubscription() = default;
    virtual void cancel() = 0;
};

class ORVANE_PLATFORM_EXPORT EventChannel {
public:
    explicit EventChannel(QString name);
    const QString& name() const { return m_name; }

    // Throws MissingPluginException when nobody serves the channel. Events reach
    // the listener only while `context` (when given) is alive.
    std::unique_ptr<EventSubscription> receiveBroadcastStream(const QVariant& arguments, StreamListener listener,
                                                              QObject* context = nullptr) const;
    void setStreamHandler(StreamHandler handler) const;
    bool hasHandler() const;

private:
    QString m_name;
};

} // namespace orvane::platform
