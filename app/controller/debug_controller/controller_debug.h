#pragma once
// The preview run of the open project. At most one run (the session) at a
// time, described by an immutable DebugSessionModel that is replaced on every
// change. A Flutter project runs through the Flutter tool's debug adapter, by
// default on the web-server device; a web project through the web preview
// session. The controller may open the preview in a browser it starts with a
// throw-away profile (remote debugging on 127.0.0.1:9223 only while a run is
// active), and stops the run when the preview tab or the browser is closed; a
// browser that could not start is logged with its reason and the run goes on
// serving the preview (browser_start_failure.h).
//
// Every start takes a generation number; after each wait it gives up quietly
// when a stop or a newer start came in between. Log lines notify at most once
// per 16 ms (a coalescing timer on the application clock).

#include "controller/debug_controller/debug_controller_dependencies.h"
#include "infra/async/generation.h"
#include "model/debug/debug_session_model.h"
#include "services/preview/dart_debug_adapter_client.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppTimer;
class BrowserOutputTail;
class ControllerPreviewPerformance;
class QTemporaryDir;

class ControllerDebug : public QObject, private WebDebugSessionHost {
    Q_OBJECT

public:
    static constexpr int remoteDebuggingPort = 9223;
    static constexpr int flutterWebPort = 3847;
    static constexpr std::chrono::milliseconds notifyCoalescing{16};
    static const QString webServerDeviceId;
    static const QString browserDebugUrl;
    static const QString flutterWebPreviewUrl;

    ControllerDebug(DebugControllerDependencies dependencies, ControllerPreviewPerformance* performance);
    ~ControllerDebug() override;

    const DebugSessionModel& session() const { return m_session; }
    PreviewTargetPlatform targetPlatform() const { return m_targetPlatform; }
    bool isSessionActive() const { return m_session.isActive(); }
    bool hasDapClient() const { return bool(m_dapClient); }
    bool isStarting() const { return m_isStarting; }
    QStringList logLines() const { return m_session.logLines; }
    // The frames of the last stop, top first; empty while running.
    const QList<DapStackFrame>& stackFrames() const { return m_stackFrames; }

    QCoro::Task<void> startDebug(QString projectFolder, std::optional<QString> projectTypeId,
                                 PreviewTargetPlatform platform = PreviewTargetPlatform::chrome);
    QCoro::Task<void> stopDebug();
    void selectDevice(const std::optional<QString>& deviceId, const QString& projectFolder);
    std::optional<QString> selectedDeviceForRoot(const QString& projectFolder);
    void resumeDebug();
    void hotRestartDebug();
    QCoro::Task<bool> openExternalBrowser(QString address);

Q_SIGNALS:
    void changed();

private:
    // WebDebugSessionHost
    void appendLog(const QString& line) override;
    void handleBrowserClosed() override;
    void sessionCreated(std::shared_ptr<DebugWebSession> session) override;

    QString canonicalProjectRoot(const QString& folder) const;
    QCoro::Task<QString> flutterTargetDisplayLabel(QString deviceId, bool webServer);
    void publish(DebugSessionModel session);
    void notifyNow();
    void deferNotify();
    void syncPerformance();
    bool isCurrent(quint64 generation) const { return m_startGeneration.isCurrent(generation); }
    QCoro::Task<void> stopExternalBrowser();
    // Opens the address in the controller's own browser without waiting.
    void openExternalBrowserSoon(const QString& address);
    // Takes the web session out and stops it; its failures change nothing.
    QCoro::Task<void> stopWebSessionQuietly();
    // The session fails with the message: logged, mirrored into the performance session.
    void publishStartFailure(const QString& message);
    // The reason shown for a failure ("Bad state: " before a state error).
    static QString failureText(std::exception_ptr failure);
    QCoro::Task<void> watchExternalBrowserExit(std::shared_ptr<OrvaneProcess> process);
    void startTabWatcher(const QString& previewUrl);

    // The Flutter launch.
    QCoro::Task<void> startFlutterDapDebug(quint64 generation, QString folder);
    QCoro::Task<void> ensureDartPackagesForFirstBuild(QString folder);
    void wireDapClient(const std::shared_ptr<DartDebugAdapterClient>& client);
    QCoro::Task<void> handleDapStopped(std::shared_ptr<DartDebugAdapterClient> client, DapStoppedInfo info);
    QCoro::Task<void> evaluateWatches();
    QCoro::Task<void> sendAllBreakpoints();
    void applyBreakpointVerification(const QString& path, const QMap<int, bool>& verifiedByLine);
    QCoro::Task<void> failFlutterLaunch(std::shared_ptr<DartDebugAdapterClient> client, QString fallback);
    QCoro::Task<void> teardownDapClient();
    void maybeOpenFlutterWebPreviewBrowser(const QString& line);

    DebugControllerDependencies m_n;
    ControllerPreviewPerformance* m_performance = nullptr;
    DebugSessionModel m_session;
    PreviewTargetPlatform m_targetPlatform = PreviewTargetPlatform::chrome;
    Generation m_startGeneration;
    bool m_isStarting = false;
    bool m_isStopping = false;
    std::shared_ptr<DebugWebSession> m_webSession;
    std::shared_ptr<DartDebugAdapterClient> m_dapClient;
    std::optional<QString> m_dapProjectRoot;
    std::shared_ptr<OrvaneProcess> m_externalBrowserProcess;
    std::shared_ptr<BrowserOutputTail> m_externalBrowserOutput;
    std::unique_ptr<QTemporaryDir> m_externalBrowserProfileDir;
    bool m_flutterWebBrowserOpened = false;
    bool m_configurationDoneSent = false;
    std::optional<int> m_pausedThreadId;
    std::optional<int> m_pausedFrameId;
    QList<DapStackFrame> m_stackFrames;
    // Nothing in the program adds breakpoints or watch expressions yet: a run
    // is launched, stopped, continued and restarted, and shows where it stopped.
    QList<DebugBreakpointModel> m_breakpoints;
    QStringList m_watchExpressions;
    QMap<QString, std::optional<DapVariable>> m_watchValues;
    // Device per canonical project folder, in insertion order.
    std::vector<std::pair<QString, QString>> m_selectedDeviceByRoot;
    std::unique_ptr<AppTimer> m_notifyTimer;
};
