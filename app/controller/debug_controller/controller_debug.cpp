#include "controller/debug_controller/controller_debug.h"

#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/process/orvane_process.h"
#include "infra/process/process_tree_kill_helper.h"
#include "services/preview/browser_start_failure.h"
#include "services/preview/preview_state_error.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

const QString ControllerDebug::webServerDeviceId = u"web-server"_s;
const QString ControllerDebug::browserDebugUrl = u"http://127.0.0.1:9223"_s;
const QString ControllerDebug::flutterWebPreviewUrl = u"http://127.0.0.1:3847/"_s;

ControllerDebug::ControllerDebug(DebugControllerDependencies dependencies, ControllerPreviewPerformance* performance)
    : m_n(std::move(dependencies))
    , m_performance(performance)
{
}

ControllerDebug::~ControllerDebug()
{
    if (m_notifyTimer)
        m_notifyTimer->stop();
    m_n.web->stopWatchingTabs();
    // What is still running is ended without waiting: the owner is gone.
    if (m_dapClient)
        GuardedScope::start(m_dapClient->stop());
    if (m_webSession)
        GuardedScope::start(m_webSession->stop());
    if (m_externalBrowserProcess)
        GuardedScope::start(m_n.web->terminate(m_externalBrowserProcess));
}

QString ControllerDebug::canonicalProjectRoot(const QString& folder) const
{
    QString slashed = folder;
    slashed.replace(u'\\', u'/');
    return m_n.projects->resolveSupportedProjectRoot(slashed).value_or(slashed);
}

void ControllerDebug::publish(DebugSessionModel session)
{
    m_session = std::move(session);
}

void ControllerDebug::notifyNow()
{
    Q_EMIT changed();
}

void ControllerDebug::deferNotify()
{
    if (m_notifyTimer && m_notifyTimer->isActive())
        return;
    if (!m_notifyTimer)
        m_notifyTimer = AppClock::instance().createTimer();
    const QPointer<ControllerDebug> self(this);
    m_notifyTimer->start(notifyCoalescing, false, [self] {
        if (self)
            self->notifyNow();
    });
}

void ControllerDebug::syncPerformance()
{
    m_performance->syncDebugSession(m_session);
}

void ControllerDebug::appendLog(const QString& line)
{
    QStringList lines = m_session.logLines;
    lines.append(line);
    if (lines.size() > DebugSessionModel::maxLogLines)
        lines.remove(0, lines.size() - DebugSessionModel::maxLogLines);
    publish(m_session.copyWith({.logLines = lines}));
    m_performance->appendLog(line);
    deferNotify();
}

QString ControllerDebug::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PreviewStateError& error) {
        return u"Bad state: "_s + ErrorText::of(error);
    } catch (...) {
        return ErrorText::of(std::current_exception());
    }
}

void ControllerDebug::publishStartFailure(const QString& message)
{
    publish(m_session.copyWith({.state = DebugSessionState::failed,
                                .errorMessage = message,
                                .clearVmService = true,
                                .clearPreviewUrl = true}));
    appendLog(u"Debug failed: "_s + message);
    m_performance->endSession(message);
}

QCoro::Task<void> ControllerDebug::stopWebSessionQuietly()
{
    const std::shared_ptr<DebugWebSession> web = std::exchange(m_webSession, nullptr);
    if (!web)
        co_return;
    try {
        auto stopping = web->stop();
        co_await stopping;
    } catch (...) {
        // a session that will not stop does not hold what comes after
    }
}

void ControllerDebug::sessionCreated(std::shared_ptr<DebugWebSession> session)
{
    m_webSession = std::move(session);
}

void ControllerDebug::handleBrowserClosed()
{
    if (!m_session.isActive() || m_isStopping)
        return;
    appendLog(u"Preview tab closed — stopping preview."_s);
    GuardedScope::start(stopDebug());
}

