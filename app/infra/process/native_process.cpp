#include "infra/process/native_process.h"

#include "orvane/platform/channels.h"
#include "infra/crash/guarded_scope.h"

#include <QHash>

using namespace Qt::StringLiterals;

using orvane::platform::channelInteger;
using orvane::platform::EventChannel;
using orvane::platform::EventSubscription;
using orvane::platform::MethodChannel;
using orvane::platform::MissingPluginException;

namespace safe_process_detail {

// Awaited requests are held in locals, never as temporaries of the co_await
// expression: GCC 12 destroys those twice when the request fails.

namespace {

struct Registry {
    QHash<qint64, std::shared_ptr<NativeOrvaneProcess>> processes;
    std::unique_ptr<EventSubscription> subscription;
    bool streamEnded = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The chunk of a data event: a byte array, or a list of integers (each taken
// as one byte); anything else gives nothing.
std::optional<QByteArray> chunkOf(const QVariant& bytes)
{
    if (bytes.typeId() == QMetaType::QByteArray)
        return bytes.toByteArray();
    if (bytes.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QByteArray chunk;
    for (const QVariant& item : bytes.toList()) {
        const std::optional<qint64> value = channelInteger(item);
        if (!value)
            return std::nullopt;
        chunk.append(char(*value & 0xff));
    }
    return chunk;
}

QVariantMap requestMap(const QString& executable, const QStringList& arguments, const ProcessOptions& options)
{
    QVariant environment;
    if (options.environment) {
        QVariantMap map;
        for (auto it = options.environment->begin(); it != options.environment->end(); ++it)
            map.insert(it.key(), it.value());
        environment = map;
    }
    return QVariantMap{
        {u"executable"_s, executable},
        {u"arguments"_s, arguments},
        {u"workingDirectory"_s, options.workingDirectory.isEmpty() ? QVariant() : QVariant(options.workingDirectory)},
        {u"environment"_s, environment},
        {u"unsetEnvironment"_s, options.unsetVariables},
    };
}

// Listens to the host's events from the first native start on. False when no
// plugin serves the event channel.
bool ensureEventSubscription()
{
    Registry& r = registry();
    if (r.subscription && !r.streamEnded)
        return true;
    r.subscription.reset();
    try {
        orvane::platform::StreamListener listener;
        listener.onEvent = [](const QVariant& event) { routeProcessEvent(event); };
        listener.onDone = [] {
            // The host has gone (its plugin was destroyed): the next start listens anew.
            registry().streamEnded = true;
            endAllNativeProcesses();
        };
        auto subscription = EventChannel(SafeProcessHelper::eventChannelName).receiveBroadcastStream({}, listener);
        r.subscription = std::move(subscription);
        r.streamEnded = false;
        return true;
    } catch (const MissingPluginException&) {
        return false;
    }
}

// Sends a request to the host; nullopt when no plugin serves the channel.
QCoro::Task<std::optional<QVariant>> askHost(QString method, QVariantMap arguments)
{
    QCoro::Task<QVariant> request = MethodChannel(SafeProcessHelper::methodChannelName).invokeMethod(method, arguments);
    std::optional<QVariant> reply;
    try {
        reply = co_await std::move(request);
    } catch (const MissingPluginException&) {
    }
    co_return reply;
}

// Sends a request and waits for it; its failures are dropped.
QCoro::Task<void> tellHost(QString method, QVariantMap arguments)
{
    QCoro::Task<QVariant> request = MethodChannel(SafeProcessHelper::methodChannelName).invokeMethod(method, arguments);
    try {
        co_await std::move(request);
    } catch (...) {
    }
}

// Sends a request whose answer nobody waits for; its failures are dropped.
void sendAndForget(QString method, QVariantMap arguments)
{
    GuardedScope::start(tellHost(std::move(method), std::move(arguments)));
}

} // namespace

NativeOrvaneProcess::NativeOrvaneProcess(qint64 channelId, qint64 pid) : OrvaneProcess(pid), m_channelId(channelId) {}

bool NativeOrvaneProcess::kill(int signal)
{
    sendAndForget(u"kill"_s,
                  {{u"id"_s, m_channelId},
                   {u"signal"_s, signal == SIGKILL ? u"KILL"_s : u"TERM"_s}});
    return true;
}

void NativeOrvaneProcess::writeln(const QString& text)
{
    sendAndForget(u"writeStdin"_s,
                  {{u"id"_s, m_channelId}, {u"text"_s, QString(text + QLatin1Char('\n'))}});
}

void NativeOrvaneProcess::writeBytes(const QByteArray& bytes)
{
    sendAndForget(u"writeStdin"_s, {{u"id"_s, m_channelId}, {u"bytes"_s, bytes}});
}

QCoro::Task<void> NativeOrvaneProcess::closeStdin()
{
    const QVariantMap arguments{{u"id"_s, m_channelId}};
    QCoro::Task<void> request = tellHost(u"closeStdin"_s, arguments);
    co_await std::move(request);
}

void routeProcessEvent(const QVariant& event)
{
    if (event.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = event.toMap();
    const std::optional<qint64> id = channelInteger(map.value(u"id"_s));
    if (!id)
        return;
    const QString type = map.value(u"type"_s).toString();
    Registry& r = registry();
    if (type == QLatin1String("data")) {
        const std::optional<QByteArray> chunk = chunkOf(map.value(u"bytes"_s));
        if (!chunk || chunk->isEmpty())
            return;
        const std::shared_ptr<NativeOrvaneProcess> process = r.processes.value(*id);
        if (!process) // never registered, or its exit has come
            return;
        const bool isStderr = map.value(u"stream"_s).toString() == QLatin1String("stderr");
        (isStderr ? process->standardError() : process->standardOutput()).add(*chunk);
    } else if (type == QLatin1String("exit")) {
        // Held here while the exit is delivered, whoever else lets go of it.
        const std::shared_ptr<NativeOrvaneProcess> process = r.processes.take(*id);
        if (process)
            process->finish(channelInteger(map.value(u"exitCode"_s)).value_or(1));
    }
}

void endAllNativeProcesses()
{
    const auto processes = std::exchange(registry().processes, {});
    for (const auto& process : processes)
        process->finish(1);
}

QCoro::Task<std::optional<ProcessResult>> nativeRun(QString executable, QStringList arguments, ProcessOptions options)
{
    QCoro::Task<std::optional<QVariant>> request = askHost(u"run"_s, requestMap(executable, arguments, options));
    const std::optional<QVariant> reply = co_await std::move(request);
    if (!reply)
        co_return std::nullopt;
    if (reply->typeId() != QMetaType::QVariantMap)
        throw ProcessException(executable, arguments, u"safe_process run failed"_s);
    const QVariantMap map = reply->toMap();
    ProcessResult result;
    result.exitCode = int(channelInteger(map.value(u"exitCode"_s)).value_or(1));
    result.standardOutput = map.value(u"stdout"_s).toString();
    result.standardError = map.value(u"stderr"_s).toString();
    co_return result;
}

QCoro::Task<std::shared_ptr<OrvaneProcess>> nativeStart(QString executable, QStringList arguments,
                                                        ProcessOptions options)
{
    // Listening comes before the first start, so no event of the new child can
    // be sent before the host has somewhere to send it.
    if (!ensureEventSubscription())
        co_return std::shared_ptr<OrvaneProcess>();
    QCoro::Task<std::optional<QVariant>> request = askHost(u"start"_s, requestMap(executable, arguments, options));
    const std::optional<QVariant> reply = co_await std::move(request);
    if (!reply)
        co_return std::shared_ptr<OrvaneProcess>();
    const QVariantMap map = reply->toMap();
    const std::optional<qint64> id = channelInteger(map.value(u"id"_s));
    if (reply->typeId() != QMetaType::QVariantMap || !id)
        throw ProcessException(executable, arguments, u"safe_process start failed"_s);
    // Registered before the next event is handled: the host sends the child's
    // events only after this reply, through the event loop.
    auto process = std::make_shared<NativeOrvaneProcess>(*id, channelInteger(map.value(u"pid"_s)).value_or(0));
    registry().processes.insert(*id, process);
    co_return process;
}

} // namespace safe_process_detail
