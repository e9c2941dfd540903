// The Flutter half of ControllerDebug: the launch through the Flutter tool's
// debug adapter (the packages resolved first, and on the web-server device a
// generated preview entry file served on 127.0.0.1:3847), the adapter's
// events moving the session, the stop location with its stack and the file
// it opens, and a failed launch summarised from the build log.

#include "controller/debug_controller/controller_debug.h"

#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/preview/flutter_launch_error_helper.h"
#include "services/preview/preview_performance_log_parser.h"
#include "services/preview/preview_state_error.h"
#include "services/project/scaffold/dart_package_name_helper.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <map>

using namespace Qt::StringLiterals;

// Carries a Flutter run from the prepared packages to the teardown by replacing m_session step by
// step. The start collects the entry file, tool path, environment and adapter, wires the adapter's
// signals and only then sends the launch; from there on the adapter's events move the session.
// m_dapClient also serves as the identity of the current run: signal handlers and resumed
// coroutines compare their client with it and drop out once it was cleared or replaced. The start
// checks its generation as well, and a failed run goes through teardownDapClient before the
// failure is published.
QCoro::Task<void> ControllerDebug::startFlutterDapDebug(quint64 generation, QString folder)
{
    const QPointer<ControllerDebug> self(this);
    const std::optional<QString> chosen = selectedDeviceForRoot(folder);
    // With no device chosen for this folder the run uses the web-server device, and this flag then
    // also selects the generated entry file, the fixed port and a preview URL. For a chosen device
    // previewUrl stays empty, which keeps maybeOpenFlutterWebPreviewBrowser from opening anything.
    const bool webServer = !chosen;
    const QString device = chosen.value_or(webServerDeviceId);
    auto labelling = flutterTargetDisplayLabel(device, webServer);
    const QString label = co_await labelling;
    // The controller may have been destroyed during the wait, or a stop or a newer start may have
    // come. Without this check the lines below would touch a dead object or overwrite the newer
    // run's session.
    if (!self || !isCurrent(generation))
        co_return;
    m_performance->setTargetDisplayLabel(label);
    m_flutterWebBrowserOpened = false;
    // A new model instead of a copy of m_session, so the log, error and addresses of the previous
    // run do not carry over.
    DebugSessionModel starting;
    starting.state = DebugSessionState::starting;
    starting.deviceId = device;
    starting.logLines = {u"Starting Flutter debug session…"_s, u"Project: "_s + folder, u"Target: "_s + label};
    publish(starting);
    notifyNow();

    // C++ does not allow co_await inside a catch handler. The handler therefore only keeps the
    // exception, and the teardown, which has to wait, follows after the try block.
    std::exception_ptr failure;
    try {
        auto preparing = ensureDartPackagesForFirstBuild(folder);
        co_await preparing;
        if (!self || !isCurrent(generation))
            co_return;
        QString program = folder + u"/lib/main.dart"_s;
        if (webServer) {
            // The entry comes back relative to the project folder and is joined to it below. An
            // empty result is turned into an exception so that it takes the same teardown and
            // failure path as the other errors.
            const std::optional<QString> entry =
                m_n.projects->preparePreviewProject(folder, m_n.projects->openProjectName());
            if (!entry)
                throw PreviewStateError(u"Could not prepare the preview entrypoint (lib/main.dart missing?)."_s);
            program = folder + u'/' + *entry;
        }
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
        // The tool is told to serve on exactly this port, so whatever still holds it has to go
        // before the adapter starts the tool.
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
        // An outdated start still owns the adapter it has just received. It is not in m_dapClient
        // yet, so a teardown could not reach it and it has to be ended here. Only the local
        // pointer is used, because the controller may be gone.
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
        // The client is stored before its signals are wired, since the handlers ignore a client
        // that is not m_dapClient, and wired before the launch is sent, so that early events are
        // not missed.
        m_dapClient = client;
        m_dapProjectRoot = folder;
        m_configurationDoneSent = false;
        wireDapClient(client);
        m_performance->attachBuildProcess(client->pid());

        // The launch request runs beside this coroutine, so the session can move on while the
        // build is still going. The lambda takes parameters instead of captures: parameters are
        // copied into the coroutine's frame, while captures would vanish with the temporary lambda
        // at the first wait. A refused launch is reported only if this client is still the current
        // one and no stop is under way.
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

        // Running means here only that the launch was sent. That the app has started is known from
        // the VM service address, and the terminated handler relies on this difference.
        publish(m_session.copyWith({.state = DebugSessionState::running, .previewUrl = previewUrl, .clearError = true}));
        appendLog(webServer ? u"Debug launching on web-server ("_s + *previewUrl + u")"_s
                            : u"Debug launching on "_s + label);
        syncPerformance();
        notifyNow();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString message = failureText(failure);
    qCWarning(lcPreview).noquote() << u"ControllerDebug._startFlutterDapDebug: "_s + message;
    auto tearing = teardownDapClient();
    co_await tearing;
    // A new start may have taken over while the adapter was ending; its session must not be marked
    // as failed by this older run.
    if (!self || !isCurrent(generation))
        co_return;
    publishStartFailure(message);
    syncPerformance();
    notifyNow();
}

// Works as a best effort: a rename or package run that fails is written to the log and the launch
// goes on. The name is repaired first, because resolving the packages reads the same pubspec.yaml.
// Only the lifetime of the controller is checked here; the caller checks the generation when this
// returns.
QCoro::Task<void> ControllerDebug::ensureDartPackagesForFirstBuild(QString folder)
{
    const QPointer<ControllerDebug> self(this);
    try {
        QFile pubspec(QDir(folder).filePath(u"pubspec.yaml"_s));
        // A pubspec.yaml that is missing or cannot be opened skips the rename and goes straight on
        // to the package check.
        if (pubspec.exists() && pubspec.open(QIODevice::ReadOnly)
            && DartPackageNameHelper::pubspecNameNeedsRename(QString::fromUtf8(pubspec.readAll()))) {
            appendLog(u"Renaming the Dart package so it does not collide with package:test…"_s);
            auto repairing = m_n.projects->repairPubspecName(folder, m_n.projects->openProjectName());
            co_await repairing;
            if (!self)
                co_return;
        }
        if (!m_n.flutter->needsPubGet(folder))
            co_return;
        appendLog(u"Resolving Dart packages…"_s);
        auto resolving = m_n.flutter->pubGet(folder);
        const auto [exitCode, standardError] = co_await resolving;
        if (!self)
            co_return;
        if (exitCode != 0 && !standardError.trimmed().isEmpty())
            appendLog(standardError.trimmed());
    } catch (...) {
        if (!self)
            co_return;
        const QString error = failureText(std::current_exception());
        qCWarning(lcPreview).noquote() << u"ControllerDebug._ensureDartPackagesForFirstBuild: "_s + error;
        appendLog(u"Package resolve skipped: "_s + error);
    }
}

// The controller is the context of the connections, so Qt drops them when it is destroyed. A
// client can outlive its place in m_dapClient while a coroutine still holds it, hence the
// comparison by address against late signals. The lambdas hold the client raw or weak: a shared
// pointer kept in the client's own connections would never let it be freed.
void ControllerDebug::wireDapClient(const std::shared_ptr<DartDebugAdapterClient>& client)
{
    DartDebugAdapterClient* raw = client.get();
    const auto current = [this, raw] { return m_dapClient.get() == raw; };
    // Breakpoints go out before configurationDone, which in the debug adapter protocol ends the
    // configuration phase. Sending them may wait, so the client is compared again afterwards. The
    // flag is set before the request, so a repeated initialized event does not send it twice.
    connect(raw, &DartDebugAdapterClient::initialized, this, [this, client = std::weak_ptr(client)] {
        GuardedScope::start([](QPointer<ControllerDebug> self,
                               std::weak_ptr<DartDebugAdapterClient> weak) -> QCoro::Task<void> {
            auto sending = self->sendAllBreakpoints();
            co_await sending;
            const std::shared_ptr<DartDebugAdapterClient> held = weak.lock();
            if (!self || !held || self->m_dapClient != held || self->m_configurationDoneSent)
                co_return;
            self->m_configurationDoneSent = true;
            GuardedScope::start(held->configurationDone());
        }(QPointer<ControllerDebug>(this), client));
    });
    connect(raw, &DartDebugAdapterClient::output, this, [this, current](const QString&, const QString& text) {
        if (!current())
            return;
        // One event can carry several lines: "a\r\n\nb" is logged as "a" and "b", since trailing
        // white space is cut and empty parts are skipped. Indentation at the front is kept.
        // Nothing is buffered between events, so a line that arrives in two events gives two log
        // lines.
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
    connect(raw, &DartDebugAdapterClient::stopped, this,
            [this, client = std::weak_ptr(client)](const DapStoppedInfo& info) {
                if (const auto held = client.lock())
                    GuardedScope::start(handleDapStopped(held, info));
            });
    connect(raw, &DartDebugAdapterClient::breakpointVerified, this,
            [this, current](const QString& path, const QMap<int, bool>& verifiedByLine) {
                if (current())
                    applyBreakpointVerification(path, verifiedByLine);
            });
    connect(raw, &DartDebugAdapterClient::continued, this, [this, current](int) {
        if (!current())
            return;
        // Frame ids are valid only while the program is paused, so the stack and the ids are
        // dropped as soon as it continues.
        m_stackFrames.clear();
        m_pausedThreadId.reset();
        m_pausedFrameId.reset();
        publish(m_session.copyWith({.state = DebugSessionState::running, .clearPaused = true}));
        notifyNow();
    });
    connect(raw, &DartDebugAdapterClient::terminated, this, [this, current, client = std::weak_ptr(client)] {
        if (!current() || m_isStopping)
            return;
        // An end before the VM service address is known counts as a failed launch, even though the
        // state may already be running. With the address set, or while paused, the same event is a
        // normal end and leads to stopDebug.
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

QCoro::Task<void> ControllerDebug::handleDapStopped(std::shared_ptr<DartDebugAdapterClient> client,
                                                    DapStoppedInfo info)
{
    if (m_dapClient != client)
        co_return;
    // The stop at program entry is continued at once and never published as a pause.
    if (info.isEntryStop()) {
        GuardedScope::start(client->continueThread(info.threadId));
        co_return;
    }
    const QPointer<ControllerDebug> self(this);
    m_pausedThreadId = info.threadId;
    auto tracing = client->stackTrace(info.threadId);
    QList<DapStackFrame> frames = co_await tracing;
    if (!self || m_dapClient != client)
        co_return;
    m_stackFrames = std::move(frames);
    // The pointer refers into m_stackFrames, so the list must not change, and no wait may be
    // added, as long as it is used below.
    const DapStackFrame* top = m_stackFrames.isEmpty() ? nullptr : &m_stackFrames.first();
    m_pausedFrameId = top ? std::optional<int>(top->id) : std::nullopt;

    std::optional<QString> relative;
    if (top && top->path && m_dapProjectRoot) {
        // Both sides get forward slashes so that Windows paths compare equal. The slash after the
        // root keeps sibling folders out: with the root /work/app, /work/app/lib/main.dart gives
        // lib/main.dart, while /work/app2/lib/main.dart gives no relative path.
        QString root = *m_dapProjectRoot;
        root.replace(u'\\', u'/');
        QString path = *top->path;
        path.replace(u'\\', u'/');
        if (path.startsWith(root + u'/'))
            relative = path.mid(root.size() + 1);
    }
    DebugSessionModel::Changes paused{.state = DebugSessionState::paused};
    paused.pausedFilePath = relative;
    if (top)
        paused.pausedLine = top->line;
    publish(m_session.copyWith(paused));
    // Gives for instance "Paused (breakpoint) at lib/main.dart:12". A top frame outside the
    // project shows its name instead of a path and opens no file; with an empty stack the line
    // ends after the reason.
    QString line = u"Paused ("_s + info.reason + u")"_s;
    if (top)
        line += u" at "_s + relative.value_or(top->name) + u':' + QString::number(top->line);
    appendLog(line);
    notifyNow();
    if (relative && top)
        m_n.projects->openFileAtLine(*relative, top->line, top->column);
    // The pause is already published at this point; the watches follow on their own and notify
    // again when all values are in.
    GuardedScope::start(evaluateWatches());
}

QCoro::Task<void> ControllerDebug::evaluateWatches()
{
    const std::shared_ptr<DartDebugAdapterClient> client = m_dapClient;
    if (!client)
        co_return;
    const QPointer<ControllerDebug> self(this);
    // A copy, because the member list could change during a wait and upset the loop.
    const QStringList expressions = m_watchExpressions;
    for (const QString& expression : expressions) {
        auto evaluating = client->evaluate(expression, m_pausedFrameId);
        std::optional<DapVariable> value = co_await evaluating;
        if (!self || m_dapClient != client)
            co_return;
        m_watchValues.insert(expression, std::move(value));
    }
    notifyNow();
}

QCoro::Task<void> ControllerDebug::sendAllBreakpoints()
{
    const std::shared_ptr<DartDebugAdapterClient> client = m_dapClient;
    if (!client || !m_dapProjectRoot)
        co_return;
    const QPointer<ControllerDebug> self(this);
    const QString root = *m_dapProjectRoot;
    std::map<QString, QList<int>> linesByFile;
    for (const DebugBreakpointModel& breakpoint : m_breakpoints)
        linesByFile[breakpoint.path].append(breakpoint.line);
    for (const auto& [file, lines] : linesByFile) {
        const QString path = root + u'/' + file;
        auto setting = client->setBreakpoints(path, lines);
        const QMap<int, bool> verified = co_await setting;
        if (!self || m_dapClient != client)
            co_return;
        applyBreakpointVerification(path, verified);
    }
}

// Serves both the reply to setBreakpoints and the adapter's own later events. A line missing from
// the map keeps its earlier mark; without the contains check, value() would turn it into false.
void ControllerDebug::applyBreakpointVerification(const QString& path, const QMap<int, bool>& verifiedByLine)
{
    if (!m_dapProjectRoot || !path.startsWith(*m_dapProjectRoot + u'/'))
        return;
    const QString relative = path.mid(m_dapProjectRoot->size() + 1);
    for (DebugBreakpointModel& breakpoint : m_breakpoints)
        if (breakpoint.path == relative && verifiedByLine.contains(breakpoint.line))
            breakpoint.verified = verifiedByLine.value(breakpoint.line);
}

// Called for each log line of the adapter, and acts on the first one that shows the app being
// served, as the page could not load before that. The flag is reset by a start and by a teardown,
// which gives one opening per run.
void ControllerDebug::maybeOpenFlutterWebPreviewBrowser(const QString& line)
{
    if (m_flutterWebBrowserOpened || m_isStopping || !m_session.isActive()
        || m_session.deviceId != webServerDeviceId || !m_session.previewUrl || m_session.previewUrl->trimmed().isEmpty())
        return;
    const QString lower = line.toLower();
    const bool served = lower.contains(u"waiting for connection from dart debug extension"_s)
                        || lower.contains(u"debug service listening on"_s)
                        || lower.contains(u"the app is being served at"_s)
                        || lower.contains(u"is being served at http"_s) || lower.contains(u"127.0.0.1:3847"_s)
                        || PreviewPerformanceLogParser::indicatesReady(line);
    if (!served)
        return;
    // Set before the opening begins, because further matching lines may follow in the same output
    // event.
    m_flutterWebBrowserOpened = true;
    appendLog(u"Opening preview in browser…"_s);
    openExternalBrowserSoon(*m_session.previewUrl);
}

// A refused launch and an early terminated event can both report the same failure. The first one
// clears m_dapClient through the teardown before anything waits, so the second no longer matches
// and returns.
QCoro::Task<void> ControllerDebug::failFlutterLaunch(std::shared_ptr<DartDebugAdapterClient> client, QString fallback)
{
    if (m_dapClient != client || m_isStopping)
        co_return;
    const QPointer<ControllerDebug> self(this);
    // The summary is taken from the build output before this method adds its own line; the
    // fallback is used only when the log yields no summary.
    const QString message = FlutterLaunchErrorHelper::summarizeFromLogLines(m_session.logLines).value_or(fallback);
    appendLog(message);
    auto tearing = teardownDapClient();
    co_await tearing;
    if (!self)
        co_return;
    // The copy keeps the log, so the build output stays readable, but drops the addresses, which
    // belong to the adapter that has just been ended.
    publish(m_session.copyWith({.state = DebugSessionState::failed,
                                .errorMessage = message,
                                .clearVmService = true,
                                .clearPreviewUrl = true,
                                .clearPaused = true}));
    m_performance->endSession(message);
    syncPerformance();
    notifyNow();
}

// The shared state is emptied before the first wait: signals sent while the adapter is ending are
// then ignored, and a second call finds no client and returns. The local pointers keep client and
// tool alive, and no member is read after the first wait, so the rest can finish even when the
// controller is destroyed meanwhile.
QCoro::Task<void> ControllerDebug::teardownDapClient()
{
    m_flutterWebBrowserOpened = false;
    const std::shared_ptr<DartDebugAdapterClient> client = std::exchange(m_dapClient, nullptr);
    const std::shared_ptr<DebugFlutterTool> tool = m_n.flutter;
    m_dapProjectRoot.reset();
    m_stackFrames.clear();
    m_pausedThreadId.reset();
    m_pausedFrameId.reset();
    m_watchValues.clear();
    if (!client)
        co_return;
    // Each step has its own try block, so that a failing terminate does not keep the adapter from
    // being stopped or the port from being released.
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