std::optional<QString> ControllerDebug::selectedDeviceForRoot(const QString& projectFolder)
{
    const QString root = canonicalProjectRoot(projectFolder);
    for (const auto& [key, device] : m_selectedDeviceByRoot)
        if (key == root)
            return device;
    for (auto it = m_selectedDeviceByRoot.begin(); it != m_selectedDeviceByRoot.end(); ++it) {
        if (canonicalProjectRoot(it->first) != root)
            continue;
        // Kept from now on under its canonical folder.
        const QString device = it->second;
        m_selectedDeviceByRoot.erase(it);
        m_selectedDeviceByRoot.emplace_back(root, device);
        return device;
    }
    return std::nullopt;
}

void ControllerDebug::selectDevice(const std::optional<QString>& deviceId, const QString& projectFolder)
{
    const QString root = canonicalProjectRoot(projectFolder);
    const auto before = m_selectedDeviceByRoot.size();
    std::erase_if(m_selectedDeviceByRoot,
                  [&](const std::pair<QString, QString>& entry) { return canonicalProjectRoot(entry.first) == root; });
    const bool removed = m_selectedDeviceByRoot.size() != before;
    if (deviceId && *deviceId != webServerDeviceId) {
        m_selectedDeviceByRoot.emplace_back(root, *deviceId);
        notifyNow();
    } else if (removed) {
        notifyNow();
    }
}

QCoro::Task<QString> ControllerDebug::flutterTargetDisplayLabel(QString deviceId, bool webServer)
{
    if (webServer)
        co_return PreviewTargetPlatformHelper::flutterBrowserMenuLabel(m_targetPlatform);
    try {
        auto listing = m_n.projects->connectedDevices();
        const QList<FlutterDevice> devices = co_await listing;
        for (const FlutterDevice& device : devices)
            if (device.id == deviceId)
                co_return device.name;
    } catch (const std::exception& error) {
        qCWarning(lcPreview).noquote() << u"ControllerDebug._flutterTargetDisplayLabel: "_s
                                              + ErrorText::of(error);
    }
    co_return deviceId;
}

QCoro::Task<void> ControllerDebug::startDebug(QString projectFolder, std::optional<QString> projectTypeId,
                                              PreviewTargetPlatform platform)
{
    if (m_isStarting || m_session.isActive())
        co_return;
    m_isStarting = true;
    const quint64 generation = m_startGeneration.next();
    const QPointer<ControllerDebug> self(this);
    struct ClearStarting {
        QPointer<ControllerDebug> owner;
        ~ClearStarting()
        {
            if (owner)
                owner->m_isStarting = false;
        }
    } clearStarting{self};

    const QString folder = canonicalProjectRoot(projectFolder);
    const bool flutter = m_n.projects->isFlutterType(projectTypeId);
    m_targetPlatform = flutter ? PreviewTargetPlatformHelper::normalizePlatform(platform)
                               : PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(platform);
    const std::optional<QString> chosen = flutter ? selectedDeviceForRoot(folder) : std::nullopt;
    const QString device = flutter ? chosen.value_or(webServerDeviceId) : u"chrome"_s;
    DebugSessionModel starting;
    starting.state = DebugSessionState::starting;
    starting.deviceId = device;
    starting.logLines = {u"Starting preview…"_s, u"Project: "_s + folder};
    publish(starting);
    notifyNow();

    std::optional<QString> label;
    if (flutter) {
        auto labelling = flutterTargetDisplayLabel(device, !chosen);
        label = co_await labelling;
        if (!self || !isCurrent(generation))
            co_return;
    }
    m_performance->beginSession(m_targetPlatform, folder, label);
    if (!isCurrent(generation))
        co_return;

    if (flutter) {
        auto launching = startFlutterDapDebug(generation, folder);
        co_await launching;
        co_return;
    }

    publish(m_session.copyWith({.logLines = QStringList{u"Starting debug session in browser…"_s, u"Project: "_s + folder}}));
    notifyNow();
    std::exception_ptr failure;
    try {
        auto starting = m_n.web->start(folder, m_targetPlatform, *this);
        std::shared_ptr<DebugWebSession> web = co_await starting;
        if (!self)
            co_return;
        if (!isCurrent(generation)) {
            if (web) {
                auto stopping = web->stop();
                co_await stopping;
            }
            if (self && m_webSession == web)
                m_webSession.reset();
            co_return;
        }
        m_webSession = web;
        if (const std::optional<qint64> pid = web->buildProcessPid())
            m_performance->attachBuildProcess(*pid);
        const std::optional<QString> address = web->previewUrl();
        publish(m_session.copyWith({.state = DebugSessionState::running,
                                    .vmServiceUrl = browserDebugUrl,
                                    .previewUrl = address,
                                    .clearError = true}));
        appendLog(u"Debug ready at "_s + address.value_or(QString()));
        if (m_targetPlatform == PreviewTargetPlatform::safari && address)
            startTabWatcher(*address);
        syncPerformance();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = failureText(failure);
        qCWarning(lcPreview).noquote() << u"ControllerDebug.startDebug: "_s + message;
        if (!self)
            co_return;
        auto stopping = stopWebSessionQuietly();
        co_await stopping;
        if (!self || !isCurrent(generation))
            co_return;
        publishStartFailure(message);
    }
    if (isCurrent(generation)) {
        syncPerformance();
        notifyNow();
    }
}

