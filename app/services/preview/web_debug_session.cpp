/*
 * Runs one web preview from preparing the project to freeing what it took. WebDebugHelper::start
 * checks the request, creates the session and calls run(), which serves the folder itself or
 * starts a Next.js dev server, waits until the address answers and then opens the browser. Process
 * exits, server output and closed tabs come back through coroutines and callbacks that hold weak
 * references to the session. stop() may arrive during these waits: it sets m_stopped, which the
 * start path keeps testing. A start stores a server or process in its member before that test, so
 * that stop() can find it.
 */
#include "services/preview/web_debug_session.h"

#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "services/preview/browser_start_failure.h"
#include "services/preview/chromium_preview_tab_watcher.h"
#include "services/preview/loopback_http_exchange.h"
#include "services/preview/next_project_helper.h"
#include "services/preview/preview_port_helper.h"
#include "services/preview/preview_state_error.h"
#include "services/preview/safari_preview_helper.h"
#include "services/preview/static_site_server.h"
#include "services/preview/web_preview_managed_runtimes.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

std::optional<WebDebugSettings>& settingsOverride()
{
    static std::optional<WebDebugSettings> settings;
    return settings;
}

const QString stoppedText = u"Preview stopped."_s;
const QByteArray notFoundBody = "<!DOCTYPE html><html><body><h1>404</h1></body></html>";
const QByteArray serverErrorBody = "Debug preview server error.";

QString loopbackUrl(int port, const QString& path = u"/"_s)
{
    return u"http://127.0.0.1:"_s + QString::number(port) + path;
}

// The host of a Host header: "127.0.0.1:3850" -> "127.0.0.1", "[::1]:3850" -> "[::1]".
QByteArray hostOfHeader(const QByteArray& header)
{
    const QByteArray value = header.trimmed().toLower();
    // Brackets come before the colon search because an IPv6 address has colons of its own. A
    // bracket without its end gives an empty host, which isLoopbackHostHeader refuses.
    if (value.startsWith('[')) {
        const qsizetype close = value.indexOf(']');
        return close < 0 ? QByteArray() : value.left(close + 1);
    }
    const qsizetype colon = value.indexOf(':');
    return colon < 0 ? value : value.left(colon);
}

