/*
 * Runs one language server as a child process and speaks JSON-RPC with it over standard input and
 * output. Outgoing messages pass through write; incoming bytes go from handleOutput through the
 * frame reader to handleMessage, which settles waiting requests, answers the server's own and
 * emits the message. m_pending ties request ids to the coroutines waiting for them. After start,
 * initialize has to finish before the token and rename support that it records can be relied on.
 * Resumed coroutines and signal listeners may destroy this object, so lifetime tokens are checked
 * after them.
 */
#include "services/lsp/lsp_stdio_config.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/json/cursor_json.h"
#include "infra/process/safe_process_helper.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_server_registry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <exception>

namespace {

using namespace Qt::StringLiterals;

bool isMessageMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
bool isMessageList(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantList; }

// An id as an integer (a fractional number truncated); nothing for any other kind.
std::optional<qint64> integerId(const QVariant& id)
{
    switch (id.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return id.toLongLong();
    case QMetaType::Double:
        return qint64(id.toDouble());
    default:
        return std::nullopt;
    }
}

bool hasId(const QVariantMap& message)
{
    const auto found = message.constFind(u"id"_s);
    return found != message.constEnd() && found->isValid() && !found->isNull();
}

// Presence is tested, not the value: a "result" of null is still an answer.
bool isAnswer(const QVariantMap& message) { return message.contains(u"result"_s) || message.contains(u"error"_s); }

bool trueOrObject(const QVariant& value)
{
    return isMessageMap(value) || (value.metaType().id() == QMetaType::Bool && value.toBool());
}

QString jsonText(const QVariant& value)
{
    return CursorJson::encode(value);
}

// Launch options override the defaults in two ways. When the executable contains "ccls" they are
// merged deeply, so highlight {enabled: false} becomes {enabled: false, lsRanges: true}. Otherwise
// the loop at the end replaces whole top-level values, and highlight stays {enabled: false}.
QVariantMap withInitializationDefaults(const LspServerLaunch& launch)
{
    QVariantMap options = launch.initializationOptions;
    if (launch.executable.toLower().contains(u"ccls"_s)) {
        const QVariantMap defaults{
            {u"highlight"_s, QVariantMap{{u"enabled"_s, true}, {u"lsRanges"_s, true}}},
            {u"index"_s, QVariantMap{{u"onChange"_s, true}}},
        };
        options = lspDeepMergeMaps(defaults, options);
    }
    QVariantMap result{{u"highlight"_s, QVariantMap{{u"enabled"_s, true}, {u"lsRanges"_s, true}}}};
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QVariantMap documentId(const QString& path) { return {{u"uri"_s, lspFileUri(path)}}; }

} // namespace

// Merges map into map and lets the override win for any other kind, lists included. Base {a: {x:
// 1, y: 2}, b: 1} with {a: {y: 3}, b: {z: 4}} gives {a: {x: 1, y: 3}, b: {z: 4}}.
QVariantMap lspDeepMergeMaps(const QVariantMap& base, const QVariantMap& overrides)
{
    QVariantMap result = base;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        const auto existing = result.constFind(it.key());
        if (existing != result.constEnd() && isMessageMap(*existing) && isMessageMap(it.value()))
            result.insert(it.key(), lspDeepMergeMaps(existing->toMap(), it.value().toMap()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

// launch is taken by value so that it lives in the coroutine frame across the co_await. It is
// moved into the new object last, after the options and the process start have read it.
QCoro::Task<std::unique_ptr<LspStdioConfig>> LspStdioConfig::start(LspServerLaunch launch)
{
    ProcessOptions options;
    options.environment = launch.environment;
    options.workingDirectory = launch.workspacePath;
    auto starting = SafeProcessHelper::start(launch.executable, launch.arguments, std::move(options));
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    co_return std::make_unique<LspStdioConfig>(std::move(launch), std::move(process));
}

// The base reads launch.languageId before launch is moved from, since bases are initialised first.
// m_initializationOptions is built from m_launch and so relies on m_launch being declared before
// it. With a null process the object exists, but write throws.
LspStdioConfig::LspStdioConfig(LspServerLaunch launch, std::shared_ptr<OrvaneProcess> process)
    : LspConfig(launch.languageId)
    , m_launch(std::move(launch))
    , m_initializationOptions(withInitializationDefaults(m_launch))
    , m_process(std::move(process))
{
    if (!m_process)
        return;
    m_process->standardOutput().listen(this, [this](const QByteArray& chunk) { handleOutput(chunk); });
    m_process->standardError().listen(this, [](const QByteArray&) {});
    // An exit that follows dispose reports nothing, because failConnection returns at once when
    // m_disposed is set.
    connect(m_process.get(), &OrvaneProcess::exited, this, [this](int exitCode) {
        failConnection(QStringLiteral("it exited with code %1").arg(exitCode));
    });
}

// dispose runs while the lifetime still holds; ending it afterwards tells coroutines that resume
// later not to touch this object.
LspStdioConfig::~LspStdioConfig()
{
    dispose();
    m_lifetime.end();
}

// initialize announces the sync kind from this answer and updateDocument picks the form of its
// changes by it, so the answer must not vary during a connection.
bool LspStdioConfig::forceFullDocumentSync() const
{
    return m_launch.executable.contains(u"ccls"_s) || languageId() == u"dart"_s;
}

// Throws on a closed connection instead of dropping the message. Notifications therefore throw to
// their caller too, and the answers to server requests, which nobody waits for, are sent inside a
// try.
void LspStdioConfig::write(const QVariantMap& message)
{
    if (m_disposed || !m_process || m_process->hasExited())
        throw LspConnectionClosedException();
    m_process->writeBytes(lspEncodeFrame(message));
}

void LspStdioConfig::sendNotification(const QString& method, const QVariantMap& params)
{
    write({{u"jsonrpc"_s, u"2.0"_s}, {u"method"_s, method}, {u"params"_s, params}});
}

// JSON-RPC requires a "result" member in a successful answer, so an invalid variant is sent as an
// explicit null.
void LspStdioConfig::sendJsonRpcResult(qint64 id, const QVariant& result)
{
    write({{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id}, {u"result"_s, result.isValid() ? result : QVariant::fromValue(nullptr)}});
}

QCoro::Task<QVariantMap> LspStdioConfig::sendRequest(const QString& method, const QVariantMap& params)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // method and params are captured by copy, so the step does not depend on the caller's
    // references. The token is checked before requestStep because that call uses this object.
    return m_requests.run<QVariantMap>([this, alive, method, params]() -> QCoro::Task<QVariantMap> {
        if (!alive)
            throw LspConnectionClosedException();
        return requestStep(method, params);
    });
}

QCoro::Task<QVariantMap> LspStdioConfig::requestStep(QString method, QVariantMap params)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const qint64 id = m_nextId++;
    SharedFuture<QVariantMap> response;
    // The entry is stored before the write so that the answer finds it. If the write throws, it is
    // taken out again; otherwise it would stay until dispose.
    m_pending.insert(id, response);
    try {
        write({{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}});
    } catch (...) {
        m_pending.remove(id);
        throw;
    }
    std::optional<QVariantMap> answer;
    try {
        // An empty optional means that no answer came in time. The entry is then removed, and
        // routeResponse ignores an answer that comes late. This object may be gone after the
        // co_await, hence the alive checks before m_pending is touched.
        auto waiting = response.wait(requestTimeout);
        answer = co_await waiting;
    } catch (...) {
        if (alive)
            m_pending.remove(id);
        throw;
    }
    if (!answer) {
        if (alive)
            m_pending.remove(id);
        throw LspRequestTimeoutException(
            QStringLiteral("No response for request %1 (%2)").arg(id).arg(method).toStdString());
    }
    co_return *answer;
}

// An error answer without a "result" gives the caller an invalid variant, not an exception; a
// timeout or a closed connection throws. The reference parameters are not used after the co_await.
QCoro::Task<QVariant> LspStdioConfig::request(const QString& method, const QVariantMap& params)
{
    auto sent = sendRequest(method, params);
    const QVariantMap response = co_await sent;
    co_return response.value(u"result"_s);
}

// Tells the server what it may send, so an entry here needs code that handles it. Each name in
// tokenTypes has an entry in getSemanticMapping, "relative" is the format decodeSemanticTokens
// reads, and "change" is 1 for whole texts and 2 for incremental changes, in step with
// updateDocument.
QVariantMap LspStdioConfig::clientCapabilities(bool fullSync)
{
    const QStringList tokenTypes{
        u"namespace"_s, u"type"_s,     u"class"_s,    u"enum"_s,     u"interface"_s, u"struct"_s,
        u"typeParameter"_s, u"parameter"_s, u"variable"_s, u"property"_s, u"enumMember"_s, u"event"_s,
        u"function"_s, u"method"_s,   u"macro"_s,    u"keyword"_s,  u"modifier"_s,  u"comment"_s,
        u"string"_s,   u"number"_s,   u"regexp"_s,   u"operator"_s, u"decorator"_s};
    const QStringList tokenModifiers{u"declaration"_s, u"definition"_s,   u"readonly"_s,     u"static"_s,
                                     u"deprecated"_s,  u"abstract"_s,     u"async"_s,        u"modification"_s,
                                     u"documentation"_s, u"defaultLibrary"_s};
    const QStringList actionKinds{u"quickfix"_s, u"refactor"_s, u"refactor.extract"_s, u"refactor.inline"_s,
                                  u"refactor.rewrite"_s, u"source"_s, u"source.organizeImports"_s,
                                  u"source.fixAll"_s};
    const QVariantMap noDynamic{{u"dynamicRegistration"_s, false}};
    // Resource operations (create, rename, delete) are not advertised: the
    // workspace edits of this client apply text edits only.
    const QVariantMap workspace{
        {u"applyEdit"_s, true},
        {u"configuration"_s, true},
        {u"executeCommand"_s, noDynamic},
        {u"workspaceEdit"_s, QVariantMap{{u"documentChanges"_s, true}}},
    };
    const QVariantMap textDocument{
        {u"completion"_s,
         QVariantMap{{u"completionItem"_s,
                      QVariantMap{{u"resolveSupport"_s,
                                   QVariantMap{{u"properties"_s,
                                                QStringList{u"documentation"_s, u"detail"_s,
                                                            u"additionalTextEdits"_s}}}},
                                  {u"snippetSupport"_s, false}}}}},
        {u"signatureHelp"_s,
         QVariantMap{{u"dynamicRegistration"_s, false},
                     {u"signatureInformation"_s,
                      QVariantMap{{u"documentationFormat"_s, QStringList{u"markdown"_s, u"plaintext"_s}},
                                  {u"parameterInformation"_s, QVariantMap{{u"labelOffsetSupport"_s, true}}},
                                  {u"activeParameterSupport"_s, true}}},
                     {u"contextSupport"_s, true}}},
        {u"hover"_s, QVariantMap{{u"contentFormat"_s, QStringList{u"markdown"_s}}}},
        {u"semanticTokens"_s,
         QVariantMap{{u"dynamicRegistration"_s, false},
                     {u"tokenTypes"_s, tokenTypes},
                     {u"tokenModifiers"_s, tokenModifiers},
                     {u"formats"_s, QStringList{u"relative"_s}},
                     {u"requests"_s, QVariantMap{{u"full"_s, true}, {u"range"_s, true}}},
                     {u"multilineTokenSupport"_s, true},
                     {u"overlappingTokenSupport"_s, false},
                     {u"augmentsSyntaxTokens"_s, true}}},
        {u"inlayHint"_s, noDynamic},
        {u"rename"_s, QVariantMap{{u"dynamicRegistration"_s, false}, {u"prepareSupport"_s, true}}},
        {u"colorProvider"_s, noDynamic},
        {u"foldingRange"_s, noDynamic},
        {u"documentHighlight"_s, noDynamic},
        {u"codeAction"_s,
         QVariantMap{{u"dynamicRegistration"_s, false},
                     {u"codeActionLiteralSupport"_s,
                      QVariantMap{{u"codeActionKind"_s, QVariantMap{{u"valueSet"_s, actionKinds}}}}},
                     {u"isPreferredSupport"_s, true},
                     {u"dataSupport"_s, true}}},
        {u"synchronization"_s, QVariantMap{{u"didSave"_s, true}, {u"change"_s, fullSync ? 1 : 2}}},
        {u"publishDiagnostics"_s,
         QVariantMap{{u"relatedInformation"_s, true}, {u"codeDescriptionSupport"_s, true}, {u"dataSupport"_s, true}}},
    };
    return {{u"workspace"_s, workspace},
            {u"window"_s, QVariantMap{{u"workDoneProgress"_s, true}}},
            {u"textDocument"_s, textDocument}};
}

QCoro::Task<void> LspStdioConfig::initialize()
{
    QString rootUri = QUrl::fromLocalFile(lspCanonicalFilePath(m_launch.workspacePath)).toString();
    if (!rootUri.endsWith(u'/'))
        rootUri += u'/';
    const QVariantMap params{
        {u"processId"_s, QCoreApplication::applicationPid()},
        {u"clientInfo"_s, QVariantMap{{u"name"_s, u"Orvane Rezidez"_s}, {u"version"_s, u"1.0.0"_s}}},
        {u"rootUri"_s, rootUri},
        {u"workspaceFolders"_s, QVariantList{QVariantMap{{u"uri"_s, rootUri}, {u"name"_s, u"workspace"_s}}}},
        {u"initializationOptions"_s, m_initializationOptions},
        {u"capabilities"_s, clientCapabilities(forceFullDocumentSync())},
    };
    auto sent = sendRequest(u"initialize"_s, params);
    const QVariantMap response = co_await sent;
    // routeResponse settles a request with the whole message, error answers included, so the error
    // has to be looked for here.
    const QVariant error = response.value(u"error"_s);
    if (error.isValid() && !error.isNull()) {
        m_initialized = false;
        throw std::runtime_error(("Initialization failed: " + jsonText(error)).toStdString());
    }
    const QVariantMap capabilities = response.value(u"result"_s).toMap().value(u"capabilities"_s).toMap();
    // Both flags are cleared first, so a server that names no semantic token provider leaves them
    // off and getSemanticTokensRange sends nothing.
    m_rangeTokens = false;
    m_fullTokens = false;
    const auto provider = capabilities.constFind(u"semanticTokensProvider"_s);
    if (provider != capabilities.constEnd() && isMessageMap(*provider)) {
        const QVariantMap tokens = provider->toMap();
        m_rangeTokens = trueOrObject(tokens.value(u"range"_s));
        m_fullTokens = trueOrObject(tokens.value(u"full"_s));
        if (tokens.contains(u"legend"_s))
            m_tokenTypes = tokens.value(u"legend"_s).toMap().value(u"tokenTypes"_s).toStringList();
    }
    // "renameProvider": true, or options whose "prepareProvider" offers the check.
    const QVariant renameProvider = capabilities.value(u"renameProvider"_s);
    // A plain true gives rename, an object with a true "prepareProvider" gives renameWithPrepare,
    // any other object gives rename, and false or a missing value gives none.
    m_renameSupport = !trueOrObject(renameProvider) ? LspRenameSupport::none
                      : isMessageMap(renameProvider) && renameProvider.toMap().value(u"prepareProvider"_s).toBool()
                          ? LspRenameSupport::renameWithPrepare
                          : LspRenameSupport::rename;
    // The protocol wants this notification after the answer to "initialize". If sending it throws,
    // m_initialized is not set.
    sendNotification(u"initialized"_s, QVariantMap{});
    m_initialized = true;
}

void LspStdioConfig::handleOutput(const QByteArray& chunk)
{
    LspFrameReader::Output out = m_reader.feed(chunk);
    // One good message in a chunk resets the count, whatever errors came with it. Two bad frames
    // in one chunk and one in the next make 3; a chunk with one message and five bad frames makes
    // 0.
    if (out.messages.isEmpty())
        m_invalidFramesInARow += int(out.errors.size());
    else
        m_invalidFramesInARow = 0;
    for (const QString& error : out.errors.mid(0, maxInvalidFramesInARow))
        qWarning().noquote() << error;
    const LifetimeGuard::Token alive = m_lifetime.token();
    for (const QVariantMap& message : out.messages) {
        if (!alive || m_disposed)
            return;
        handleMessage(message);
    }
    if (!alive || m_disposed)
        return;
    // Judged after the loop, so that the complete messages in the same chunk are still delivered
    // before the connection is given up.
    if (out.overflowed)
        failConnection(QStringLiteral("it sent a frame above the size limit"));
    else if (m_invalidFramesInARow >= maxInvalidFramesInARow)
        failConnection(QStringLiteral("it sent %1 unreadable messages in a row").arg(m_invalidFramesInARow));
}

// Reports a broken connection once, since dispose sets m_disposed and later calls return early.
// failed is emitted before the pending requests are failed, and a listener may delete this object,
// hence the token.
void LspStdioConfig::failConnection(const QString& reason)
{
    if (m_disposed)
        return;
    qWarning().noquote() << "LSP server" << m_launch.executable << "failed:" << reason;
    const LifetimeGuard::Token alive = m_lifetime.token();
    Q_EMIT failed(reason);
    if (alive)
        dispose();
}

// Settling a response or answering a request can run code that destroys this object, so the token
// is checked after each. messageReceived is emitted for messages that were already handled as
// well.
void LspStdioConfig::handleMessage(const QVariantMap& message)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    routeResponse(message);
    if (!alive)
        return;
    routeInbound(message);
    if (!alive)
        return;
    Q_EMIT messageReceived(message);
}

void LspStdioConfig::routeResponse(const QVariantMap& message)
{
    // A message with a "method" is the server's own request, and its ids are counted separately:
    // the server's request 3 must not settle this client's request 3.
    if (!hasId(message) || message.contains(u"method"_s) || !isAnswer(message))
        return;
    const std::optional<qint64> id = integerId(message.value(u"id"_s));
    if (!id)
        return;
    auto pending = m_pending.find(*id);
    if (pending == m_pending.end())
        return;
    // The future is copied out and its entry erased before it is settled, because the resumed
    // caller may send another request, which changes m_pending, or destroy this object.
    SharedFuture<QVariantMap> response = *pending;
    m_pending.erase(pending);
    response.settle(message);
}

void LspStdioConfig::routeInbound(const QVariantMap& message)
{
    const QVariant method = message.value(u"method"_s);
    if (method.metaType().id() != QMetaType::QString)
        return;
    const QString name = method.toString();
    // Progress is a notification and carries no id, so it has to be handled before the id test
    // below, which ends the work on other notifications.
    if (name == u"$/progress"_s) {
        handleProgress(message.value(u"params"_s));
        return;
    }
    if (!hasId(message) || isAnswer(message))
        return;
    const std::optional<qint64> id = integerId(message.value(u"id"_s));
    if (!id)
        return;
    if (name == u"workspace/applyEdit"_s) {
        answerApplyEdit(*id, message.value(u"params"_s).toMap());
        return;
    }
    QVariant result = QVariant::fromValue(nullptr);
    if (name == u"workspace/configuration"_s) {
        const QVariant params = message.value(u"params"_s);
        const QVariant items = isMessageMap(params) ? params.toMap().value(u"items"_s) : QVariant{};
        // The protocol expects one entry for each requested item: three items give three empty
        // objects. Without a list of items there is one.
        const qsizetype count = isMessageList(items) ? items.toList().size() : 1;
        result = QVariantList(count, QVariantMap{});
    }
    try {
        sendJsonRpcResult(*id, result);
    } catch (const std::exception&) {
        // The server has gone; its request needs no answer.
    }
}

void LspStdioConfig::answerApplyEdit(qint64 id, QVariantMap params)
{
    // The object, token and arguments are passed as parameters and not captured: a coroutine
    // copies its parameters into its own frame, while captures would die with the lambda object at
    // the end of this statement.
    GuardedScope::start([](LspStdioConfig* self, LifetimeGuard::Token alive, qint64 id,
                           QVariantMap params) -> QCoro::Task<void> {
        // Stays false when the edit throws, so the server still gets an answer and does not wait
        // for one.
        bool applied = false;
        try {
            auto applying = self->applyWorkspaceEditRequest(std::move(params));
            applied = co_await applying;
        } catch (const std::exception& error) {
            qWarning().noquote() << u"workspace/applyEdit failed: "_s + ErrorText::of(error);
        }
        if (!alive)
            co_return;
        try {
            self->sendJsonRpcResult(id, QVariantMap{{u"applied"_s, applied}});
        } catch (const std::exception&) {
            // The server has gone; its request needs no answer.
        }
    }(this, m_lifetime.token(), id, std::move(params)));
}

void LspStdioConfig::handleProgress(const QVariant& params)
{
    if (!isMessageMap(params))
        return;
    const QVariant value = params.toMap().value(u"value"_s);
    if (!isMessageMap(value))
        return;
    const QString kind = value.toMap().value(u"kind"_s).toString();
    if (kind == u"begin"_s)
        beginProgress();
    else if (kind == u"end"_s)
        endProgress();
    else
        return;
    // The signal follows the change between none and some, not each event: two overlapping tasks
    // emit true at the first begin and false at the last end.
    const bool analyzing = activeProgressCount() > 0;
    if (analyzing == m_analyzing)
        return;
    m_analyzing = analyzing;
    Q_EMIT analyzingChanged(analyzing);
}

// The map is emptied before the first request fails, because a resumed caller may send, dispose or
// destroy this object; the loop touches just the local copy.
void LspStdioConfig::failPendingRequests()
{
    const QHash<qint64, SharedFuture<QVariantMap>> pending = std::exchange(m_pending, {});
    for (SharedFuture<QVariantMap> response : pending)
        response.fail(std::make_exception_ptr(LspConnectionClosedException()));
}

// The body runs once. m_disposed is set first, so that write refuses and nested calls return while
// the rest goes on. The process is told to stop before waiting callers resume, analyzingChanged is
// not emitted for the reset, and closed comes last, if this object still exists.
void LspStdioConfig::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    while (activeProgressCount() > 0)
        endProgress();
    m_analyzing = false;
    if (m_process) {
        // Closing input and terminating never fail towards the caller.
        auto closing = m_process->closeStdin();
        (void)closing;
        m_process->kill(SIGTERM);
    }
    // A failed request resumes its caller here, which may let this client go.
    const LifetimeGuard::Token alive = m_lifetime.token();
    failPendingRequests();
    if (!alive)
        return;
    Q_EMIT closed();
}