void ControllerDebug::openExternalBrowserSoon(const QString& address)
{
    GuardedScope::start([](QPointer<ControllerDebug> self, QString at) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto opening = self->openExternalBrowser(at);
        co_await opening;
    }(QPointer<ControllerDebug>(this), address));
}

QCoro::Task<void> ControllerDebug::stopDebug()
{
    if (m_isStopping)
        co_return;
    if (!m_session.isActive() && !m_webSession && !m_dapClient && !m_externalBrowserProcess)
        co_return;
    m_startGeneration.invalidate();
    m_isStopping = true;
    const QPointer<ControllerDebug> self(this);
    struct ClearStopping {
        QPointer<ControllerDebug> owner;
        ~ClearStopping()
        {
            if (owner)
                owner->m_isStopping = false;
        }
    } clearStopping{self};

    m_n.web->stopWatchingTabs();
    const std::optional<QString> address =
        m_session.previewUrl ? m_session.previewUrl : (m_webSession ? m_webSession->previewUrl() : std::nullopt);
    if (address) {
        try {
            auto closing = m_n.web->closePreviewTabs(m_targetPlatform, *address);
            co_await closing;
        } catch (...) {
            // a tab that cannot be closed does not hold the stop
        }
        if (!self)
            co_return;
    }
    auto tearing = teardownDapClient();
    co_await tearing;
    if (!self)
        co_return;
    auto stoppingWeb = stopWebSessionQuietly();
    co_await stoppingWeb;
    if (!self)
        co_return;
    auto browser = stopExternalBrowser();
    co_await browser;
    if (!self)
        co_return;
    const DebugSessionState ended =
        m_session.state == DebugSessionState::failed ? DebugSessionState::failed : DebugSessionState::stopped;
    publish(m_session.copyWith(
        {.state = ended, .clearVmService = true, .clearPreviewUrl = true, .clearPaused = true}));
    appendLog(u"Debug session stopped."_s);
    m_performance->endSession();
    syncPerformance();
    notifyNow();
}

void ControllerDebug::resumeDebug()
{
    if (m_dapClient && m_pausedThreadId)
        GuardedScope::start(m_dapClient->continueThread(*m_pausedThreadId));
}

void ControllerDebug::hotRestartDebug()
{
    if (m_dapClient) {
        appendLog(u"Hot restart…"_s);
        GuardedScope::start(m_dapClient->hotRestart());
        return;
    }
    if (!m_session.isActive() || !m_session.previewUrl)
        return;
    appendLog(u"Requested browser reload."_s);
    openExternalBrowserSoon(*m_session.previewUrl);
    notifyNow();
}

void ControllerDebug::startTabWatcher(const QString& previewUrl)
{
    const QPointer<ControllerDebug> self(this);
    m_n.web->stopWatchingTabs();
    m_n.web->watchTab(m_targetPlatform, previewUrl, [self] {
        if (self)
            self->handleBrowserClosed();
    });
}

