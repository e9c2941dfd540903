/*
 * Runs child processes for the callers of a method channel and reports their output and end on an
 * event channel. handleMethodCall() dispatches on the UI thread; launched children go to m_io,
 * whose thread answers through Pending futures and the two callbacks made in the constructor,
 * while process trees are walked on m_workers. State, guarded by its mutex, is what the UI and I/O
 * threads share: startProcess() enters a child in it and the exit callback takes it out. At quit,
 * refuseNewProcesses() belongs before terminateTrackedProcesses(), which handles the children
 * tracked at that moment and no later ones.
 */
#include "process/orvane_safe_process_plugin.h"
#include "process/child_run_file.h"

#include "process/process_io_loop.h"
#include "process/process_launch.h"

#include "orvane/platform/safe_process_channels.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <coroutine>
#include <csignal>
#include <map>
#include <mutex>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orvane::process {

using orvane::platform::channelInteger;
using orvane::platform::EventChannel;
using orvane::platform::EventSink;
using orvane::platform::MethodCall;
using orvane::platform::MethodChannel;
using orvane::platform::MissingPluginException;
using orvane::platform::PidHandle;
using orvane::platform::PlatformException;

const QString OrvaneSafeProcessPlugin::methodChannelName = QString::fromLatin1(orvane::platform::safeProcessMethodChannel);
const QString OrvaneSafeProcessPlugin::eventChannelName = QString::fromLatin1(orvane::platform::safeProcessEventChannel);

namespace {

// The plugin that serves the channels now (UI thread only).
OrvaneSafeProcessPlugin* g_registered = nullptr;

using TreeSnapshot = std::shared_ptr<std::vector<PidHandle>>;

PlatformException badArgs(const char* message)
{
    return PlatformException(u"bad_args"_s, QString::fromLatin1(message));
}

// A promise fulfilled on another thread, awaited on the UI thread.
template <class T>
struct Pending {
    // Shared because std::function needs a copyable callable and QPromise can only be moved; the
    // resolver also keeps the promise alive on the other thread.
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    QFuture<T> future;
    Pending()
    {
        future = promise->future();
        promise->start();
    }
    std::function<void(T)> resolver() const
    {
        return [promise = promise](T value) {
            promise->addResult(std::move(value));
            promise->finish();
        };
    }
};

// Suspends the awaiting coroutine and hands its handle to `arm`.
struct Suspend {
    std::function<void(std::coroutine_handle<>)> arm;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { arm(handle); }
    void await_resume() const noexcept {}
};

} // namespace

// Held by shared_ptr so that the I/O callbacks reach it without going through the plugin. The
// mutex guards every field. An id stays in `processes` from its launch until its exit is reported.
struct OrvaneSafeProcessPlugin::State {
    mutable std::mutex mutex;
    qint64 nextId = 1;
    std::map<qint64, std::shared_ptr<ChildProcess>> processes;
    std::shared_ptr<EventSink> sink;
    bool refusing = false;

    bool isRefusing() const
    {
        std::lock_guard lock(mutex);
        return refusing;
    }

    // Hands out a copy, so the sink is called without the lock held and outlives a cancel that
    // comes meanwhile.
    std::shared_ptr<EventSink> currentSink() const
    {
        std::lock_guard lock(mutex);
        return sink;
    }
};

OrvaneSafeProcessPlugin::OrvaneSafeProcessPlugin(Options options)
    : m_state(std::make_shared<State>())
    , m_options(std::move(options))
    , m_workers(std::make_unique<QThreadPool>())
{
    if (!m_options.scheduler) {
        m_options.scheduler = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) {
            QTimer::singleShot(delay, context, std::move(callback));
        };
    }
    if (!m_options.childPids)
        m_options.childPids = pgrepChildPids;
    m_workers->setMaxThreadCount(2);

    // The I/O thread reports through these; they touch only the shared state and
    // post to the UI thread, where the sink delivers (in the order posted).
    std::shared_ptr<State> state = m_state;
    m_io = std::make_unique<ProcessIoLoop>(
        [state](qint64 id, bool isStderr, const QByteArray& chunk) {
            if (auto sink = state->currentSink()) {
                sink->success(QVariantMap{{u"id"_s, id},
                                          {u"type"_s, u"data"_s},
                                          {u"stream"_s, isStderr ? u"stderr"_s : u"stdout"_s},
                                          {u"bytes"_s, chunk}});
            }
        },
        [this, state, runFile = m_options.runFile](qint64 id, int status) {
            std::shared_ptr<EventSink> sink;
            qint64 pid = 0;
            {
                // The entry goes before the exit event is sent, so a kill made in answer to that
                // event already finds the id unknown. An id that is not tracked leaves pid at 0
                // and the run file alone.
                std::lock_guard lock(state->mutex);
                if (auto it = state->processes.find(id); it != state->processes.end()) {
                    pid = it->second->pid();
                    state->processes.erase(it);
                }
                sink = state->sink;
            }
            if (runFile && pid > 0)
                runFile->remove(pid);
            if (sink) {
                sink->success(QVariantMap{{u"id"_s, id},
                                          {u"type"_s, u"exit"_s},
                                          {u"exitCode"_s, status}});
            }
            // Emitted on the plugin's own thread, where waitForEnd() listens; by then the child is
            // out of `processes`.
            QMetaObject::invokeMethod(this, [this, id] { Q_EMIT trackedProcessEnded(id); }, Qt::QueuedConnection);
        });
}

