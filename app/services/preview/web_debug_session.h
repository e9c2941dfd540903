#pragma once
// The web preview of a project: a plain web project (an index.html in its
// folder) is served by the session's own HTTP server on 127.0.0.1:3850, a
// Next.js project by its dev server on port 3851; once the server answers the
// preview is opened in the chosen browser (a Chromium-family browser with
// remote debugging on 127.0.0.1:9223 and a throw-away profile, Firefox with a
// throw-away profile, or Safari through AppleScript on macOS), and the session
// reports when the user closed it. A browser that could not start (it ended
// with a code other than 0) is logged with its reason, and the preview goes
// on being served (browser_start_failure.h).
//
// Invariants:
// - The static server answers only requests whose Host is 127.0.0.1,
//   localhost or [::1], and only files inside the project folder (or inside a
//   managed runtime's folder) once symbolic links are resolved.
// - A session is stopped once: the stop sequence is shared by every caller,
//   and each stop() also releases whatever a start still under way stored
//   after the sequence had passed the step that frees it. Afterwards no
//   server, process, tab watcher or profile folder of the session remains.
// - A failed start has stopped its session before the failure reaches the
//   caller.

#include "infra/async/shared_future.h"
#include "services/preview/preview_target_platform_helper.h"
#include "services/preview/web_npm_preview_helper.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BrowserOutputTail;
class ChromiumPreviewTabWatcher;
class OrvaneProcess;
class QObject;
class QRegularExpression;
class QTemporaryDir;
class StaticSiteServer;
class WebPreviewManagedRuntimes;

// The ports and waits of a session; tests change them (WebDebugHelper::Testing).
struct WebDebugSettings {
    int staticPort = 3850;
    int nextPort = 3851;
    int devToolsPort = 9223;
    std::chrono::milliseconds staticTimeout{12000};
    std::chrono::milliseconds nextTimeout{90000};
    // Used for every browser target when set.
    std::optional<QString> browserExecutable;
};

class WebDebugSession;

// What a web session tells whoever started it, for as long as it runs.
class WebDebugSessionListener {
public:
    virtual ~WebDebugSessionListener() = default;
    virtual void log(const QString& line) = 0;
    // The preview's browser or tab went away.
    virtual void browserClosed() = 0;
    // The session exists; no server or process does yet.
    virtual void sessionCreated(std::shared_ptr<WebDebugSession> session) = 0;
};

class WebDebugSession : public std::enable_shared_from_this<WebDebugSession> {
public:

    static constexpr std::chrono::milliseconds probeHeadLimit{400 + 600};
    static constexpr std::chrono::milliseconds readinessLook{100};
    static constexpr std::chrono::milliseconds firstProbePause{50};
    static constexpr std::chrono::milliseconds probePauseGrowth{30};
    static constexpr std::chrono::milliseconds nextStopGrace{3000};
    static constexpr std::chrono::milliseconds profileRemovalPause{80};

    ~WebDebugSession();
    WebDebugSession(const WebDebugSession&) = delete;
    WebDebugSession& operator=(const WebDebugSession&) = delete;

    std::optional<QString> previewUrl() const { return m_previewUrl; }
    // The dev server's pid; none for a static session.
    std::optional<qint64> buildProcessPid() const;
    // Requests the stop and completes when the one stop sequence has; never fails.
    QCoro::Task<void> stop();
    bool isStopped() const { return m_stopped; }

private:
    friend class WebDebugHelper;
    WebDebugSession(QString root, std::shared_ptr<WebDebugSessionListener> listener, WebPreviewManagedRuntimes& runtimes,
                    WebDebugSettings settings);

    QCoro::Task<void> run(PreviewTargetPlatform target);
    QCoro::Task<void> startStatic();
    QCoro::Task<void> startNext();
    QCoro::Task<void> waitUntilServing(QString url, std::chrono::milliseconds timeout, bool acceptAnyHttpResponse,
                                       std::optional<SharedFuture<bool>> readiness);
    QCoro::Task<void> watchNextExit(std::shared_ptr<OrvaneProcess> process);
    void handleNextOutput(const QByteArray& chunk);
    QCoro::Task<void> launchBrowser(PreviewTargetPlatform target);
    QCoro::Task<void> watchChromeExit(std::shared_ptr<OrvaneProcess> process);
    void startChromiumTabWatcher(const QString& previewUrl);
    QCoro::Task<void> stopOnce();
    // Frees what the session still holds; each step takes its resource first.
    QCoro::Task<void> releaseHeld();
    bool holdsResources() const;
    void stopChromiumTabWatcher();
    QCoro::Task<void> stopChrome();
    QCoro::Task<void> stopNext();
    void stopStaticServer();
    void ensureNotStopped() const;
    void log(const QString& line) const;
    // The npm step's lines, without their trailing white space.
    WebNpmPreviewHelper::LogCallback preparationLog() const;

    QString m_root;
    std::shared_ptr<WebDebugSessionListener> m_listener;
    WebPreviewManagedRuntimes& m_runtimes;
    WebDebugSettings m_settings;
    std::optional<QString> m_previewUrl;
    std::unique_ptr<StaticSiteServer> m_staticServer;
    std::shared_ptr<OrvaneProcess> m_nextProcess;
    std::shared_ptr<OrvaneProcess> m_browserProcess;
    std::shared_ptr<BrowserOutputTail> m_browserOutput;
    std::unique_ptr<QTemporaryDir> m_profileDir;
    PreviewTargetPlatform m_browserTarget = PreviewTargetPlatform::chrome;
    std::unique_ptr<ChromiumPreviewTabWatcher> m_tabWatcher;
    // Destroying it ends both output subscriptions of the dev server.
    std::unique_ptr<QObject> m_nextOutputs;
    std::unique_ptr<SharedFuture<bool>> m_nextReadiness;
    std::optional<int> m_nextExitCode;
    ImportMap m_importMap;
    bool m_stopped = false;
    std::unique_ptr<SharedFuture<bool>> m_stopOperation;
    // The release of late resources under way, shared by every stop.
    std::unique_ptr<SharedFuture<bool>> m_releasing;
};

class WebDebugHelper {
public:
    // Serves the project at `root` and opens it in `target`'s browser. The
    // session reaches the listener before any server or process exists.
    // Fails with PreviewStateError (or the npm step's, the port check's and the
    // process layer's own failures); the session is stopped by then.
    static QCoro::Task<std::shared_ptr<WebDebugSession>> start(QString root, PreviewTargetPlatform target,
                                                              std::shared_ptr<WebDebugSessionListener> listener,
                                                              WebPreviewManagedRuntimes& runtimes);

    // The browser program of a target; always none for Safari.
    static std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform target);
    static std::optional<QString> resolveChromeExecutable();
    static std::optional<QString> resolveEdgeExecutable();
    static QString browserLabel(PreviewTargetPlatform target);
    // What the dev server prints once it serves.
    static const QRegularExpression& nextReadyPattern();

    struct Testing {
        static void setSettings(std::optional<WebDebugSettings> settings);
    };

    WebDebugHelper() = delete;
};
