/*
 * Connects the debug controller to project folders, browsers, processes and the Flutter tool, and
 * gives the stop of all previews its hold on the debug run and the performance session. For a web
 * preview the controller is wrapped in a listener; the session reaches both the controller and the
 * caller of start() through that listener. Tab watching runs beside the session and has its own
 * start and stop. The web preview object is the one with lasting state: the current watcher and an
 * install queue shared by all sessions it starts.
 */
#include "controller/app_wiring/debug_controller_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "controller/project_controller/controller_project.h"
#include "infra/async/keyed_serial_queue.h"
#include "infra/crash/guarded_scope.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "model/project/project_type.h"
#include "services/preview/chromium_preview_tab_watcher.h"
#include "services/preview/dart_debug_adapter_client.h"
#include "services/preview/preview_port_helper.h"
#include "services/preview/safari_preview_helper.h"
#include "services/preview/web_debug_session.h"
#include "services/project/preview_project_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "services/runtime/flutter_package_resolve_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/runtime/web_preview_managed_runtimes_of_toolchain.h"

#include <QPointer>

namespace {

class AppDebugProjectRoots final : public DebugProjectRoots {
public:
    std::optional<QString> resolveSupportedProjectRoot(const QString& folder) override
    {
        return ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder);
    }
    bool isFlutterType(const std::optional<QString>& typeId) override
    {
        // A missing type id is looked up as an empty string, so fromId() decides what a project
        // without a type counts as.
        return ProjectType::fromId(typeId.value_or(QString())).isFlutter;
    }
    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        auto listing = FlutterDevicesHelper::connectedDevices();
        co_return co_await listing;
    }
    QString openProjectName() override
    {
        const auto& project = appContainer().read(projectController).selectedProject();
        // With no project open the answer is "app"; the name of an open project is passed on as it
        // is.
        return project ? project->name : QStringLiteral("app");
    }
    QCoro::Task<void> repairPubspecName(QString folder, QString projectName) override
    {
        // The helper wants the name first and the folder second, the reverse of this method. Both
        // are strings, so a swap would compile unnoticed.
        auto repairing = ProjectExportHelper::repairPubspecName(std::move(projectName), std::move(folder));
        co_await repairing;
    }
    std::optional<QString> preparePreviewProject(const QString& folder, const QString& projectName) override
    {
        const std::optional<PreviewProjectResult> prepared = PreviewProjectHelper::preparePreviewProject(folder, projectName);
        if (!prepared)
            return std::nullopt;
        // Of the prepared result only the relative path is passed on; nullopt above means that
        // nothing was prepared.
        return prepared->relativePath;
    }
    void openFileAtLine(const QString& relativePath, int line, int column) override
    {
        appContainer().read(ideSessionController).openFileAtLine(relativePath, line, column);
    }
};

// A running web preview session, as the controller sees it.
class AppDebugWebSession final : public DebugWebSession {
public:
    explicit AppDebugWebSession(std::shared_ptr<WebDebugSession> session) : m_session(std::move(session)) {}
    std::optional<QString> previewUrl() const override { return m_session->previewUrl(); }
    std::optional<qint64> buildProcessPid() const override { return m_session->buildProcessPid(); }
    QCoro::Task<void> stop() override
    {
        // This coroutine takes no share of its own in the session, so the caller has to keep the
        // wrapper until the stop has finished.
        auto stopping = m_session->stop();
        co_await stopping;
    }

private:
    // A shared hold: the session lives at least as long as any wrapper that is kept.
    std::shared_ptr<WebDebugSession> m_session;
};

// A watcher that may be the one reporting when it is dropped goes from the
// event loop, after its report has returned.
template <class Watcher>
void dropWatcher(std::unique_ptr<Watcher>& watcher)
{
    // An empty slot is fine, so watching may be stopped repeatedly or before it was ever started.
    if (!watcher)
        return;
    watcher->stop();
    // release() empties the slot first, so the unique_ptr cannot delete the watcher a second time
    // and the slot can be refilled at once. The object itself lives on until the event loop
    // handles the deferred delete.
    watcher.release()->deleteLater();
}