OrvaneSafeProcessPlugin::~OrvaneSafeProcessPlugin()
{
    // A plugin registered after this one owns the handlers now and must keep them.
    if (g_registered == this) {
        MethodChannel(methodChannelName).setMethodCallHandler({});
        EventChannel(eventChannelName).setStreamHandler({});
        g_registered = nullptr;
    }
    m_io.reset(); // kills, reaps and reports what is still running
    m_workers->waitForDone();
    // Comes last, so that the exit events of the children ended by m_io.reset() still reach the
    // listener before the stream closes.
    if (auto sink = m_state->currentSink())
        sink->endOfStream();
}

// The channels hold only a weak pointer, so they do not keep the plugin alive: calls after its end
// get MissingPluginException.
void OrvaneSafeProcessPlugin::registerWith(const std::shared_ptr<OrvaneSafeProcessPlugin>& plugin)
{
    std::weak_ptr<OrvaneSafeProcessPlugin> weak = plugin;
    MethodChannel(methodChannelName).setMethodCallHandler([weak](MethodCall call) -> QCoro::Task<QVariant> {
        // The inner lambda is a plain function that runs before the first suspension: it reads
        // `weak` while the handler's closure still exists, and its throw lands in the outer
        // coroutine, to surface where the task is awaited.
        QCoro::Task<QVariant> task = [&]() -> QCoro::Task<QVariant> {
            auto strong = weak.lock();
            if (!strong)
                throw MissingPluginException(methodChannelName, call.method);
            return strong->handleMethodCall(std::move(call));
        }();
        co_return co_await std::move(task);
    });
    EventChannel(eventChannelName)
        .setStreamHandler({[weak](const QVariant&, std::shared_ptr<EventSink> sink) {
                               if (auto strong = weak.lock()) {
                                   std::lock_guard lock(strong->m_state->mutex);
                                   strong->m_state->sink = std::move(sink); // a new listener replaces the old one
                               }
                           },
                           [weak](const QVariant&) {
                               if (auto strong = weak.lock()) {
                                   std::lock_guard lock(strong->m_state->mutex);
                                   strong->m_state->sink.reset();
                               }
                           }});
    g_registered = plugin.get();
}

// In the coroutines below no argument or other object with a destructor is made
// inside a co_await expression: GCC 12 may destroy such temporaries twice. They
// are made in locals first.
QCoro::Task<QVariant> OrvaneSafeProcessPlugin::handleMethodCall(MethodCall call)
{
    const QString method = call.method;
    const bool isMap = call.arguments.typeId() == QMetaType::QVariantMap;
    const QVariantMap args = call.arguments.toMap();
    const std::optional<qint64> id = isMap ? channelInteger(args.value(u"id"_s)) : std::nullopt;

    if (method == QLatin1String("run")) {
        if (!isMap)
            throw badArgs("Expected map");
        QCoro::Task<QVariantMap> pending = runProcess(args); // not a temporary of co_await (GCC 12)
        co_return co_await std::move(pending);
    }
    if (method == QLatin1String("start")) {
        if (!isMap)
            throw badArgs("Expected map");
        co_return startProcess(args);
    }
    if (method == QLatin1String("kill")) {
        if (!id)
            throw badArgs("Expected id");
        // A missing signal, or one that is not a string, counts as TERM; killProcess() treats
        // every name but KILL alike.
        const QVariant signal = args.value(u"signal"_s);
        const QString name = signal.typeId() == QMetaType::QString ? signal.toString() : u"TERM"_s;
        QCoro::Task<bool> pending = killProcess(*id, name);
        co_return co_await std::move(pending);
    }
    if (method == QLatin1String("writeStdin")) {
        // "text" is written as UTF-8; "bytes" (a byte array) is written as it is.
        const QVariant bytes = args.value(u"bytes"_s);
        const QVariant text = args.value(u"text"_s);
        if (!id || (bytes.typeId() != QMetaType::QByteArray && text.typeId() != QMetaType::QString))
            throw badArgs("Expected id/text");
        // Bytes win when both are given. The text "é" goes out as two bytes.
        const QByteArray input = bytes.typeId() == QMetaType::QByteArray ? bytes.toByteArray() : text.toString().toUtf8();
        QCoro::Task<bool> pending = writeStdin(*id, input);
        co_return co_await std::move(pending);
    }
    if (method == QLatin1String("closeStdin")) {
        if (!id)
            throw badArgs("Expected id");
        auto closeStdinTask = closeStdin(*id);
        co_return co_await closeStdinTask;
    }
    throw MissingPluginException(methodChannelName, method); // not implemented
}

