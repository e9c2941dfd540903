/*
 * Serves the agent's loopback calls in two stages. The transport first hands over a request's
 * head, which is either answered at once or admitted so that its body is read. The complete
 * request then runs through a coroutine that parses the body, checks the project root and paths,
 * and awaits a configured handler or a shell decision before the reply is sent. Transport
 * callbacks are posted with the server as their context, and handlers, token and shell are used
 * from there. A verify handler must be configured before the server is started, and a roots source
 * must be set before a call naming a project can pass.
 */
#include "services/orvane/orvane_verify_bridge_server.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_store_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/json/json_variant.h"
#include "services/ai/tools/ai_shell_executor.h"
#include "services/project/ai_protected_paths_helper.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/loopback_http_listener.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace {

using Reply = std::pair<int, QVariantMap>;
using namespace std::chrono_literals;

// Time-outs move forward in steps of this length, so one may be noticed up to about a second late.
constexpr auto tickInterval = 1000ms;

QVariantMap errorBody(const char* code)
{
    return QVariantMap{{QStringLiteral("error"), QLatin1String(code)}};
}

QString generateToken()
{
    // The buffer must hold exactly the three 32-bit words filled below: 3 x 4 = 12 bytes, or 96
    // random bits. They encode to 16 characters of the URL alphabet, so the token can stand in the
    // query of baseUri() without escaping.
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameToken(const QString& presented, const QString& expected)
{
    const QByteArray a = presented.toUtf8();
    const QByteArray b = expected.toUtf8();
    // Differences are collected instead of returning at the first one, so the time taken does not
    // tell how many leading characters were right. The length must count separately because the
    // loop covers just the expected bytes: "abcX" against "abc" matches in all three, and is
    // refused only through the initial 1.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(b[i] ^ (i < a.size() ? a[i] : 0));
    return difference == 0;
}

// A blank body is an empty object; another JSON value than an object too.
// Invalid JSON or UTF-8 throws.
QVariantMap readJsonBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return {};
    // A parse error leaves as an exception, which respond() turns into the generic 500 reply.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
    if (!parsed.is_object())
        return {};
    return JsonVariant::fromJson(parsed).toMap();
}

QString canonical(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Resolves links and ".." parts. The result is empty when the path does not exist, so callers
    // have to test for that before comparing.
    return QFileInfo(normalised).canonicalFilePath();
}

// Whether an upload path (inside `root`, already checked) names a file the
// assistant may not read, by the name it was given or the file a link leads
// to; for a folder, whether any file below it is one (links not followed).
bool isProtectedUpload(const QString& root, QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString absolute = QDir::isAbsolutePath(path) ? path : root + QLatin1Char('/') + path;
    const QDir rootDir(root);
    // Both names count: a link with a harmless name may lead to a protected file, and a protected
    // name may be a link to something else. Paths are made relative to the root before the rules
    // see them. A path that does not exist has no resolved name and is judged by its given name
    // alone.
    const auto isProtected = [&](const QString& file) {
        const QString resolved = canonical(file);
        return AiProtectedPathsHelper::isProtectedFromAi(rootDir.relativeFilePath(file)) ||
               (!resolved.isEmpty() && AiProtectedPathsHelper::isProtectedFromAi(rootDir.relativeFilePath(resolved)));
    };
    if (isProtected(absolute))
        return true;
    const QFileInfo info(absolute);
    if (!info.isDir() || info.isSymLink())
        return false;
    // Hidden entries must be asked for explicitly; without that flag, files whose names begin with
    // a dot would be passed over on Unix. The walk ends at the first protected file.
    QDirIterator below(absolute, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (below.hasNext())
        if (isProtected(below.next()))
            return true;
    return false;
}

// The answer to the sidecar's question about one of its agent's commands:
// {"result": {...}} when it is refused or the program answered it, else
// {"launch": {...}}, the process the sidecar starts in its sandbox.
QVariantMap commandAnswer(const AiShellDecision& decision)
{
    if (decision.result) {
        // An unset error or exit code is sent as null, so the keys are present in each result.
        const AiToolResult& result = *decision.result;
        return {{QStringLiteral("result"),
                 QVariantMap{{QStringLiteral("success"), result.success},
                             {QStringLiteral("output"), result.output},
                             {QStringLiteral("error"), result.error ? QVariant(*result.error) : QVariant()},
                             {QStringLiteral("exitCode"), result.exitCode ? QVariant(*result.exitCode) : QVariant()}}}};
    }
    // Reached only without a result, so a decision has to carry at least one of the two.
    const AiShellLaunch& launch = *decision.launch;
    QVariantMap environment;
    for (auto it = launch.environment.cbegin(); it != launch.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    return {{QStringLiteral("launch"),
             QVariantMap{{QStringLiteral("executable"), launch.executable},
                         {QStringLiteral("arguments"), QVariant(launch.arguments)},
                         {QStringLiteral("environment"), environment},
                         {QStringLiteral("toolFolders"), QVariant(launch.toolFolders)},
                         {QStringLiteral("toolFilesWritten"), QVariant(launch.toolFilesWritten)}}}};
}

} // namespace

// The token is made once per server object and stays the same however often ensureRunning() is
// called.
OrvaneVerifyBridgeServer::OrvaneVerifyBridgeServer(GitWorkflowHelper& git) : m_git(git), m_token(generateToken()) {}

OrvaneVerifyBridgeServer::~OrvaneVerifyBridgeServer()
{
    // The listener is declared before the handlers and would otherwise be destroyed after them, so
    // it is stopped explicitly first.
    m_listener.reset(); // no request arrives once the transport has stopped
}

void OrvaneVerifyBridgeServer::configure(AskHandler ask, FirebaseServicesHandler firebaseServices, VerifyHandler verify)
{
    // All three are replaced together. Passing an empty function takes that route out of service:
    // its calls get a 503.
    m_ask = std::move(ask);
    m_firebaseServices = std::move(firebaseServices);
    m_verify = std::move(verify);
}

void OrvaneVerifyBridgeServer::setRootsSource(RootsSource source)
{
    m_roots = std::move(source);
}

bool OrvaneVerifyBridgeServer::isRunning() const
{
    return m_running;
}

int OrvaneVerifyBridgeServer::port() const
{
    // If the first port is taken and the next one is free, this value, and with it baseUri(),
    // moves up by one on binding. A URL meant for the agent should therefore be read after
    // ensureRunning().
    return m_running ? m_port : AppConstant::agentBridgeFirstPort;
}

QUrl OrvaneVerifyBridgeServer::baseUri() const
{
    QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(port()));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), m_token);
    url.setQuery(query);
    return url;
}