// The controller as the web session's listener; nothing reaches the
// controller once it is gone.
class HostListener final : public WebDebugSessionListener {
public:
    // The cast finds out whether the host is also a QObject. If it is, its destruction can be
    // noticed through the QPointer; if not, the cast gives null and m_guarded stays false.
    HostListener(WebDebugSessionHost& host, std::shared_ptr<KeyedSerialQueue> installs)
        : runtimes(std::move(installs)), m_host(&host), m_alive(dynamic_cast<QObject*>(&host)),
          m_guarded(m_alive != nullptr)
    {
    }
    void log(const QString& line) override
    {
        if (present())
            m_host->appendLog(line);
    }
    void browserClosed() override
    {
        if (present())
            m_host->handleBrowserClosed();
    }
    void sessionCreated(std::shared_ptr<WebDebugSession> session) override
    {
        // Wrapped before the check, so that start() can return the session even if the host has
        // gone meanwhile. The host and the caller of start() get the same wrapper.
        wrapped = std::make_shared<AppDebugWebSession>(std::move(session));
        if (present())
            m_host->sessionCreated(wrapped);
    }
    // Empty until sessionCreated() has run; start() reads it after the helper has finished.
    std::shared_ptr<DebugWebSession> wrapped;
    // The session's runtimes: the session keeps its listener, so they last as
    // long as it does.
    ToolchainWebPreviewRuntimes runtimes;

private:
    // A tracked host counts as present until it is destroyed: m_guarded is then true and m_alive
    // null, which gives false. A host that is no QObject cannot be tracked and always counts as
    // present, so it must outlive this listener.
    bool present() const { return !m_guarded || m_alive; }
    WebDebugSessionHost* m_host;
    // Must stay declared before m_guarded, which is computed from it, because members are
    // initialised in the order of their declaration.
    QPointer<QObject> m_alive;
    bool m_guarded;
};

class AppDebugWebPreview final : public DebugWebPreview {
public:
    // The watchers leave through the deferred delete here too, so one that is just reporting is
    // not destroyed under its own call. The class is final, so the virtual call can only mean the
    // method below.
    ~AppDebugWebPreview() override { stopWatchingTabs(); }

    QCoro::Task<std::shared_ptr<DebugWebSession>> start(QString folder, PreviewTargetPlatform platform,
                                                        WebDebugSessionHost& host) override
    {
        auto listener = std::make_shared<HostListener>(host, m_installs);
        // The listener goes in twice, as the receiver of the reports and, through its member, as
        // the source of the runtimes. One shared object thus keeps both alive for the session.
        auto starting = WebDebugHelper::start(std::move(folder), platform, listener, listener->runtimes);
        co_await starting;
        // The session comes by way of sessionCreated() and not from the awaited call. If none was
        // reported, the result is a null pointer.
        std::shared_ptr<DebugWebSession> session = listener->wrapped;
        co_return session;
    }
    std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform platform) override
    {
        return WebDebugHelper::resolveBrowserExecutable(platform);
    }
    QCoro::Task<std::shared_ptr<OrvaneProcess>> startBrowser(QString executable, QStringList arguments) override
    {
        auto starting = SafeProcessHelper::start(std::move(executable), std::move(arguments));
        co_return co_await starting;
    }
    QCoro::Task<void> terminate(std::shared_ptr<OrvaneProcess> process) override
    {
        auto ending = ProcessTreeKillHelper::terminateOrvaneProcess(std::move(process));
        co_await ending;
    }
    void watchTab(PreviewTargetPlatform platform, const QString& previewUrl, std::function<void()> onClosed) override
    {
        // The old watch ends whatever the new platform is, so at most one watcher is in place. For
        // Firefox that is all that happens: no watcher is made and onClosed is never called.
        stopWatchingTabs();
        if (platform == PreviewTargetPlatform::safari) {
            m_safari = std::make_unique<SafariPreviewTabWatcher>(previewUrl, std::move(onClosed));
            // The watcher is in its slot before its task starts, so a report that arrives early
            // can already drop it through stopWatchingTabs(). The task is not awaited; its result
            // comes through onClosed.
            GuardedScope::start(m_safari->start());
        } else if (platform != PreviewTargetPlatform::firefox) {
            // Everything other than Safari and Firefox lands here and is watched through one fixed
            // port, so a further browser without that port would need a branch of its own.
            m_chromium = std::make_unique<ChromiumPreviewTabWatcher>(ChromiumPreviewTabWatcher::devToolsPort,
                                                                     previewUrl, std::move(onClosed));
            GuardedScope::start(m_chromium->start());
        }
    }
    void stopWatchingTabs() override
    {
        dropWatcher(m_chromium);
        dropWatcher(m_safari);
    }
    QCoro::Task<bool> previewStillOpen(QString previewUrl) override
    {
        auto asking = ChromiumPreviewTabWatcher::previewStillOpen(std::move(previewUrl));
        co_return co_await asking;
    }
    QCoro::Task<void> closePreviewTabs(PreviewTargetPlatform platform, QString previewUrl) override
    {
        if (platform == PreviewTargetPlatform::safari) {
            // Where the Safari helper is not available nothing is closed, and the co_return below
            // keeps Safari from falling through to the Chromium closing.
            if (SafariPreviewHelper::isAvailable()) {
                auto closing = SafariPreviewHelper::closePreviewTabs(std::move(previewUrl));
                co_await closing;
            }
            co_return;
        }
        auto closing = ChromiumPreviewTabWatcher::closeMatchingTabs(std::move(previewUrl));
        co_await closing;
    }

