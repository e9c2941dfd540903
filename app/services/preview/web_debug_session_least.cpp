#include "services/preview/web_debug_session_least.h"

#include "infra/file_system/safe_join.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "services/preview/preview_port_helper.h"
#include "services/preview/preview_state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QByteArray response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body, bool head)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!head)
        out += body;
    return out;
}

bool isChromium(PreviewTargetPlatform platform)
{
    return platform == PreviewTargetPlatform::chrome || platform == PreviewTargetPlatform::edge;
}

} // namespace

WebDebugSessionLeast::WebDebugSessionLeast(QString folder) : m_folder(std::move(folder)) {}

WebDebugSessionLeast::~WebDebugSessionLeast()
{
    if (m_server)
        m_server->close();
}

QString WebDebugSessionLeast::previewUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(staticPreviewPort);
}

std::optional<QString> WebDebugSessionLeast::resolveBrowserExecutable(PreviewTargetPlatform platform)
{
    QStringList names;
    switch (platform) {
    case PreviewTargetPlatform::chrome:
        names = {u"google-chrome"_s, u"google-chrome-stable"_s, u"chromium"_s, u"chromium-browser"_s};
        break;
    case PreviewTargetPlatform::edge:
        names = {u"microsoft-edge"_s, u"microsoft-edge-stable"_s};
        break;
    case PreviewTargetPlatform::firefox:
        names = {u"firefox"_s, u"firefox-esr"_s};
        break;
    case PreviewTargetPlatform::safari:
        names = {u"safari"_s};
        break;
    default:
        return std::nullopt;
    }
    for (const QString& name : names) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

QStringList WebDebugSessionLeast::browserArguments(PreviewTargetPlatform platform, const QString& profile,
                                                   const QString& address, bool remoteDebugging)
{
    if (platform == PreviewTargetPlatform::firefox)
        return {u"--profile"_s, profile, u"--no-remote"_s, u"--new-instance"_s, address};
    QStringList arguments;
    if (remoteDebugging && isChromium(platform))
        arguments << u"--remote-debugging-port=%1"_s.arg(remoteDebuggingPort);
    arguments << u"--user-data-dir="_s + profile << u"--no-first-run"_s << u"--no-default-browser-check"_s << address;
    return arguments;
}

bool WebDebugSessionLeast::isLoopbackHost(const QByteArray& host, int port)
{
    const QByteArray suffix = ':' + QByteArray::number(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

std::optional<QString> WebDebugSessionLeast::fileForRequest(const QString& root, const QString& requestPath)
{
    QString path = QUrl::fromPercentEncoding(requestPath.section(u'?', 0, 0).section(u'#', 0, 0).toUtf8());
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty() || path.endsWith(u'/'))
        path += u"index.html"_s;
    std::optional<QString> file = safeJoin(root, path);
    if (file && QFileInfo(*file).isDir())
        file = safeJoin(root, path + u"/index.html"_s);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return file;
}

void WebDebugSessionLeast::serve(QTcpSocket* socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > maxRequestBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> lines = buffer->first(end).split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        QByteArray host;
        for (const QByteArray& line : lines.mid(1))
            if (line.toLower().startsWith("host:"))
                host = line.mid(5).trimmed();
        const QByteArray method = request.value(0);
        const bool head = method == "HEAD";
        QByteArray out;
        if (!isLoopbackHost(host, staticPreviewPort)) {
            out = response(403, "Forbidden", "text/plain", "Forbidden", head);
        } else if (method != "GET" && !head) {
            out = response(405, "Method Not Allowed", "text/plain", "Method Not Allowed", head);
        } else if (const std::optional<QString> file = fileForRequest(m_folder, QString::fromUtf8(request.value(1)))) {
            QFile source(*file);
            if (source.open(QIODevice::ReadOnly)) {
                const QByteArray type = QMimeDatabase().mimeTypeForFile(*file).name().toUtf8();
                out = response(200, "OK", type, source.readAll(), head);
            } else {
                out = response(404, "Not Found", "text/plain", "Not Found", head);
            }
        } else {
            out = response(404, "Not Found", "text/plain", "Not Found", head);
        }
        socket->write(out);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

QCoro::Task<std::shared_ptr<WebDebugSessionLeast>> WebDebugSessionLeast::start(QString folder,
                                                                               PreviewTargetPlatform platform, Log log)
{
    if (!QFileInfo(folder).isDir())
        throw PreviewStateError(u"Project folder not found: "_s + folder);
    auto freeing = PreviewPortHelper::ensureLoopbackPortAvailable(staticPreviewPort);
    co_await freeing;
    std::shared_ptr<WebDebugSessionLeast> session(new WebDebugSessionLeast(folder));
    session->m_server = std::make_unique<QTcpServer>();
    if (!session->m_server->listen(QHostAddress::LocalHost, quint16(staticPreviewPort)))
        throw PreviewStateError(u"Preview port %1 is still in use. Stop other previews and try again."_s.arg(
            staticPreviewPort));
    QTcpServer* server = session->m_server.get();
    WebDebugSessionLeast* raw = session.get();
    connect(server, &QTcpServer::newConnection, raw, [raw, server] {
        while (QTcpSocket* socket = server->nextPendingConnection())
            raw->serve(socket);
    });
    log(u"Serving "_s + folder + u" at "_s + session->previewUrl());

    const QString label = PreviewTargetPlatformHelper::displayName(platform);
    const std::optional<QString> browser = resolveBrowserExecutable(platform);
    if (!browser) {
        log(label + u" was not found on this machine."_s);
        co_return session;
    }
    session->m_profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/orvane_web_debug_chrome_XXXXXX"_s);
    if (!session->m_profile->isValid()) {
        log(u"Could not open browser: the browser profile folder could not be created"_s);
        co_return session;
    }
    try {
        log(u"Opening "_s + label + u"…"_s);
        auto starting = SafeProcessHelper::start(
            *browser, browserArguments(platform, session->m_profile->path(), session->previewUrl(), true));
        session->m_browser = co_await starting;
    } catch (const std::exception& error) {
        log(u"Could not open browser: "_s + QString::fromUtf8(error.what()));
    }
    co_return session;
}

QCoro::Task<void> WebDebugSessionLeast::stop()
{
    if (m_stopped)
        co_return;
    m_stopped = true;
    if (m_server)
        m_server->close();
    const std::shared_ptr<OrvaneProcess> browser = std::exchange(m_browser, nullptr);
    if (browser) {
        auto ending = ProcessTreeKillHelper::terminateOrvaneProcess(browser);
        co_await ending;
    }
    m_profile.reset();
}