// A page of another site that reaches the loopback port by a name of its own
// (DNS rebinding) names that name in Host; only loopback names are served.
bool isLoopbackHostHeader(const QByteArray& header)
{
    const QByteArray host = hostOfHeader(header);
    // Whole names are compared, so "localhost.test:3850" fails, and so does a missing header,
    // whose host is empty.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

QByteArray contentTypeForPath(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(u".html"_s) || lower.endsWith(u".htm"_s))
        return "text/html; charset=utf-8";
    if (lower.endsWith(u".css"_s))
        return "text/css; charset=utf-8";
    if (lower.endsWith(u".js"_s) || lower.endsWith(u".mjs"_s))
        return "application/javascript; charset=utf-8";
    if (lower.endsWith(u".json"_s))
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

bool isIndexPage(const QString& relativePath)
{
    const QString lower = relativePath.toLower();
    // The slash keeps "myindex.html" out while "docs/index.html" counts.
    return lower == u"index.html"_s || lower.endsWith(u"/index.html"_s);
}

bool isChromium(PreviewTargetPlatform target)
{
    // Told by exclusion: any other target counts as Chromium, in step with
    // resolveBrowserExecutable, whose default is the Chrome lookup.
    return target != PreviewTargetPlatform::safari && target != PreviewTargetPlatform::firefox;
}

// Called on macOS, where browsers are looked up by path, while the other platforms call
// firstOnPath. A build leaves one of the two uncalled, hence the attribute.
[[maybe_unused]] std::optional<QString> firstExisting(const QStringList& paths)
{
    for (const QString& path : paths)
        if (QFileInfo(path).isFile())
            return path;
    return std::nullopt;
}

[[maybe_unused]] std::optional<QString> firstOnPath(const QStringList& names)
{
    for (const QString& name : names) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

} // namespace

namespace {

// An index page larger than this goes out as it is, without the import map:
// the map is put in a page read whole into memory.
constexpr qint64 maxImportMapPageBytes = 16 * 1024 * 1024;

// Whether a path below the served folder names a dot-file or lies in a dot
// folder (".env", ".git/config", ".svn/", ".npmrc"): the project's secrets
// and version control are not the site's. ".well-known" is a site's own.
bool isHiddenFromPreview(const QString& relativePath)
{
    // The segment ".." starts with a dot too, so a relative path that leads out of the folder
    // counts as hidden; answer() relies on this for links. The exception holds for one segment:
    // ".well-known/.env" stays hidden.
    const QStringList segments = QString(relativePath).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : segments)
        if (segment.startsWith(u'.') && segment != u".well-known"_s)
            return true;
    return false;
}

// Answers one request of the static server, on the server's thread (what it
// reads is its own copy, and the runtimes' file lookup); throws on a failure
// of its own (an index page that is not UTF-8), which the caller turns into a
// 500. A file is answered by its path: the server streams it.
struct StaticRequest {
    QString root;
    ImportMap importMap;
    WebPreviewManagedRuntimes& runtimes;

    StaticSiteAnswer answer(const StaticSiteRequest& request) const
    {
        if (!isLoopbackHostHeader(request.host))
            return {"Forbidden", "text/plain; charset=utf-8", 403, {}};
        // Dot segments resolved (a path never climbs above "/"), then every
        // escape decoded: "my%20file.png" names "my file.png".
        QString path = request.url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
        // Just the root falls back to the index page: "/docs/" stays "docs/", which names no file
        // and gets a 404 unless the runtimes answer for it.
        if (path.isEmpty() || path == u"/"_s)
            path = u"/index.html"_s;
        const QString relative = path.startsWith(u'/') ? path.mid(1) : path;

        if (isHiddenFromPreview(relative))
            return {notFoundBody, "text/html; charset=utf-8", 404, {}};
        // The runtimes are asked first, so a file of theirs wins over one of the same path in the
        // project. The checks against root below are for project files.
        std::optional<QString> file = runtimes.runtimeFileForWebRequest(relative);
        if (!file) {
            file = safeJoin(root, relative);
            if (!file || !QFileInfo(*file).isFile())
                return {notFoundBody, "text/html; charset=utf-8", 404, {}};
            // Nor through a link to one.
            const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
            // The canonical path has its links resolved: a "notes.txt" that links to ".git/config"
            // becomes ".git/config" and is refused, and one that links outside the root begins
            // with ".." and fails the same test. The root is made canonical as well, or a root
            // reached through a link would make its own files look outside.
            if (isHiddenFromPreview(QDir(canonicalRoot).relativeFilePath(QFileInfo(*file).canonicalFilePath())))
                return {notFoundBody, "text/html; charset=utf-8", 404, {}};
        }
        // These cases let the server stream the file by its path. An index page is read and
        // rewritten only when there is an import map to put in and the page is small enough to
        // hold in memory.
        if (importMap.isEmpty() || !isIndexPage(relative) || QFileInfo(*file).size() > maxImportMapPageBytes)
            return {{}, contentTypeForPath(relative), 200, *file};
        QFile source(*file);
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + relative.toStdString());
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() returns a proxy, and turning it into a QString is what runs the decoder. With
        // auto here, hasError() would be asked before a byte was decoded.
        const QString html = decoder.decode(source.readAll());
        if (decoder.hasError())
            throw std::runtime_error(relative.toStdString() + " is not valid UTF-8");
        return {WebNpmPreviewHelper::injectImportMapIntoHtml(html, importMap).toUtf8(), contentTypeForPath(relative)};
    }
};

} // namespace

// Stores its arguments and starts nothing. A shared_ptr must own the session before run() or
// stop() is called, as they depend on weak_from_this() and shared_from_this().
WebDebugSession::WebDebugSession(QString root, std::shared_ptr<WebDebugSessionListener> listener,
                                 WebPreviewManagedRuntimes& runtimes, WebDebugSettings settings)
    : m_root(std::move(root))
    , m_listener(std::move(listener))
    , m_runtimes(runtimes)
    , m_settings(std::move(settings))
{
}

WebDebugSession::~WebDebugSession()
{
    // A session dropped without its stop: what it holds goes without waiting.
    if (m_tabWatcher)
        m_tabWatcher->stop();
    if (m_browserProcess)
        GuardedScope::start(ProcessTreeKillHelper::terminateOrvaneProcess(m_browserProcess));
    if (m_nextProcess)
        GuardedScope::start(ProcessTreeKillHelper::terminateOrvaneProcess(m_nextProcess, nextStopGrace));
}

std::optional<qint64> WebDebugSession::buildProcessPid() const
{
    if (m_nextProcess && m_nextProcess->pid() > 0)
        return m_nextProcess->pid();
    return std::nullopt;
}