private:
    // The installs into project folders of every web preview started here: one
    // npm install into a folder at a time.
    std::shared_ptr<KeyedSerialQueue> m_installs = std::make_shared<KeyedSerialQueue>();
    // At most one of these two is set, since watchTab() clears both before it fills one.
    std::unique_ptr<ChromiumPreviewTabWatcher> m_chromium;
    std::unique_ptr<SafariPreviewTabWatcher> m_safari;
};

class AppDebugFlutterTool final : public DebugFlutterTool {
public:
    QCoro::Task<QString> resolveFlutterPath() override
    {
        auto resolving = FlutterProcessHelper::resolveFlutterPath();
        co_return co_await resolving;
    }
    QCoro::Task<QMap<QString, QString>> processEnvironment() override
    {
        auto building = FlutterProcessHelper::processEnvironment();
        co_return co_await building;
    }
    QCoro::Task<std::shared_ptr<DartDebugAdapterClient>> startAdapter(QMap<QString, QString> environment,
                                                                      QString flutter, QString folder) override
    {
        auto starting = DartDebugAdapterClient::start(std::move(environment), std::move(flutter), std::move(folder));
        co_return co_await starting;
    }
    QCoro::Task<void> releasePort(int port) override
    {
        auto releasing = PreviewPortHelper::releaseLoopbackPort(port);
        co_await releasing;
    }
    bool needsPubGet(const QString& folder) override { return FlutterPackageResolveHelper::needsPubGet(folder); }
    QCoro::Task<std::pair<int, QString>> pubGet(QString folder) override
    {
        auto resolving = FlutterProcessHelper::pubGet(std::move(folder));
        const ProcessResult result = co_await resolving;
        // Only the exit code and the error text go on. A run that ends with code 1 and the text
        // "failed" on standard error becomes the pair 1 and "failed".
        co_return std::pair{result.exitCode, result.standardError};
    }
};

class AppPreviewRunOwners final : public PreviewRunOwners {
public:
    QCoro::Task<void> stopDebug() override
    {
        // The controller is looked up when the stop is asked for, so this object can be made
        // before it and holds no reference to it.
        auto stopping = appContainer().read(debugController).stopDebug();
        co_await stopping;
    }
    void endActivePerformanceSession() override
    {
        auto& performance = appContainer().read(previewPerformanceController);
        // With no live session this does nothing, so the stop of all previews may call it without
        // asking first.
        if (performance.isLive())
            performance.endSession();
    }
};

} // namespace

std::shared_ptr<PreviewRunOwners> appPreviewRunOwners()
{
    return std::make_shared<AppPreviewRunOwners>();
}

DebugControllerDependencies appDebugControllerDependencies()
{
    // Filled by position: project roots, web preview, Flutter tool. Each call makes a web preview
    // with an install queue of its own, so the rule of one install per folder at a time holds
    // within one set of dependencies, not between two.
    return {std::make_shared<AppDebugProjectRoots>(), std::make_shared<AppDebugWebPreview>(),
            std::make_shared<AppDebugFlutterTool>()};
}