QCoro::Task<bool> ControllerDebug::openExternalBrowser(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return false;
    const QPointer<ControllerDebug> self(this);
    const QString label = PreviewTargetPlatformHelper::displayName(m_targetPlatform);
    const std::optional<QString> executable = m_n.web->resolveBrowserExecutable(m_targetPlatform);
    if (!executable) {
        appendLog(label + u" was not found on this machine."_s);
        notifyNow();
        co_return false;
    }
    try {
        auto previous = stopExternalBrowser();
        co_await previous;
        if (!self)
            co_return false;
        auto profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/orvane_preview_chrome_XXXXXX"_s);
        if (!profile->isValid())
            throw std::runtime_error("the browser profile folder could not be created");
        const QString profilePath = profile->path();
        m_externalBrowserProfileDir = std::move(profile);
        appendLog(u"Opening "_s + label + u"…"_s);
        const bool active = m_session.isActive();
        QStringList arguments;
        // Chrome binds its debugging port to the loopback address only.
        if (active)
            arguments << u"--remote-debugging-port=%1"_s.arg(remoteDebuggingPort);
        arguments << u"--user-data-dir="_s + profilePath << u"--no-first-run"_s << u"--no-default-browser-check"_s
                  << address;
        auto starting = m_n.web->startBrowser(*executable, arguments);
        std::shared_ptr<OrvaneProcess> process = co_await starting;
        if (!self) {
            GuardedScope::start(ProcessTreeKillHelper::terminateOrvaneProcess(process));
            co_return false;
        }
        m_externalBrowserProcess = process;
        m_externalBrowserOutput = BrowserOutputTail::follow(*process);
        GuardedScope::start(watchExternalBrowserExit(process));
        if (active)
            startTabWatcher(address);
        if (!m_session.isActive() || m_isStopping) {
            auto stopping = stopExternalBrowser();
            co_await stopping;
            co_return false;
        }
        publish(m_session.copyWith({.vmServiceUrl = browserDebugUrl}));
        appendLog(u"DevTools: "_s + browserDebugUrl);
        appendLog(u"Browser: "_s + address);
        notifyNow();
        co_return true;
    } catch (...) {
        const QString message = failureText(std::current_exception());
        qCWarning(lcPreview).noquote() << u"ControllerDebug.openExternalBrowser: "_s + message;
        if (!self)
            co_return false;
        appendLog(u"Could not open browser: "_s + message);
        notifyNow();
        co_return false;
    }
}

QCoro::Task<void> ControllerDebug::stopExternalBrowser()
{
    m_n.web->stopWatchingTabs();
    m_externalBrowserOutput.reset();
    const std::shared_ptr<OrvaneProcess> process = std::exchange(m_externalBrowserProcess, nullptr);
    std::unique_ptr<QTemporaryDir> profile = std::move(m_externalBrowserProfileDir);
    if (process) {
        try {
            auto ending = m_n.web->terminate(process);
            co_await ending;
        } catch (...) {
            // a browser that will not end does not hold the stop
        }
    }
    profile.reset(); // removes the folder with its contents
}

QCoro::Task<void> ControllerDebug::watchExternalBrowserExit(std::shared_ptr<OrvaneProcess> process)
{
    const QPointer<ControllerDebug> self(this);
    auto exiting = process->exitCode();
    const int exitCode = co_await exiting;
    if (!self || m_externalBrowserProcess != process)
        co_return;
    m_externalBrowserProcess.reset();
    const std::shared_ptr<BrowserOutputTail> output = std::exchange(m_externalBrowserOutput, nullptr);
    if (m_isStopping || !m_session.isActive())
        co_return;
    if (BrowserStartFailure::failed(exitCode)) {
        // Not closed by the user: the run goes on serving the preview.
        m_n.web->stopWatchingTabs();
        appendLog(BrowserStartFailure::text(PreviewTargetPlatformHelper::displayName(m_targetPlatform), exitCode,
                                            output ? output->reason() : QString()));
        if (m_session.previewUrl)
            appendLog(BrowserStartFailure::stillServedText(*m_session.previewUrl));
        notifyNow();
        co_return;
    }
    if (m_session.previewUrl) {
        auto asking = m_n.web->previewStillOpen(*m_session.previewUrl);
        const bool open = co_await asking;
        if (!self || open)
            co_return;
    }
    handleBrowserClosed();
}