// Waits for the whole run and answers once. The child gets no id here, so kill and writeStdin
// cannot address it. Only a failed launch counts as an error: a program that ends with status 3 is
// a normal answer with exitCode 3.
QCoro::Task<QVariantMap> OrvaneSafeProcessPlugin::runProcess(QVariantMap request)
{
    if (m_state->isRefusing())
        throw PlatformException(u"spawn_failed"_s, quittingMessage);
    Pending<ProcessIoLoop::RunOutcome> pending;
    m_io->run(launchRequestFromMap(request), pending.resolver());
    const ProcessIoLoop::RunOutcome outcome = co_await pending.future;
    if (!outcome.launched)
        throw PlatformException(u"spawn_failed"_s, outcome.error);
    // Output that is not valid UTF-8 keeps its text, with U+FFFD for each
    // malformed sequence.
    co_return QVariantMap{{u"exitCode"_s, outcome.status},
                          {u"stdout"_s, QString::fromUtf8(outcome.standardOutput)},
                          {u"stderr"_s, QString::fromUtf8(outcome.standardError)},
                          {u"pid"_s, outcome.pid}};
}

QVariantMap OrvaneSafeProcessPlugin::startProcess(const QVariantMap& requestMap)
{
    if (m_state->isRefusing())
        throw PlatformException(u"spawn_failed"_s, quittingMessage);
    const LaunchRequest request = launchRequestFromMap(requestMap);
    QString error;
    if (!programLine(request, &error))
        throw PlatformException(u"spawn_failed"_s, error);
    qint64 id = 0;
    {
        // The lock is released before the launch, so the I/O thread's reports need not wait for
        // it. Ids are not reused: if the launch for id 7 fails, the next child gets 8.
        std::lock_guard lock(m_state->mutex);
        id = m_state->nextId++; // spent even when the launch fails
    }
    const std::optional<LaunchedProcess> launched = launchProcess(request, StdinMode::Pipe, &error);
    if (!launched)
        throw PlatformException(u"spawn_failed"_s, error);
    auto child = std::make_shared<ChildProcess>(id, launched->pid);
    {
        // Both the entry and the run-file record must exist before watch(): the exit callback can
        // run soon after it and would otherwise find nothing to remove, leaving an ended child
        // tracked and recorded.
        std::lock_guard lock(m_state->mutex);
        m_state->processes[id] = child;
    }
    if (m_options.runFile)
        m_options.runFile->add(launched->pid);
    m_io->watch(child, *launched);
    return QVariantMap{{u"id"_s, id}, {u"pid"_s, qint64(launched->pid)}};
}

QCoro::Task<bool> OrvaneSafeProcessPlugin::writeStdin(qint64 id, QByteArray bytes)
{
    Pending<bool> pending;
    m_io->write(id, std::move(bytes), pending.resolver());
    co_return co_await pending.future;
}

QCoro::Task<bool> OrvaneSafeProcessPlugin::closeStdin(qint64 id)
{
    Pending<bool> pending;
    m_io->closeInput(id, pending.resolver());
    co_return co_await pending.future;
}

// Null for an id that was never given out or whose child has ended. The shared pointer keeps the
// object usable after the I/O thread erases the entry.
std::shared_ptr<ChildProcess> OrvaneSafeProcessPlugin::tracked(qint64 id) const
{
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->processes.find(id);
    return it == m_state->processes.end() ? nullptr : it->second;
}

QList<qint64> OrvaneSafeProcessPlugin::trackedIds() const
{
    std::lock_guard lock(m_state->mutex);
    QList<qint64> ids;
    for (const auto& [id, child] : m_state->processes)
        ids << id;
    return ids;
}

QCoro::Task<std::vector<PidHandle>> OrvaneSafeProcessPlugin::snapshotOffThread(qint64 pid)
{
    Pending<TreeSnapshot> pending;
    auto resolve = pending.resolver();
    // Copied on the UI thread so that the worker needs neither m_options nor `this`.
    ChildPidSource source = m_options.childPids;
    m_workers->start([pid, source, resolve] {
        const qint64 own = ::getpid();
        resolve(std::make_shared<std::vector<PidHandle>>(openTree(snapshotTree(pid, own, source), own)));
    });
    TreeSnapshot snapshot = co_await pending.future;
    co_return std::move(*snapshot); // handles are move-only; the holder is ours alone
}

