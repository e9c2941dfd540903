// The Flutter launch of ControllerDebug in its least form, until the launch
// through the debug adapter is built in full: the run starts the adapter,
// launches "lib/main.dart" on the chosen device or on the web-server device
// (port 3847, freed first), moves the session with the adapter's events and
// opens the browser once the app is served. Not here yet: resolving the
// Dart packages first, the generated preview entry file, the stop location's
// stack and the file it opens, and the summary of a failed build's log.

#include "controller/debug_controller/controller_debug.h"

#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/preview/preview_performance_log_parser.h"
#include "services/preview/preview_state_error.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// Takes a Flutter run from the chosen device to a wired adapter and leaves the rest to the
// adapter's signals, whose handlers replace m_session. They act only while their client is the one
// in m_dapClient, which is how late events of an ended run are dropped. A launch that is refused
// or ends early goes to failFlutterLaunch, while errors thrown during the preparation are
// published by the start itself. Both ways pass through teardownDapClient, which detaches the
// client before it waits.
QCoro::Task<void> ControllerDebug::startFlutterDapDebug(quint64 generation, QString folder)
{
    const QPointer<ControllerDebug> self(this);
    const std::optional<QString> chosen = selectedDeviceForRoot(folder);
    const bool webServer = !chosen;
    const QString device = chosen.value_or(webServerDeviceId);
    auto labelling = flutterTargetDisplayLabel(device, webServer);
    const QString label = co_await labelling;
    // After the wait the controller may be gone or the run outdated, so nothing of it may be
    // touched before this check. The same check follows the later waits of the preparation.
    if (!self || !isCurrent(generation))
        co_return;
    m_performance->setTargetDisplayLabel(label);
    m_flutterWebBrowserOpened = false;
    DebugSessionModel starting;
    starting.state = DebugSessionState::starting;
    starting.deviceId = device;
    starting.logLines = {u"Starting Flutter debug session…"_s, u"Project: "_s + folder, u"Target: "_s + label};
    publish(starting);
    notifyNow();

    // Kept for use after the try block, because co_await is not allowed inside a catch handler and
    // the teardown has to wait.
    std::exception_ptr failure;
    try {
        const QString program = folder + u"/lib/main.dart"_s;
        auto resolving = m_n.flutter->resolveFlutterPath();
        const QString flutter = co_await resolving;
        if (!self || !isCurrent(generation))
            co_return;
        auto environment = m_n.flutter->processEnvironment();
        const QMap<QString, QString> env = co_await environment;
        if (!self || !isCurrent(generation))
            co_return;
        QStringList toolArgs{u"-d"_s, device};
        std::optional<QString> previewUrl;
        // Only the web-server run needs the port and has a preview URL. The port is released
        // before the adapter starts, since the tool is told to use this one and no other.
        if (webServer) {
            auto releasing = m_n.flutter->releasePort(flutterWebPort);
            co_await releasing;
            if (!self || !isCurrent(generation))
                co_return;
            toolArgs << u"--web-port=%1"_s.arg(flutterWebPort) << u"--web-hostname=127.0.0.1"_s
                     << u"--web-launch-url="_s + flutterWebPreviewUrl << u"--disable-service-auth-codes"_s;
            previewUrl = flutterWebPreviewUrl;
        }
        auto starting = m_n.flutter->startAdapter(env, flutter, folder);
        std::shared_ptr<DartDebugAdapterClient> client = co_await starting;
        // This adapter is known only to this coroutine, not to m_dapClient, so an outdated start
        // has to end it itself or it would be left running.
        if (!self || !isCurrent(generation)) {
            if (client) {
                auto terminating = client->terminate();
                co_await terminating;
                auto stopping = client->stop();
                co_await stopping;
            }
            co_return;
        }
        if (!client)
            throw PreviewStateError(u"The Dart debug adapter failed to start."_s);
        // The handlers compare against m_dapClient, so it is set before they are connected, and
        // both happen before the launch is sent. The flag is cleared for the new adapter, which
        // needs its own configurationDone.
        m_dapClient = client;
        m_dapProjectRoot = folder;
        m_configurationDoneSent = false;
        wireDapClient(client);
        m_performance->attachBuildProcess(client->pid());

        // Started without being awaited, so the session is published while the build runs. The
        // values are passed as parameters because those live in the coroutine's frame, while
        // captures would end with the temporary lambda. After the wait the failure counts only for
        // the client and generation that sent it.
        GuardedScope::start([](QPointer<ControllerDebug> owner, std::shared_ptr<DartDebugAdapterClient> launched,
                               quint64 number, QString root, QString deviceId, QString entry,
                               QStringList arguments) -> QCoro::Task<void> {
            auto launching = launched->launch(root, deviceId, entry, arguments);
            const bool ok = co_await launching;
            if (ok || !owner || owner->m_dapClient != launched || owner->m_isStopping || !owner->isCurrent(number))
                co_return;
            auto failing = owner->failFlutterLaunch(launched, u"Flutter launch request failed."_s);
            co_await failing;
        }(self, client, generation, folder, device, program, toolArgs));

        // The state is running before the app is up; until the VM service address arrives, a
        // termination still counts as a failed launch.
        publish(m_session.copyWith({.state = DebugSessionState::running, .previewUrl = previewUrl, .clearError = true}));
        appendLog(webServer ? u"Debug launching on web-server ("_s + *previewUrl + u")"_s
                            : u"Debug launching on "_s + label);
        syncPerformance();
        notifyNow();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = failureText(failure);
    qCWarning(lcPreview).noquote() << u"ControllerDebug._startFlutterDapDebug: "_s + message;
    auto tearing = teardownDapClient();
    co_await tearing;
    if (!self || !isCurrent(generation))
        co_return;
    publishStartFailure(message);
    syncPerformance();
    notifyNow();
}

// Connections use the controller as context and end with it. The lambdas hold the client raw or
// weak, because a shared pointer inside the client's own connections would keep it alive for good.
void ControllerDebug::wireDapClient(const std::shared_ptr<DartDebugAdapterClient>& client)
{
    DartDebugAdapterClient* raw = client.get();
    const auto current = [this, raw] { return m_dapClient.get() == raw; };
    // No breakpoints are sent, so the configuration phase is ended as soon as the adapter reports
    // initialized. The flag limits this to once per adapter.
    connect(raw, &DartDebugAdapterClient::initialized, this, [this, current, raw] {
        if (!current() || m_configurationDoneSent)
            return;
        m_configurationDoneSent = true;
        GuardedScope::start(raw->configurationDone());
    });
    connect(raw, &DartDebugAdapterClient::output, this, [this, current](const QString&, const QString& text) {
        if (!current())
            return;
        // An event may hold several lines or just a line break. Cutting white space at the end
        // also removes the carriage return of Windows line ends, and parts left empty are not
        // logged.
        for (const QString& part : text.split(u'\n')) {
            QString line = part;
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            if (line.isEmpty())
                continue;
            appendLog(line);
            maybeOpenFlutterWebPreviewBrowser(line);
        }
    });
    connect(raw, &DartDebugAdapterClient::vmServiceUri, this, [this, current](const QString& uri) {
        if (!current())
            return;
        publish(m_session.copyWith({.vmServiceUrl = uri}));
        appendLog(u"VM service: "_s + uri);
        notifyNow();
    });
    connect(raw, &DartDebugAdapterClient::stopped, this, [this, current, raw](const DapStoppedInfo& info) {
        if (!current())
            return;
        // The stop at program entry is passed over: the thread continues and the session stays as
        // it was.
        if (info.isEntryStop()) {
            GuardedScope::start(raw->continueThread(info.threadId));
            return;
        }
        m_pausedThreadId = info.threadId;
        publish(m_session.copyWith({.state = DebugSessionState::paused}));
        appendLog(u"Paused ("_s + info.reason + u")"_s);
        notifyNow();
    });
    connect(raw, &DartDebugAdapterClient::continued, this, [this, current](int) {
        if (!current())
            return;
        m_pausedThreadId.reset();
        publish(m_session.copyWith({.state = DebugSessionState::running, .clearPaused = true}));
        notifyNow();
    });
    // Held weakly here instead of raw, because failFlutterLaunch needs shared ownership of the
    // client across its waits.
    connect(raw, &DartDebugAdapterClient::terminated, this, [this, current, client = std::weak_ptr(client)] {
        if (!current() || m_isStopping)
            return;
        // Running without a VM service address means the build ended before the app came up, for
        // example on a compile error, and is shown as a failure. Once the address is known, the
        // same event is a normal end and stops the run.
        const bool early = m_session.state == DebugSessionState::starting
                           || (m_session.state == DebugSessionState::running && !m_session.vmServiceUrl);
        if (early) {
            if (const auto held = client.lock())
                GuardedScope::start(failFlutterLaunch(held, u"Flutter build stopped before the app launched."_s));
            return;
        }
        appendLog(u"Debuggee terminated."_s);
        GuardedScope::start(stopDebug());
    });
}

// Looks at each logged line until one shows that the app is served. The conditions before that
// leave out runs on other devices, runs being stopped and sessions without a preview URL.
void ControllerDebug::maybeOpenFlutterWebPreviewBrowser(const QString& line)
{
    if (m_flutterWebBrowserOpened || m_isStopping || !m_session.isActive()
        || m_session.deviceId != webServerDeviceId || !m_session.previewUrl || m_session.previewUrl->trimmed().isEmpty())
        return;
    // The markers are written in lower case, so the line is lowered for them; the parser receives
    // it unchanged.
    const QString lower = line.toLower();
    const bool served = lower.contains(u"waiting for connection from dart debug extension"_s)
                        || lower.contains(u"debug service listening on"_s)
                        || lower.contains(u"the app is being served at"_s)
                        || lower.contains(u"is being served at http"_s) || lower.contains(u"127.0.0.1:3847"_s)
                        || PreviewPerformanceLogParser::indicatesReady(line);
    if (!served)
        return;
    // Set first, so that a second matching line in the same output does not open the browser
    // again.
    m_flutterWebBrowserOpened = true;
    appendLog(u"Opening preview in browser…"_s);
    GuardedScope::start([](QPointer<ControllerDebug> self, QString address) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto opening = self->openExternalBrowser(address);
        co_await opening;
    }(QPointer<ControllerDebug>(this), *m_session.previewUrl));
}