void WebDebugSession::log(const QString& line) const
{
    if (m_listener)
        m_listener->log(line);
}

// The callback may be called after the session has gone, so it holds a weak reference and drops
// the line then. Trailing white space, line breaks included, is cut; leading indentation is kept.
WebNpmPreviewHelper::LogCallback WebDebugSession::preparationLog() const
{
    const std::weak_ptr<const WebDebugSession> weak = weak_from_this();
    return [weak](const QString& line) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        if (const std::shared_ptr<const WebDebugSession> session = weak.lock())
            session->log(line.left(end));
    };
}

// The start path calls this after its waits, because stop() can run while a coroutine is
// suspended. The exception unwinds to WebDebugHelper::start, which calls stop() itself and so
// frees what the start had stored by then.
void WebDebugSession::ensureNotStopped() const
{
    if (m_stopped)
        throw PreviewStateError(stoppedText);
}

QCoro::Task<void> WebDebugSession::run(PreviewTargetPlatform target)
{
    ensureNotStopped();
    // A Next.js project takes this branch even if it also has an index.html. For the static branch
    // that page must exist, since waitUntilServing accepts nothing but a 200 for it.
    if (NextProjectHelper::isNextProjectPath(m_root)) {
        auto starting = startNext();
        co_await starting;
    } else {
        if (!QFileInfo(m_root + u"/index.html"_s).isFile())
            throw PreviewStateError(u"No index.html or Next.js project found. Add a web entry file first."_s);
        auto starting = startStatic();
        co_await starting;
    }
    ensureNotStopped();
    // Other targets get the served address and no browser.
    if (target == PreviewTargetPlatform::chrome || target == PreviewTargetPlatform::safari
        || target == PreviewTargetPlatform::edge || target == PreviewTargetPlatform::firefox) {
        auto launching = launchBrowser(target);
        co_await launching;
    }
    ensureNotStopped();
}

QCoro::Task<void> WebDebugSession::startStatic()
{
    log(u"Preparing static web preview…"_s);
    auto preparing = WebNpmPreviewHelper::prepare(m_root, preparationLog(), m_runtimes);
    const WebNpmPreviewResult prepared = co_await preparing;
    ensureNotStopped();
    m_importMap = prepared.importMap;

    // The port is freed before the server binds it; startStaticSiteServer gives null when it is
    // still taken, and that becomes the error below.
    auto freeing = PreviewPortHelper::ensureLoopbackPortAvailable(m_settings.staticPort);
    co_await freeing;
    ensureNotStopped();

    // The server lives no longer than this session, and the runtimes outlive
    // both: the handler holds copies and the runtimes' reference.
    const StaticRequest serving{m_root, m_importMap, m_runtimes};
    const auto handle = [serving](const StaticSiteRequest& request) -> StaticSiteAnswer {
        try {
            return serving.answer(request);
        } catch (const std::exception& error) {
            qCWarning(lcPreview).noquote()
                << u"WebDebugSession._handleStaticRequest: "_s + ErrorText::of(error);
            return {serverErrorBody, "text/plain; charset=utf-8", 500, {}};
        }
    };
    m_staticServer = startStaticSiteServer(quint16(m_settings.staticPort), handle);
    if (!m_staticServer)
        throw PreviewStateError(PreviewPortHelper::stillInUseText(m_settings.staticPort, {}));
    ensureNotStopped();

    const QString url = loopbackUrl(m_settings.staticPort);
    m_previewUrl = url;
    log(u"Serving "_s + url);
    auto waiting = waitUntilServing(url, m_settings.staticTimeout, false, std::nullopt);
    co_await waiting;
}