QCoro::Task<bool> OrvaneSafeProcessPlugin::killProcess(qint64 id, QString signal)
{
    std::shared_ptr<ChildProcess> child = tracked(id);
    if (!child || !child->isRunning())
        co_return false;
    // The plugin can be destroyed while the walk is awaited. Past that point the code works on its
    // own locals, and uses `this` only after checking `self`.
    QPointer<OrvaneSafeProcessPlugin> self(this);
    // The whole tree is seen before any signal, so no descendant escapes by
    // being re-parented while the walk is under way.
    auto snapshotOffThreadTask = snapshotOffThread(child->pid());
    auto snapshot = std::make_shared<std::vector<PidHandle>>(co_await snapshotOffThreadTask);
    if (signal == QLatin1String("KILL")) {
        // The group signal reaches members started since the snapshot; the handles reach
        // descendants that moved to another group.
        child->signalGroup(SIGKILL);
        signalTree(*snapshot, SIGKILL);
        co_return true;
    }
    // Any other name: interrupt the child, terminate its descendants, and
    // terminate all of them again after a while. The host never escalates to
    // SIGKILL by itself; the library does when its own limit has passed.
    child->signal(SIGINT);
    signalTree(*snapshot, SIGTERM, child->pid());
    if (self) {
        m_options.scheduler(termFollowUp, this, [child, snapshot] {
            child->signal(SIGTERM); // only while it is unreaped
            child->signalGroup(SIGTERM);
            signalTree(*snapshot, SIGTERM); // handles: only the processes seen at the kill
        });
    }
    // True says that signals were sent, not that the child has ended; its end comes as an exit
    // event.
    co_return true;
}

// Resumes when the last of the children has ended or `limit` has passed, whichever comes first,
// and does not say which.
QCoro::Task<void> OrvaneSafeProcessPlugin::waitForEnd(std::vector<std::shared_ptr<ChildProcess>> children,
                                                     std::chrono::milliseconds limit)
{
    auto allEnded = [children] {
        return std::none_of(children.begin(), children.end(), [](const auto& c) { return c->isRunning(); });
    };
    // If all have ended already, no further trackedProcessEnded may come, and the wait would last
    // the full limit.
    if (allEnded())
        co_return;
    struct Wait {
        std::coroutine_handle<> handle;
        bool resumed = false;
        QMetaObject::Connection connection;
    };
    // Shared by the signal connection and the timer callback, which can still fire after an early
    // finish; `resumed` then stops it from resuming a coroutine handle that may be gone.
    auto wait = std::make_shared<Wait>();
    auto finish = [wait] {
        if (wait->resumed)
            return;
        wait->resumed = true;
        QObject::disconnect(wait->connection);
        wait->handle.resume();
    };
    Suspend suspend{[&](std::coroutine_handle<> handle) {
        wait->handle = handle;
        // The signal is emitted for any tracked child, so the whole list is checked again. No
        // emission is missed between the first check and this connect, as the thread does not
        // return to its event loop in between.
        wait->connection = connect(this, &OrvaneSafeProcessPlugin::trackedProcessEnded, this, [allEnded, finish] {
            if (allEnded())
                finish();
        });
        m_options.scheduler(limit, this, finish);
    }};
    co_await suspend;
}

void OrvaneSafeProcessPlugin::refuseNewProcesses()
{
    std::lock_guard lock(m_state->mutex);
    m_state->refusing = true;
}

QCoro::Task<void> OrvaneSafeProcessPlugin::terminateTrackedProcesses()
{
    // A copy taken under the lock, as the exit callback erases entries from the map while this
    // coroutine is suspended.
    std::vector<std::shared_ptr<ChildProcess>> children;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& [id, child] : m_state->processes)
            children.push_back(child);
    }
    if (children.empty())
        co_return;
    QPointer<OrvaneSafeProcessPlugin> self(this);

    // trees[i] belongs to children[i]. Every tree is taken before the first signal, since the
    // descendants of a child that ends are re-parented and could no longer be found from its pid.
    std::vector<std::vector<PidHandle>> trees;
    for (const auto& child : children) {
        auto snapshotOffThreadTask2 = snapshotOffThread(child->pid());
        trees.push_back(co_await snapshotOffThreadTask2);
        if (!self)
            co_return;
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        signalTree(trees[i], SIGTERM);
        children[i]->signalGroup(SIGTERM);
    }
    // Ends early once all children have ended. The SIGKILL round runs all the same, because a
    // descendant that ignored SIGTERM can outlive the child and waitForEnd() does not watch it.
    QCoro::Task<void> waiting = waitForEnd(children, quitGrace);
    co_await std::move(waiting);
    // Through the handles, so a process that ended meanwhile is not confused
    // with a newcomer that got its pid.
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->signalGroup(SIGKILL);
        signalTree(trees[i], SIGKILL);
    }
}

} // namespace orvane::process