// Whichever report of a failure comes first detaches the client in the teardown; a later one for
// the same client fails the comparison and changes nothing. The fallback text serves as log line,
// session error and end message of the performance session.
QCoro::Task<void> ControllerDebug::failFlutterLaunch(std::shared_ptr<DartDebugAdapterClient> client, QString fallback)
{
    if (m_dapClient != client || m_isStopping)
        co_return;
    const QPointer<ControllerDebug> self(this);
    appendLog(fallback);
    auto tearing = teardownDapClient();
    co_await tearing;
    if (!self)
        co_return;
    // Published after the teardown, as a copy that keeps the log but clears the addresses of the
    // ended run.
    publish(m_session.copyWith({.state = DebugSessionState::failed,
                                .errorMessage = fallback,
                                .clearVmService = true,
                                .clearPreviewUrl = true,
                                .clearPaused = true}));
    m_performance->endSession(fallback);
    syncPerformance();
    notifyNow();
}

// Detaching the client comes before the first wait, so its last signals are ignored and a repeated
// call returns early. From then on only the local pointers and a constant are used, which lets the
// cleanup finish without the controller.
QCoro::Task<void> ControllerDebug::teardownDapClient()
{
    m_flutterWebBrowserOpened = false;
    const std::shared_ptr<DartDebugAdapterClient> client = std::exchange(m_dapClient, nullptr);
    const std::shared_ptr<DebugFlutterTool> tool = m_n.flutter;
    m_dapProjectRoot.reset();
    m_pausedThreadId.reset();
    if (!client)
        co_return;
    // Terminate, stop and port release fail independently of each other: an exception in one is
    // swallowed and the next still runs.
    try {
        auto terminating = client->terminate();
        co_await terminating;
    } catch (...) {
    }
    try {
        auto stopping = client->stop();
        co_await stopping;
    } catch (...) {
    }
    try {
        auto releasing = tool->releasePort(flutterWebPort);
        co_await releasing;
    } catch (...) {
        // another program's port stays; the next launch reports it
    }
}