void OrvaneVerifyBridgeServer::ensureRunning()
{
    if (m_running)
        return;
    if (!m_verify)
        throw std::runtime_error("OrvaneVerifyBridgeServer handler not configured");
    // The listener outlives a failed attempt to bind, so a later call reuses it and just tries the
    // ports again.
    if (!m_listener) {
        orvane::platform::HttpLimits limits;
        limits.maxBodyBytes = maxBodyBytes;
        limits.maxHeaderBytes = maxHeaderBytes;
        limits.maxConnections = maxConnections;
        // With the cap of 32 this comes to 8 connections.
        limits.reservedForTrusted = maxConnections / 4;
        // A posted callback may run after the server is gone, so the callbacks hold a guarded
        // pointer and test it again when they run.
        QPointer<OrvaneVerifyBridgeServer> self(this);
        m_listener = std::make_unique<orvane::platform::LoopbackHttpListener>(
            limits,
            [self](quint64 connection, orvane::platform::HttpRequest request) {
                // The request is moved into the posted closure, since the callback's own parameter
                // is gone by the time the closure runs.
                GuardedScope::post(self.data(), [self, connection, request = std::move(request)] {
                    if (self)
                        GuardedScope::start(self->respond(connection, request));
                });
            },
            [self](bool connectionsOpen) {
                GuardedScope::post(self.data(), [self, connectionsOpen] {
                    if (self)
                        self->setTicking(connectionsOpen);
                });
            },
            [self](quint64 connection, const orvane::platform::HttpRequest& head) {
                // The head arrives by reference and is captured by copy, because the posted
                // closure runs after this callback may have returned.
                GuardedScope::post(self.data(), [self, connection, head] {
                    if (self)
                        self->screen(connection, head);
                });
            });
    }
    // Ports are tried in ascending order, from the first to the first plus 7. The port and the
    // running flag change on success alone, so after the exception below isRunning() still gives
    // false.
    for (int offset = 0; offset < portCount; ++offset) {
        const quint16 candidate = quint16(AppConstant::agentBridgeFirstPort + offset);
        if (m_listener->listen(candidate) == candidate) {
            m_port = candidate;
            m_running = true;
            return;
        }
    }
    throw std::runtime_error("OrvaneVerifyBridgeServer could not bind a loopback port");
}

// The transport's time-outs run on the application's clock while connections are open.
void OrvaneVerifyBridgeServer::setTicking(bool on)
{
    if (!on) {
        // Clearing the handle also stops a tick that is already due, because its callback tests
        // the handle before going on.
        m_tickTimer.reset();
        return;
    }
    // A repeated report of open connections must not start a second chain of ticks next to the
    // running one.
    if (!m_tickTimer)
        tick();
}