// The base is called first because the version in the message is read back through
// documentVersion. The extension is looked up in lower case, so App.TSX finds a "tsx" entry.
void LspStdioConfig::openDocument(const QString& path, const QString& text)
{
    LspConfig::openDocument(path, text);
    // A .tsx file is "typescriptreact" to the server that also reads .ts
    // files: told "typescript", it parses the file's JSX as expressions.
    const QString language = m_launch.languageIds.value(LspServerRegistry::extensionForPath(path), languageId());
    sendNotification(u"textDocument/didOpen"_s,
                     {{u"textDocument"_s, QVariantMap{{u"uri"_s, lspFileUri(path)},
                                                     {u"languageId"_s, language},
                                                     {u"version"_s, documentVersion(path)},
                                                     {u"text"_s, text}}}});
}

void LspStdioConfig::changeDocument(const QString& path, const QString& text) { updateDocument(path, text, {}); }

// contentChanges must lead from the text the server last received to the new text, since they are
// passed on as they stand; the base gets the full text either way.
void LspStdioConfig::updateDocument(const QString& path, const QString& text, const QVariantList& contentChanges)
{
    if (!isDocumentOpen(path))
        return;
    LspConfig::changeDocument(path, text);
    // An entry with only "text" replaces the whole document. changeDocument reaches this form by
    // passing an empty list.
    const QVariantList changes = forceFullDocumentSync() || contentChanges.isEmpty()
                                     ? QVariantList{QVariantMap{{u"text"_s, text}}}
                                     : contentChanges;
    sendNotification(u"textDocument/didChange"_s,
                     {{u"textDocument"_s,
                       QVariantMap{{u"uri"_s, lspFileUri(path)}, {u"version"_s, documentVersion(path)}}},
                      {u"contentChanges"_s, changes}});
}