QCoro::Task<void> WebDebugSession::startNext()
{
    auto checking = m_runtimes.npmAvailable();
    const bool npm = co_await checking;
    if (!npm)
        throw PreviewStateError(u"Node.js/npm is required for Next.js debug. Finish web runtime setup first."_s);
    log(u"Preparing Next.js dev server…"_s);
    auto preparing = WebNpmPreviewHelper::prepare(m_root, preparationLog(), m_runtimes);
    co_await preparing;
    ensureNotStopped();

    auto freeing = PreviewPortHelper::ensureLoopbackPortAvailable(m_settings.nextPort);
    co_await freeing;
    ensureNotStopped();

    const QString port = QString::number(m_settings.nextPort);
    auto resolving = m_runtimes.nextCliLaunch({u"dev"_s, u"--port"_s, port, u"--hostname"_s, u"127.0.0.1"_s}, m_root);
    const std::optional<CliLaunch> launch = co_await resolving;
    ensureNotStopped();
    if (!launch)
        throw PreviewStateError(u"Next.js is not installed in this project."_s);

    // Created before the process starts, because its output and its exit settle this future. The
    // local copy is what waitUntilServing waits on: stopNext() may reset the member while that
    // wait goes on.
    m_nextReadiness = std::make_unique<SharedFuture<bool>>();
    const SharedFuture<bool> readiness = *m_nextReadiness;
    m_nextExitCode.reset();
    log(u"Starting Next.js on port "_s + port + u"…"_s);

    auto environmentTask = m_runtimes.nodeEnvironment();
    QMap<QString, QString> environment = co_await environmentTask;
    ensureNotStopped();
    // The launch's own variables are written last and win over those of nodeEnvironment().
    if (launch->environment)
        for (auto it = launch->environment->cbegin(); it != launch->environment->cend(); ++it)
            environment.insert(it.key(), it.value());

    ProcessOptions options;
    options.environment = environment;
    options.workingDirectory = m_root;
    auto starting = SafeProcessHelper::start(launch->executable, launch->arguments, options);
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    // Stored before the test for a stop: if one came while the process was starting, stop() finds
    // it through holdsResources() and ends it. launchBrowser() keeps the same order.
    m_nextProcess = process;
    ensureNotStopped();

    GuardedScope::start(watchNextExit(process));
    m_nextOutputs = std::make_unique<QObject>();
    const std::weak_ptr<WebDebugSession> weak = weak_from_this();
    const auto onChunk = [weak](const QByteArray& chunk) {
        if (const std::shared_ptr<WebDebugSession> session = weak.lock())
            session->handleNextOutput(chunk);
    };
    process->standardOutput().listen(m_nextOutputs.get(), onChunk);
    process->standardError().listen(m_nextOutputs.get(), onChunk);

    // An address that handleNextOutput has already found is kept. Otherwise the configured port is
    // assumed until Next.js prints its own address, which the wait picks up at its next probe.
    if (!m_previewUrl)
        m_previewUrl = loopbackUrl(m_settings.nextPort);
    std::exception_ptr failure;
    try {
        auto waiting = waitUntilServing(*m_previewUrl, m_settings.nextTimeout, true, readiness);
        co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    m_nextReadiness.reset();
    if (failure)
        std::rethrow_exception(failure);
    log(u"Next.js ready at "_s + m_previewUrl.value_or(QString()));
}

// The session is locked only after the exit, so this wait, as long as the server's life, does not
// keep it alive. A process that stopNext() has taken out of m_nextProcess no longer matches, and
// its exit is ignored. Code 0 does not fail the future, but it is stored, and waitUntilServing
// treats it as an exit all the same.
QCoro::Task<void> WebDebugSession::watchNextExit(std::shared_ptr<OrvaneProcess> process)
{
    const std::weak_ptr<WebDebugSession> weak = weak_from_this();
    auto exiting = process->exitCode();
    const int code = co_await exiting;
    const std::shared_ptr<WebDebugSession> session = weak.lock();
    if (!session || session->m_nextProcess != process)
        co_return;
    session->m_nextExitCode = code;
    if (session->m_nextReadiness && !session->m_nextReadiness->isSettled() && code != 0)
        session->m_nextReadiness->fail(std::make_exception_ptr(
            PreviewStateError(u"Next.js dev server exited with code "_s + QString::number(code) + u'.')));
}

void WebDebugSession::handleNextOutput(const QByteArray& chunk)
{
    const QString text = QString::fromUtf8(chunk);
    if (text.trimmed().isEmpty())
        return;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            log(line.trimmed());
    static const QRegularExpression address(u"https?://(?:127\\.0\\.0\\.1|localhost):\\d+"_s);
    const QRegularExpressionMatch match = address.match(text);
    if (match.hasMatch()) {
        QString url = match.captured(0);
        const qsizetype at = url.indexOf(u"://localhost:"_s);
        if (at >= 0)
            url.replace(at, 13, u"://127.0.0.1:"_s);
        m_previewUrl = url;
    }
    if (WebDebugHelper::nextReadyPattern().match(text).hasMatch() && m_nextReadiness && !m_nextReadiness->isSettled())
        m_nextReadiness->settle(true);
}

// Returns when a probe is answered well; throws on a passed deadline, a stop or an exit of the
// server. Time is tested at the top of each round, so a probe already under way is finished and
// its answer still counts. The weak reference is tested after each await, because the members are
// gone when the session is.
QCoro::Task<void> WebDebugSession::waitUntilServing(QString url, std::chrono::milliseconds timeout,
                                                    bool acceptAnyHttpResponse,
                                                    std::optional<SharedFuture<bool>> readiness)
{
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + timeout.count();
    std::optional<QString> lastError;
    std::chrono::milliseconds pause = firstProbePause;
    const std::weak_ptr<WebDebugSession> weak = weak_from_this();
    for (;;) {
        if (clock.monotonicMs() >= deadline) {
            QString message = u"Debug preview server did not become ready in time. "_s
                + QString::number(timeout.count() / 1000) + u"s timeout."_s;
            if (lastError)
                message += u" Last error: "_s + *lastError + u'.';
            throw PreviewStateError(message);
        }
        ensureNotStopped();
        const QString target = m_previewUrl.value_or(url);
        bool reportedReady = false;
        if (readiness) {
            // A bounded look: no value means not ready yet, and the probe below is made all the
            // same, so a server whose output does not match nextReadyPattern() can still pass.
            auto looking = readiness->wait(readinessLook);
            const std::optional<bool> ready = co_await looking; // rethrows an early exit or a stop
            reportedReady = ready.has_value();
            if (weak.expired())
                co_return;
        }
        if (m_nextExitCode)
            throw PreviewStateError(u"Next.js dev server exited with code "_s + QString::number(*m_nextExitCode)
                                    + u'.');
        {
            LoopbackHttpExchange exchange(target);
            auto heading = exchange.waitForHead(probeHeadLimit);
            const bool arrived = co_await heading;
            if (weak.expired())
                co_return;
            const std::optional<int> status = exchange.status();
            if (arrived && status) {
                // For Next.js a redirect or a 404 shows that the server is up, so 200 to 499
                // passes, while a 500 is tried again. A static preview passes with 200 alone.
                if (*status == 200 || (acceptAnyHttpResponse && *status >= 200 && *status <= 499))
                    co_return;
                // A 500 that follows the ready line reads "HTTP 500 after Ready" in the time-out
                // message, which sets it apart from a server still starting.
                lastError = u"HTTP "_s + QString::number(*status)
                    + (*status >= 500 && reportedReady ? u" after Ready"_s : QString());
            } else {
                lastError = arrived ? exchange.errorText() : u"Request timed out"_s;
            }
        }
        auto pausing = clock.delay(pause);
        co_await pausing;
        if (weak.expired())
            co_return;
        pause += probePauseGrowth;
    }
}

// Safari is opened by script and leaves early, without a process, profile or tab watcher. The
// other browsers get a profile folder of their own, so they need not share one the user already
// has open. Firefox gets neither debugging port nor tab watcher; what tells of its closing is the
// exit of its process.
QCoro::Task<void> WebDebugSession::launchBrowser(PreviewTargetPlatform target)
{
    m_browserTarget = target;
    if (!m_previewUrl)
        throw PreviewStateError(u"Preview URL is not ready."_s);
    const QString url = *m_previewUrl;
    const QString label = WebDebugHelper::browserLabel(target);
    if (target == PreviewTargetPlatform::safari) {
        if (!SafariPreviewHelper::isAvailable())
            throw PreviewStateError(label + u" was not found on this machine."_s);
        log(u"Opening Safari…"_s);
        auto opening = SafariPreviewHelper::openOrFocusPreviewTab(url);
        const bool opened = co_await opening;
        ensureNotStopped();
        if (!opened)
            throw PreviewStateError(u"Could not open Safari."_s);
        log(u"Preview: "_s + SafariPreviewHelper::normalizeLoopbackRoot(url));
        co_return;
    }
    const std::optional<QString> executable = m_settings.browserExecutable
                                                  ? m_settings.browserExecutable
                                                  : WebDebugHelper::resolveBrowserExecutable(target);
    if (!executable)
        throw PreviewStateError(label + u" was not found on this machine."_s);
    auto profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/orvane_web_debug_chrome_XXXXXX"_s);
    if (!profile->isValid())
        throw PreviewStateError(u"Could not create the browser profile folder: "_s + profile->errorString());
    const QString profilePath = profile->path();
    m_profileDir = std::move(profile);
    log(u"Opening "_s + label + u"…"_s);
    QStringList arguments;
    if (target == PreviewTargetPlatform::firefox)
        arguments << u"--profile"_s << profilePath << u"--no-remote"_s << u"--new-instance"_s << url;
    else
        arguments << u"--remote-debugging-port="_s + QString::number(m_settings.devToolsPort)
                  << u"--user-data-dir="_s + profilePath << u"--no-first-run"_s << u"--no-default-browser-check"_s
                  << url;
    auto starting = SafeProcessHelper::start(*executable, arguments);
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    m_browserProcess = process;
    m_browserOutput = BrowserOutputTail::follow(*process);
    GuardedScope::start(watchChromeExit(process));
    if (isChromium(target))
        startChromiumTabWatcher(url);
    ensureNotStopped();
    if (isChromium(target))
        log(u"DevTools: "_s + loopbackUrl(m_settings.devToolsPort, {}));
    log(u"Preview: "_s + url);
}

// Tells three exits apart: one that stop() caused, where m_browserProcess no longer matches and
// nothing is said; a failed start, which is logged while the preview stays served; and a normal
// exit, reported to the listener as closed unless the page is still open.
QCoro::Task<void> WebDebugSession::watchChromeExit(std::shared_ptr<OrvaneProcess> process)
{
    const std::weak_ptr<WebDebugSession> weak = weak_from_this();
    auto exiting = process->exitCode();
    const int exitCode = co_await exiting;
    std::shared_ptr<WebDebugSession> session = weak.lock();
    if (!session || session->m_browserProcess != process)
        co_return;
    session->m_browserProcess.reset();
    const std::shared_ptr<BrowserOutputTail> output = std::exchange(session->m_browserOutput, nullptr);
    if (session->m_stopped)
        co_return;
    if (BrowserStartFailure::failed(exitCode)) {
        // Not closed by the user: the preview stays served, and nothing watches
        // a browser that is not there.
        session->stopChromiumTabWatcher();
        session->log(BrowserStartFailure::text(WebDebugHelper::browserLabel(session->m_browserTarget), exitCode,
                                               output ? output->reason() : QString()));
        if (session->m_previewUrl)
            session->log(BrowserStartFailure::stillServedText(*session->m_previewUrl));
        co_return;
    }
    // A browser that handed the page to another instance on the same
    // debugging port has not closed the preview.
    const QString url = session->m_previewUrl.value_or(QString());
    const int port = session->m_settings.devToolsPort;
    // The strong reference is given up during the question, so that it does not keep the session
    // alive; url and port were copied for this. Afterwards the session is locked again, and a stop
    // in the meantime means no report.
    session.reset();
    auto asking = ChromiumPreviewTabWatcher::previewStillOpen(url, port);
    const bool open = co_await asking;
    session = weak.lock();
    if (!session || open || session->m_stopped)
        co_return;
    if (const std::shared_ptr<WebDebugSessionListener> listener = session->m_listener)
        listener->browserClosed();
}

void WebDebugSession::startChromiumTabWatcher(const QString& previewUrl)
{
    stopChromiumTabWatcher();
    const std::weak_ptr<WebDebugSession> weak = weak_from_this();
    m_tabWatcher = std::make_unique<ChromiumPreviewTabWatcher>(m_settings.devToolsPort, previewUrl, [weak] {
        const std::shared_ptr<WebDebugSession> session = weak.lock();
        if (!session)
            return;
        if (const std::shared_ptr<WebDebugSessionListener> listener = session->m_listener)
            listener->browserClosed();
    });
    GuardedScope::start(m_tabWatcher->start());
}

// May be called more than once and while a start is still running: the calls share one
// m_stopOperation, and each returns once nothing is held. The flag is set first and the readiness
// future failed, so a start waiting in waitUntilServing wakes and leaves with the stopped text.
QCoro::Task<void> WebDebugSession::stop()
{
    const std::shared_ptr<WebDebugSession> keep = shared_from_this();
    m_stopped = true;
    if (m_nextReadiness && !m_nextReadiness->isSettled())
        m_nextReadiness->fail(std::make_exception_ptr(PreviewStateError(stoppedText)));
    if (!m_stopOperation) {
        // The session is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures stay in the lambda object, which may be gone before
        // the coroutine ends.
        auto sequence = [](std::shared_ptr<WebDebugSession> session) -> QCoro::Task<bool> {
            auto stopping = session->stopOnce();
            co_await stopping;
            co_return true;
        }(keep);
        m_stopOperation = std::make_unique<SharedFuture<bool>>(startShared(std::move(sequence)));
    }
    const SharedFuture<bool> operation = *m_stopOperation;
    try {
        auto waiting = operation.wait();
        co_await waiting;
    } catch (...) {
        // every step of the sequence swallows its own failures
    }
    // A start that stored a server, process or folder after the sequence had
    // passed the step that frees it leaves it here; it goes now, and every
    // stop waits until it has.
    for (;;) {
        // The loop starts over after each wait, because another stop() or a late start may have
        // changed the state. A release under way is waited for, a settled one is cleared, and a
        // new one begins only when none is running and something is still held.
        if (m_releasing) {
            const SharedFuture<bool> running = *m_releasing;
            if (running.isSettled()) {
                m_releasing.reset();
                continue;
            }
            try {
                auto waiting = running.wait();
                co_await waiting;
            } catch (...) {
            }
            continue;
        }
        if (!holdsResources())
            break;
        auto release = [](std::shared_ptr<WebDebugSession> session) -> QCoro::Task<bool> {
            auto releasing = session->releaseHeld();
            co_await releasing;
            co_return true;
        }(keep);
        m_releasing = std::make_unique<SharedFuture<bool>>(startShared(std::move(release)));
    }
}

// Must name just what releaseHeld() clears. A member tested here but left set there would keep the
// loop in stop() going without end.
bool WebDebugSession::holdsResources() const
{
    return m_tabWatcher || m_browserProcess || m_nextProcess || m_staticServer || m_profileDir;
}

QCoro::Task<void> WebDebugSession::stopOnce()
{
    // The address is copied because late output may still change m_previewUrl. The tab watcher
    // goes first, so that the tabs closed next are not reported as closed by the user. They are
    // closed while the browser still runs; then the browser, Next.js and the static server end,
    // and the two ports are released.
    const std::optional<QString> url = m_previewUrl;
    stopChromiumTabWatcher();
    if (url) {
        try {
            if (m_browserTarget == PreviewTargetPlatform::safari) {
                if (SafariPreviewHelper::isAvailable()) {
                    auto closing = SafariPreviewHelper::closePreviewTabs(*url);
                    co_await closing;
                }
            } else {
                auto closing = ChromiumPreviewTabWatcher::closeMatchingTabs(*url, m_settings.devToolsPort);
                co_await closing;
            }
        } catch (...) {
        }
    }
    auto chrome = stopChrome();
    co_await chrome;
    auto next = stopNext();
    co_await next;
    stopStaticServer();
    for (const int port : {m_settings.staticPort, m_settings.nextPort}) {
        try {
            auto releasing = PreviewPortHelper::releaseLoopbackPort(port);
            co_await releasing;
        } catch (...) {
            // a port another program holds is left to it
        }
    }
    // The profile folder is removed last, once the browser that used it has been ended and a pause
    // has passed.
    auto pausing = AppClock::instance().delay(profileRemovalPause);
    co_await pausing;
    m_profileDir.reset(); // removes the folder with everything in it
}

// The shorter pass for what a late start stored: it closes no tabs, releases no ports and makes no
// pause.
QCoro::Task<void> WebDebugSession::releaseHeld()
{
    stopChromiumTabWatcher();
    auto chrome = stopChrome();
    co_await chrome;
    auto next = stopNext();
    co_await next;
    stopStaticServer();
    m_profileDir.reset();
}

void WebDebugSession::stopChromiumTabWatcher()
{
    std::unique_ptr<ChromiumPreviewTabWatcher> watcher = std::exchange(m_tabWatcher, nullptr);
    if (!watcher)
        return;
    watcher->stop();
    // The stop may come from the watcher's own report: it goes once that has returned.
    watcher.release()->deleteLater();
}

QCoro::Task<void> WebDebugSession::stopChrome()
{
    m_browserOutput.reset();
    // The member is emptied before the await. watchChromeExit() then sees that its process is no
    // longer the current one and stays silent, and a second call has nothing to end.
    const std::shared_ptr<OrvaneProcess> browser = std::exchange(m_browserProcess, nullptr);
    if (!browser)
        co_return;
    auto ending = ProcessTreeKillHelper::terminateOrvaneProcess(browser);
    co_await ending;
}

QCoro::Task<void> WebDebugSession::stopNext()
{
    // The output listeners are dropped before the process is ended, so its last lines are not
    // awaited. A wait in progress holds its own copy of the readiness future, which stop() has
    // settled by then.
    m_nextOutputs.reset();
    m_nextReadiness.reset();
    m_nextExitCode.reset();
    const std::shared_ptr<OrvaneProcess> next = std::exchange(m_nextProcess, nullptr);
    if (!next)
        co_return;
    auto ending = ProcessTreeKillHelper::terminateOrvaneProcess(next, nextStopGrace);
    co_await ending;
}

void WebDebugSession::stopStaticServer()
{
    // Closing the server drops its open connections with it.
    m_staticServer.reset();
}

QCoro::Task<std::shared_ptr<WebDebugSession>> WebDebugHelper::start(QString root, PreviewTargetPlatform target,
                                                                   std::shared_ptr<WebDebugSessionListener> listener,
                                                                   WebPreviewManagedRuntimes& runtimes)
{
    target = PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(target);
    root.replace(u'\\', u'/');
    if (!QFileInfo(root).isDir())
        throw PreviewStateError(u"Project folder not found on disk."_s);
    // Asked before a session exists, so a missing Chrome or Edge costs no preparation. Safari and
    // Firefox are tested later, in launchBrowser().
    if ((target == PreviewTargetPlatform::chrome || target == PreviewTargetPlatform::edge)
        && !settingsOverride().value_or(WebDebugSettings{}).browserExecutable && !resolveBrowserExecutable(target))
        throw PreviewStateError(browserLabel(target) + u" was not found. Install it to open the preview."_s);

    std::shared_ptr<WebDebugSession> session(
        new WebDebugSession(root, listener, runtimes, settingsOverride().value_or(WebDebugSettings{})));
    // The listener gets the session before run(), so it can stop one that is still starting.
    if (listener)
        listener->sessionCreated(session);
    // C++ allows no co_await in a catch handler, so the exception is kept, the session stopped
    // after the block, and the first failure then rethrown.
    std::exception_ptr failure;
    try {
        auto running = session->run(target);
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto stopping = session->stop();
        co_await stopping;
        std::rethrow_exception(failure);
    }
    co_return session;
}

std::optional<QString> WebDebugHelper::resolveChromeExecutable()
{
#ifdef Q_OS_MACOS
    return firstExisting({u"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"_s,
                          u"/Applications/Chromium.app/Contents/MacOS/Chromium"_s});
#else
    return firstOnPath({u"google-chrome"_s, u"google-chrome-stable"_s, u"chromium"_s, u"chromium-browser"_s});
#endif
}

std::optional<QString> WebDebugHelper::resolveEdgeExecutable()
{
#ifdef Q_OS_MACOS
    return firstExisting({u"/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge"_s});
#else
    return firstOnPath({u"microsoft-edge"_s, u"microsoft-edge-stable"_s});
#endif
}

std::optional<QString> WebDebugHelper::resolveBrowserExecutable(PreviewTargetPlatform target)
{
    switch (target) {
    // Safari gives no executable to start; launchBrowser() goes through SafariPreviewHelper
    // instead.
    case PreviewTargetPlatform::safari:
        return std::nullopt;
    case PreviewTargetPlatform::edge:
        return resolveEdgeExecutable();
    case PreviewTargetPlatform::firefox:
#ifdef Q_OS_MACOS
        return firstExisting({u"/Applications/Firefox.app/Contents/MacOS/firefox"_s});
#else
        return firstOnPath({u"firefox"_s, u"firefox-esr"_s});
#endif
    default:
        return resolveChromeExecutable();
    }
}

QString WebDebugHelper::browserLabel(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
        return u"Google Chrome"_s;
    case PreviewTargetPlatform::safari:
        return u"Safari"_s;
    case PreviewTargetPlatform::edge:
        return u"Microsoft Edge"_s;
    default:
        return PreviewTargetPlatformHelper::displayName(target);
    }
}

const QRegularExpression& WebDebugHelper::nextReadyPattern()
{
    // Matches "✓ Ready", "Ready in 2" and "ready - started server", whatever the case of the
    // letters.
    static const QRegularExpression pattern(u"✓\\s*Ready|Ready in \\d|ready - started server"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

void WebDebugHelper::Testing::setSettings(std::optional<WebDebugSettings> settings)
{
    // An empty value brings the defaults back. A session already created keeps the settings it was
    // given.
    settingsOverride() = std::move(settings);
}