void OrvaneVerifyBridgeServer::tick()
{
    if (!m_listener)
        return;
    const std::shared_ptr<orvane::platform::firebase::StoreClock> clock = appStoreClock();
    m_listener->tick(clock->monotonicMs());
    QPointer<OrvaneVerifyBridgeServer> self(this);
    // Each tick schedules the next one, so the chain lasts until setTicking(false) clears the
    // handle or the server is destroyed.
    m_tickTimer = clock->schedule(tickInterval, [self] {
        if (self && self->m_tickTimer)
            self->tick();
    });
}

void OrvaneVerifyBridgeServer::send(quint64 connection, int status, const QVariantMap& body)
{
    orvane::platform::HttpReply reply;
    reply.status = status;
    // Status 204 means a reply without content, so it carries neither a body nor a content type.
    if (status != 204) {
        reply.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
        reply.body = QByteArray::fromStdString(JsonVariant::toJson(body).dump());
    }
    if (m_listener)
        m_listener->reply(connection, std::move(reply));
}

namespace {

struct Target {
    QString path;
    QString presentedToken; // the query's token when there is one, else the header's
};

Target targetOf(const orvane::platform::HttpRequest& request)
{
    const QString target = QString::fromLatin1(request.target);
    const qsizetype queryAt = target.indexOf(QLatin1Char('?'));
    // For "/verify?token=abc" the mark is at index 7: the path is "/verify", and the query starts
    // at index 8.
    const QUrlQuery query(queryAt < 0 ? QString() : target.mid(queryAt + 1));
    // Presence in the query decides, even when the value is empty: "?token=" together with a
    // correct header presents an empty token and is refused.
    const bool hasQueryToken = query.hasQueryItem(QStringLiteral("token"));
    return {queryAt < 0 ? target : target.left(queryAt),
            hasQueryToken ? query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)
                          : QString::fromUtf8(request.header("x-orvane-bridge-token"))};
}

} // namespace

// Decides on a call from its head: the probes are answered, and a call to no
// route, to a route without a handler or without the run's token is refused,
// all before the body is read.
void OrvaneVerifyBridgeServer::screen(quint64 connection, const orvane::platform::HttpRequest& head)
{
    const Target target = targetOf(head);
    // A value here is the final answer, and the body is not admitted. Otherwise the call continues
    // in respond() once the transport delivers the whole request.
    if (const auto answered = routeHead(QString::fromLatin1(head.method), target.path, target.presentedToken))
        return send(connection, answered->first, answered->second);
    m_listener->admit(connection, true);
}

// The request is taken by value because the coroutine may outlive the closure that started it.
QCoro::Task<void> OrvaneVerifyBridgeServer::respond(quint64 connection, orvane::platform::HttpRequest request)
{
    // The server may be destroyed while a handler is awaited, so this pointer is tested before
    // send() touches any member.
    QPointer<OrvaneVerifyBridgeServer> self(this);
    Reply reply;
    std::exception_ptr failure;
    try {
        auto routing = route(targetOf(request).path, request.body);
        reply = co_await routing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception's text goes to the log, while the caller gets a fixed code.
    if (failure) {
        qWarning().noquote() << QStringLiteral("OrvaneVerifyBridgeServer._handle: ") + ErrorText::of(failure);
        reply = {500, errorBody("internal_error")};
    }
    if (!self)
        co_return;
    send(connection, reply.first, reply.second);
}

std::optional<QString> OrvaneVerifyBridgeServer::checkPaths(const QString& projectRoot, const QStringList& paths) const
{
    // Both sides are compared in resolved form, so a link to the open project is accepted as that
    // project. A root that does not exist resolves to an empty text and counts as not open.
    const QString root = canonical(projectRoot);
    bool open = false;
    if (!root.isEmpty() && m_roots)
        for (const QString& allowed : m_roots())
            open = open || (!allowed.trimmed().isEmpty() && canonical(allowed.trimmed()) == root);
    if (!open)
        return QStringLiteral("project_root_not_open");
    // Backslashes are unified first, so that ".." parts written with them are recognised as such
    // on platforms where a backslash is an ordinary character. One path outside the root refuses
    // the whole call.
    for (QString path : paths) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool inside = QDir::isAbsolutePath(path) ? SafeJoin::isInside(root, path) : safeJoin(root, path).has_value();
        if (!inside)
            return QStringLiteral("path_outside_project");
    }
    return std::nullopt;
}