void LspStdioConfig::saveDocument(const QString& path, const QString& text)
{
    sendNotification(u"textDocument/didSave"_s, {{u"textDocument"_s, documentId(path)}, {u"text"_s, text}});
}

// An error or a null result holds no data list and gives no tokens. A value in the list that is
// not an integer throws from decodeSemanticTokens through to the caller.
QList<LspSemanticToken> LspStdioConfig::decodeResult(const QVariantMap& response) const
{
    const QVariant data = response.value(u"result"_s).toMap().value(u"data"_s);
    if (!isMessageList(data))
        return {};
    return decodeSemanticTokens(data.toList(), m_tokenTypes);
}

QCoro::Task<QList<LspSemanticToken>> LspStdioConfig::getSemanticTokensRange(const QString& path, int endCharacter,
                                                                            int endLine, int startLine)
{
    // Without range support the full request stands in, and its result is not cut down, so the
    // caller may get tokens outside the lines it asked for. With neither, nothing is sent.
    if (!m_rangeTokens) {
        if (!m_fullTokens)
            co_return QList<LspSemanticToken>{};
        auto full = getSemanticTokensFull(path);
        co_return co_await full;
    }
    const QVariantMap range{
        {u"start"_s, QVariantMap{{u"line"_s, startLine}, {u"character"_s, 0}}},
        {u"end"_s, QVariantMap{{u"line"_s, endLine}, {u"character"_s, endCharacter}}},
    };
    auto sent = sendRequest(u"textDocument/semanticTokens/range"_s,
                            {{u"textDocument"_s, QVariantMap{{u"uri"_s, QUrl::fromLocalFile(path).toString()}}},
                             {u"range"_s, range}});
    const QVariantMap response = co_await sent;
    co_return decodeResult(response);
}

// Does not look at m_fullTokens; getSemanticTokensRange does so before it falls back to this. path
// is read before the co_await, as the reference may not outlive it.
QCoro::Task<QList<LspSemanticToken>> LspStdioConfig::getSemanticTokensFull(const QString& path)
{
    auto sent = sendRequest(u"textDocument/semanticTokens/full"_s,
                            {{u"textDocument"_s, QVariantMap{{u"uri"_s, QUrl::fromLocalFile(path).toString()}}}});
    const QVariantMap response = co_await sent;
    co_return decodeResult(response);
}
