#pragma once
// The web preview session in its least form, until the full session (its
// static server with import maps, the dev server of Next.js projects, and
// the browser's tab watchers) is built: the project folder is served as
// static files on 127.0.0.1:3850 and opened in a browser of this machine
// with a throw-away profile. Only GET and HEAD of files inside the folder
// (through safeJoin) are answered, and only for a loopback Host header.

#include "services/preview/preview_target_platform_helper.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class OrvaneProcess;
class QTcpServer;
class QTcpSocket;
class QTemporaryDir;

class WebDebugSessionLeast final : public QObject {
    Q_OBJECT

public:
    static constexpr int staticPreviewPort = 3850;
    static constexpr int remoteDebuggingPort = 9223;
    static constexpr qsizetype maxRequestBytes = 64 * 1024;

    using Log = std::function<void(const QString& line)>;

    // Serves `folder` and opens the preview; fails when the folder is missing
    // or the port cannot be freed. A browser that is not installed is logged.
    static QCoro::Task<std::shared_ptr<WebDebugSessionLeast>> start(QString folder, PreviewTargetPlatform platform,
                                                                    Log log);
    ~WebDebugSessionLeast() override;

    QString previewUrl() const;
    std::optional<qint64> buildProcessPid() const { return std::nullopt; }
    QCoro::Task<void> stop();

    // The browser program of the target found on the PATH; none when absent.
    static std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform platform);
    // The arguments that open `address` with a throw-away profile; Chromium
    // browsers also get the debugging port (bound to the loopback address).
    static QStringList browserArguments(PreviewTargetPlatform platform, const QString& profile,
                                        const QString& address, bool remoteDebugging);
    // The file a request path names below `root`, or none (outside the
    // folder, a folder without index.html, a missing file).
    static std::optional<QString> fileForRequest(const QString& root, const QString& requestPath);
    static bool isLoopbackHost(const QByteArray& host, int port);

private:
    explicit WebDebugSessionLeast(QString folder);
    void serve(QTcpSocket* socket);

    QString m_folder;
    std::unique_ptr<QTcpServer> m_server;
    std::shared_ptr<OrvaneProcess> m_browser;
    std::unique_ptr<QTemporaryDir> m_profile;
    bool m_stopped = false;
};