std::optional<Reply> OrvaneVerifyBridgeServer::routeHead(const QString& method, const QString& path,
                                                         const QString& presentedToken) const
{
    // Answered for any path and without a token, as is the health probe below.
    if (method == QLatin1String("OPTIONS"))
        return Reply{204, {}};
    if (method == QLatin1String("GET") && path == QLatin1String("/health"))
        return Reply{200, {{QStringLiteral("ok"), true}, {QStringLiteral("port"), m_port}}};
    const bool post = method == QLatin1String("POST");
    const bool verify = post && path == QLatin1String("/verify");
    const bool firebase = post && path == QLatin1String("/firebase-services");
    const bool ask = post && path == QLatin1String("/ask");
    const bool command = post && path == QLatin1String("/command");
    // The order of checks fixes the status: an unknown route gives 404 and a missing handler 503,
    // whatever the token; the token is compared last. "/command" has no handler check because the
    // server's own shell executor decides it.
    if (!verify && !firebase && !ask && !command)
        return Reply{404, errorBody("not_found")};
    if (verify && !m_verify)
        return Reply{503, errorBody("verify_handler_not_configured")};
    if (firebase && !m_firebaseServices)
        return Reply{503, errorBody("firebase_services_handler_not_configured")};
    if (ask && !m_ask)
        return Reply{503, errorBody("ask_handler_not_configured")};
    if (!sameToken(presentedToken, m_token))
        return Reply{401, errorBody("invalid_token")};
    return std::nullopt;
}

const AiShellExecutor& OrvaneVerifyBridgeServer::shell()
{
    // Made once and then kept, so the returned reference stays valid as long as the server.
    if (!m_shell)
        m_shell = AiShellExecutor::makeForAssistant(m_git);
    return *m_shell;
}

// A call whose head passed routeHead(), with its body.
QCoro::Task<Reply> OrvaneVerifyBridgeServer::route(QString path, QByteArray body)
{
    // A path that is none of these three is "/ask", as routeHead() admits just four routes. A new
    // route there needs its own branch here, or it would be handled as a question to the user.
    const bool verify = path == QLatin1String("/verify");
    const bool firebase = path == QLatin1String("/firebase-services");
    const bool command = path == QLatin1String("/command");
    // A handler may have been unset since the head was screened.
    if ((verify && !m_verify) || (firebase && !m_firebaseServices) || (!verify && !firebase && !command && !m_ask))
        co_return Reply{503, errorBody("handler_not_configured")};
    const QVariantMap json = readJsonBody(body);
    // A root of blanks is trimmed to nothing and refused here as well.
    if (OrvaneVerifyBridgeJson::projectRootOf(json).isEmpty())
        co_return Reply{400, errorBody("missing_project_root")};
    const auto refused = [](const QString& code) {
        return Reply{400, {{QStringLiteral("error"), code}}};
    };
    if (command) {
        const QString root = OrvaneVerifyBridgeJson::projectRootOf(json);
        // A command is checked for its root alone; what the command itself may do is left to the
        // shell's decision.
        if (const auto error = checkPaths(root, {}))
            co_return refused(*error);
        // The root has just passed checkPaths(), so its resolved form is not empty here, barring a
        // change on disk in between.
        auto deciding = shell().decide(json.value(QStringLiteral("command")).toString(), {}, canonical(root));
        const AiShellDecision decision = co_await deciding;
        // A refused command is also sent with status 200; the refusal stands in the body's
        // "result".
        co_return Reply{200, commandAnswer(decision)};
    }
    if (verify) {
        const OrvaneVerifyBridgeRequest request = OrvaneVerifyBridgeRequest::fromJson(json);
        if (const auto error = checkPaths(request.projectRoot, request.contentOverrides.keys()))
            co_return refused(*error);
        // The handler is copied into the coroutine's frame. configure() may replace the member
        // while the call is suspended, and a handler that is itself a coroutine lambda needs its
        // captures to live until it finishes.
        const VerifyHandler handler = m_verify;
        auto answering = handler(request);
        co_return Reply{200, co_await answering};
    }
    if (firebase) {
        const OrvaneFirebaseServicesBridgeRequest request = OrvaneFirebaseServicesBridgeRequest::fromJson(json);
        QStringList paths = request.localPaths;
        // A blank destination is parsed as a set but empty text, which names no folder to check.
        if (request.destFolder && !request.destFolder->isEmpty())
            paths.append(*request.destFolder);
        if (const auto error = checkPaths(request.projectRoot, paths))
            co_return refused(*error);
        const QString root = canonical(request.projectRoot);
        // This comes after checkPaths() because isProtectedUpload() expects paths already known to
        // lie inside the root. One protected path refuses the whole call before the handler
        // starts, so no part of it is uploaded.
        for (const QString& path : request.localPaths)
            if (isProtectedUpload(root, path))
                co_return refused(QStringLiteral("path_protected"));
        const FirebaseServicesHandler handler = m_firebaseServices;
        auto answering = handler(request);
        co_return Reply{200, co_await answering};
    }
    const OrvaneAskBridgeRequest request = OrvaneAskBridgeRequest::fromJson(json);
    if (const auto error = checkPaths(request.projectRoot, {}))
        co_return refused(*error);
    // Copied for the same reason as the other handlers; a question may stay suspended for as long
    // as its handler waits.
    const AskHandler handler = m_ask;
    auto answering = handler(request);
    co_return Reply{200, co_await answering};
}
