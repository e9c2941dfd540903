#pragma once
// What the debug controller needs of its neighbours, as a few small
// interfaces: the project folders and types, the web preview session and the
// browser, and the Flutter tool's debug adapter. The program's
// implementations are in app_wiring/debug_controller_app_neighbours.cpp;
// tests give fakes.

#include "services/preview/preview_target_platform_helper.h"
#include "services/runtime/flutter_devices_helper.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DartDebugAdapterClient;
class OrvaneProcess;

// The project folder a run starts in, and what kind of project it holds.
class DebugProjectRoots {
public:
    virtual ~DebugProjectRoots() = default;
    // The folder, or its direct sub-folder, that is a Flutter or web project.
    virtual std::optional<QString> resolveSupportedProjectRoot(const QString& folder) = 0;
    // An absent or unknown type id counts as a Flutter app.
    virtual bool isFlutterType(const std::optional<QString>& typeId) = 0;
    virtual QCoro::Task<QList<FlutterDevice>> connectedDevices() = 0;
    // The open project's name, for the generated entry file; "app" without one.
    virtual QString openProjectName() = 0;
    // Gives the Flutter project's pubspec a package name of its own, taken
    // from the project's name (its imports follow).
    virtual QCoro::Task<void> repairPubspecName(QString folder, QString projectName) = 0;
    // Writes the web-server preview's entry file; its project-relative path,
    // or none when the project's lib/main.dart starts no app class.
    virtual std::optional<QString> preparePreviewProject(const QString& folder, const QString& projectName) = 0;
    // Opens a project file (relative to the open project) in the editor at a
    // 1-based line and column.
    virtual void openFileAtLine(const QString& relativePath, int line, int column) = 0;
};

// A running web preview: its address, the pid of its build process, and its stop.
class DebugWebSession {
public:
    virtual ~DebugWebSession() = default;
    virtual std::optional<QString> previewUrl() const = 0;
    virtual std::optional<qint64> buildProcessPid() const = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// What a web session reports to the controller while it runs.
class WebDebugSessionHost {
public:
    virtual ~WebDebugSessionHost() = default;
    virtual void appendLog(const QString& line) = 0;
    virtual void handleBrowserClosed() = 0;
    // Called as soon as the session exists, before it is ready.
    virtual void sessionCreated(std::shared_ptr<DebugWebSession> session) = 0;
};

// The web preview session, the browsers of this machine and their tabs.
class DebugWebPreview {
public:
    virtual ~DebugWebPreview() = default;
    // Serves the web project and opens it; fails with the reason shown.
    virtual QCoro::Task<std::shared_ptr<DebugWebSession>> start(QString folder, PreviewTargetPlatform platform,
                                                                WebDebugSessionHost& host) = 0;
    // The browser program of the target; none when it is not installed.
    virtual std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform platform) = 0;
    virtual QCoro::Task<std::shared_ptr<OrvaneProcess>> startBrowser(QString executable, QStringList arguments) = 0;
    virtual QCoro::Task<void> terminate(std::shared_ptr<OrvaneProcess> process) = 0;
    // Watches the preview tab (Chromium on the debugging port, or Safari);
    // `onClosed` is called once when it is gone. Stopping ends the watch.
    virtual void watchTab(PreviewTargetPlatform platform, const QString& previewUrl, std::function<void()> onClosed) = 0;
    virtual void stopWatchingTabs() = 0;
    virtual QCoro::Task<bool> previewStillOpen(QString previewUrl) = 0;
    virtual QCoro::Task<void> closePreviewTabs(PreviewTargetPlatform platform, QString previewUrl) = 0;
};

// The Flutter tool: its executable, environment and debug adapter.
class DebugFlutterTool {
public:
    virtual ~DebugFlutterTool() = default;
    virtual QCoro::Task<QString> resolveFlutterPath() = 0;
    virtual QCoro::Task<QMap<QString, QString>> processEnvironment() = 0;
    virtual QCoro::Task<std::shared_ptr<DartDebugAdapterClient>> startAdapter(QMap<QString, QString> environment,
                                                                              QString flutter, QString folder) = 0;
    virtual QCoro::Task<void> releasePort(int port) = 0;
    // Whether the project's Dart packages are missing or older than its pubspec.
    virtual bool needsPubGet(const QString& folder) = 0;
    // "flutter pub get" in the folder: its exit code and standard error.
    virtual QCoro::Task<std::pair<int, QString>> pubGet(QString folder) = 0;
};

struct DebugControllerDependencies {
    std::shared_ptr<DebugProjectRoots> projects;
    std::shared_ptr<DebugWebPreview> web;
    std::shared_ptr<DebugFlutterTool> flutter;
};
