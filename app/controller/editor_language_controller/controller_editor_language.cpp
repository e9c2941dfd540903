/*
 * Starts the language servers of the open project, keeps them running, and turns their messages
 * into per-file diagnostics and readiness states for the editor. Attaching, restarting and the
 * retry after a failure go through one queue, while detaching acts at once. Attach and detach move
 * a generation number on, and a coroutine that resumes after a wait compares its own token with it
 * before it goes on. A client enters the server map only once its initialize has succeeded; from
 * then on its signals drive the initial analysis pass, the diagnostics and the restarts.
 */
#include "controller/editor_language_controller/controller_editor_language.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/editor_language_tooling.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/error/error_text.h"
#include "infra/crash/guarded_scope.h"
#include "infra/file_system/safe_join.h"
#include "model/project/project_type.h"
#include "services/ide/scriv_editor_language_mapper.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/lsp/lsp_stdio_config.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/scrivel/frame_scheduler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

using namespace Qt::StringLiterals;

// This id gets special treatment: it has its own initialization options, a Flutter attach fails
// without it, and the initial analysis pass waits for it when it runs.
const QString dartId = u"dart"_s;

// Swaps the separators on every platform, so `lib\main.dart` and `lib/main.dart` give the same key
// in the diagnostics maps.
QString slashedEditorPath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Serves to compare two roots: cleanPath also drops a trailing slash and resolves `..`, so
// `C:\work\app\` and `C:/work/app` count as equal.
QString normalisedRoot(const QString& root)
{
    return QDir::cleanPath(slashedEditorPath(root));
}

QVariantMap initializationOptionsFor(const QString& id)
{
    if (id != dartId)
        return {};
    return {{u"closingLabels"_s, false},
            {u"outline"_s, false},
            {u"flutterOutline"_s, false},
            {u"suggestFromUnimportedLibraries"_s, true},
            {u"onlyAnalyzeProjectsWithOpenFiles"_s, false}};
}

// A null client, or one that is no LspStdioConfig, gives a null cast and is passed over, so
// callers need no check of their own.
void disposeClient(const std::shared_ptr<LspConfig>& client)
{
    if (auto* stdio = dynamic_cast<LspStdioConfig*>(client.get()))
        stdio->dispose(); // never throws
}

ControllerAnalyzer& analyzerStore()
{
    return appContainer().read(analyzerController);
}

} // namespace

ControllerEditorLanguage::ControllerEditorLanguage() : m_tooling(machineEditorLanguageTooling()) {}

ControllerEditorLanguage::~ControllerEditorLanguage()
{
    // Goes before the disposal, so a start still under way holds a stale token by the time the
    // clients stop.
    m_generation.invalidate();
    for (const auto& client : std::as_const(m_servers))
        disposeClient(client);
}

// A null tooling brings back the machine's own. A startServer call already under way keeps the one
// it began with, through its own reference.
void ControllerEditorLanguage::setTooling(std::shared_ptr<EditorLanguageTooling> tooling)
{
    m_tooling = tooling ? std::move(tooling) : machineEditorLanguageTooling();
}

QStringList ControllerEditorLanguage::runningServerIds() const
{
    QStringList ids = m_servers.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// --- Attach, restart, detach -----------------------------------------------------------

QCoro::Task<void> ControllerEditorLanguage::attachProject(QString root, std::optional<QString> typeId)
{
    QPointer<ControllerEditorLanguage> self(this);
    // The controller may be gone by the time the queue calls this, so the lambda tests it and
    // otherwise hands back a task that ends at once.
    auto queued = m_attachQueue.run<void>([self, root, typeId]() -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->attachStep(root, typeId);
    });
    co_await queued;
}

QCoro::Task<void> ControllerEditorLanguage::restartServers(QStringList serverIds)
{
    QPointer<ControllerEditorLanguage> self(this);
    auto queued = m_attachQueue.run<void>([self, serverIds]() -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->restartStep(serverIds);
    });
    co_await queued;
}

// Does not join the queue: the work is done before the call returns, and an attach that is waiting
// on a server finds its token stale when it resumes.
QCoro::Task<void> ControllerEditorLanguage::detach()
{
    detachNow();
    co_return;
}

// Takes the status from starting to ready or serverFailed. Where a token check ends the step
// early, the state is left as it is, since it then belongs to the newer attach or detach.
QCoro::Task<void> ControllerEditorLanguage::attachStep(QString root, std::optional<QString> typeId)
{
    QPointer<ControllerEditorLanguage> self(this);
    const QString trimmed = root.trimmed();
    // A blank root still stops the servers of the project before it. The status is set after
    // detachNow, which would put it back to idle.
    if (trimmed.isEmpty()) {
        detachNow();
        m_status = EditorLanguageStatus::noRoot;
        m_statusMessage = u"No project root on disk"_s;
        notify();
        co_return;
    }
    // Opening `/work/app/` while `/work/app` is ready keeps the running servers. After
    // serverFailed the same root goes through the whole attach again.
    if (m_projectRoot && normalisedRoot(*m_projectRoot) == normalisedRoot(trimmed)
        && m_status == EditorLanguageStatus::ready)
        co_return;
    // Has to come before the new values, since it clears root, type and status; the token is taken
    // after it because it invalidates the generation.
    detachNow();
    const quint64 token = m_generation.next();
    m_projectRoot = trimmed;
    m_projectTypeId = typeId;
    m_initialAnalysisPassComplete = false;
    clearScrivEditorLspPrimed();
    m_activePath.reset();
    m_attachments = 0;
    m_serverSeenAnalyzing.clear();
    m_firstFailure.reset();
    m_status = EditorLanguageStatus::starting;
    m_statusMessage = u"Starting language services\u2026"_s;
    notify();

    const ProjectType& type = ProjectType::fromId(typeId.value_or(QString()));
    auto resolving = ensureDartPackagesResolved(trimmed, type.isFlutter, token);
    co_await resolving;
    // During a wait the controller can be destroyed or detached. `self` is tested first, because
    // m_generation is itself a member.
    if (!self || !m_generation.isCurrent(token))
        co_return;
    // A Flutter project stands or falls with its Dart server; for the other types one running
    // server out of several is enough.
    if (type.isFlutter) {
        auto starting = ensureServer(dartId);
        const bool started = co_await starting;
        if (!self || !m_generation.isCurrent(token))
            co_return;
        if (!started) {
            m_status = EditorLanguageStatus::serverFailed;
            m_statusMessage = u"Dart language server unavailable"_s;
            notify();
            co_return;
        }
    } else {
        m_statusMessage = u"Preparing web language servers\u2026"_s;
        notify();
        auto installing = m_tooling->installIfNeeded();
        const bool installed = co_await installing;
        if (!self || !m_generation.isCurrent(token))
            co_return;
        // The attach goes on, as servers already on the machine may still start. Noted first, this
        // reason is the one shown if none does.
        if (!installed)
            noteFailure(u"the web language servers could not be installed"_s);
        for (const LspServerConfig& server : LspServerRegistry::serversForProjectType(typeId)) {
            auto starting = ensureServer(server.id);
            co_await starting;
            if (!self || !m_generation.isCurrent(token))
                co_return;
        }
        if (m_servers.isEmpty()) {
            // Nothing would analyse the project: say so instead of "ready".
            m_status = EditorLanguageStatus::serverFailed;
            m_statusMessage = u"Language servers unavailable \u2014 "_s
                + m_firstFailure.value_or(u"no language server could be started"_s);
            notify();
            co_return;
        }
    }
    // Ready says only that servers run. isWorkspaceAnalysisReady also needs the initial pass,
    // which ends later when a Dart server is there.
    m_status = EditorLanguageStatus::ready;
    m_statusMessage = u"Analysing project\u2026"_s;
    finishAttachOrRestart();
}

// Keeps the current generation instead of taking a new one, so servers that are not named stay in
// the map and their pending restarts stay valid.
QCoro::Task<void> ControllerEditorLanguage::restartStep(QStringList serverIds)
{
    QPointer<ControllerEditorLanguage> self(this);
    if (!m_projectRoot || serverIds.isEmpty())
        co_return;
    const quint64 token = m_generation.current();
    m_initialAnalysisPassComplete = false;
    clearScrivEditorLspPrimed();
    m_activePath.reset();
    m_attachments = 0;
    m_serverSeenAnalyzing.clear();
    m_statusMessage = u"Restarting language services\u2026"_s;
    notify();
    // All named servers stop before the first one starts. Their restart records must go too, since
    // ensureServer refuses an id that has a stopped notice or a waiting timer.
    for (const QString& id : serverIds) {
        forgetServer(id);
        forgetRestarts(id);
    }
    for (const QString& id : serverIds) {
        auto starting = ensureServer(id);
        co_await starting;
        if (!self || !m_generation.isCurrent(token))
            co_return;
    }
    finishAttachOrRestart();
}

// Without a Dart server there is no pass to wait for, so it counts as complete at once; with one,
// the fallback timer sets the latest end.
void ControllerEditorLanguage::finishAttachOrRestart()
{
    if (m_servers.contains(dartId))
        scheduleAnalysisPassFallback();
    else
        m_initialAnalysisPassComplete = true;
    syncAnalyzingFromServers();
    notify();
}

void ControllerEditorLanguage::detachNow()
{
    // Comes first, so a start that resumes later sees a stale token and disposes the client it
    // created.
    m_generation.invalidate();
    // Disconnects before the clients are disposed, so what they emit while stopping is not taken
    // for news of a running server.
    disposeAnalyzingSignals();
    m_initialAnalysisPassComplete = false;
    clearScrivEditorLspPrimed();
    m_activePath.reset();
    m_attachments = 0;
    // The map is emptied before the first disposal, so code that runs during it finds no
    // half-stopped servers.
    const auto servers = std::exchange(m_servers, {});
    for (const auto& client : servers)
        disposeClient(client);
    // A start still under way belongs to the old attach: it disposes what it
    // started, and a new start of its id does not wait for it.
    m_starting.clear();
    // With the records of failed starts gone as well, the next attach begins with the full number
    // of tries for each server.
    m_restartTimers.clear();
    m_restartsInARow.clear();
    m_startedAtMs.clear();
    m_stoppedNotices.clear();
    m_fileAnalyzerDiagnostics.clear();
    m_fileLspDiagnostics.clear();
    m_diagnosticsRevision = 0;
    m_projectRoot.reset();
    m_projectTypeId.reset();
    m_status = EditorLanguageStatus::idle;
    m_statusMessage.reset();
    m_firstFailure.reset();
    analyzerStore().clear();
    notify();
}

QCoro::Task<void> ControllerEditorLanguage::ensureDartPackagesResolved(QString root, bool flutter, quint64 token)
{
    // needsPubGetOnOpen is asked last, only for a Flutter project with a pubspec.yaml. When there
    // is nothing to fetch, the status text stays untouched.
    if (!flutter || !QFileInfo(root + u"/pubspec.yaml"_s).isFile() || !m_tooling->needsPubGetOnOpen(root))
        co_return;
    QPointer<ControllerEditorLanguage> self(this);
    m_statusMessage = u"Resolving Dart packages\u2026"_s;
    notify();
    try {
        auto resolving = m_tooling->pubGet(root);
        co_await resolving;
    } catch (const std::exception& error) {
        // A failed pub get does not end the attach: the exception stops here and the Dart server
        // is started all the same.
        qDebug().noquote() << u"ControllerEditorLanguage: pub get skipped \u2014 "_s + ErrorText::of(error);
    }
    if (self && m_generation.isCurrent(token))
        m_statusMessage = u"Starting language services\u2026"_s;
}

// --- Servers ---------------------------------------------------------------------------

QCoro::Task<bool> ControllerEditorLanguage::ensureServer(QString id)
{
    // Answers at once when the outcome is known, joins a start under way, and otherwise runs the
    // start itself. False covers each way of not having a server.
    if (m_servers.contains(id))
        co_return true;
    // Failed: stopped for good, or waiting for its restart.
    if (m_stoppedNotices.contains(id) || m_restartTimers.contains(id))
        co_return false;
    if (m_starting.contains(id)) {
        // One process per id: wait for the start already under way.
        const SharedFuture<bool> running = m_starting.value(id);
        auto waiting = running.wait();
        const std::optional<bool> started = co_await waiting;
        co_return started.value_or(false);
    }
    std::optional<LspServerConfig> descriptor;
    // Only servers of the attached project's type are considered, so an id foreign to that type
    // gives false without a process being started.
    for (const LspServerConfig& server : LspServerRegistry::serversForProjectType(m_projectTypeId))
        if (server.id == id)
            descriptor = server;
    if (!descriptor)
        co_return false;
    QPointer<ControllerEditorLanguage> self(this);
    SharedFuture<bool> mine;
    // Registered before the first wait, so a second call for this id finds the entry and does not
    // start a second process.
    m_starting.insert(id, mine);
    bool started = false;
    try {
        auto starting = startServer(*descriptor, m_generation.current());
        started = co_await starting;
    } catch (const std::exception&) {
        // An exception becomes a plain false, so the code below still runs and settles the future
        // for those who wait on it.
        started = false;
    }
    // detachNow may have emptied the map and a newer attach put its own start under this id; the
    // comparison leaves that entry alone.
    if (self && m_starting.value(id) == mine)
        m_starting.remove(id);
    // Done even when the controller is gone or the start is stale, because other callers may be
    // waiting on this future.
    mine.settle(started);
    co_return started;
}

// Resolves the launch, starts the process, initializes it and only then enters it in m_servers.
// Until that entry no one else knows the client, so each early exit after the start must dispose
// it here.
QCoro::Task<bool> ControllerEditorLanguage::startServer(LspServerConfig server, quint64 token)
{
    QPointer<ControllerEditorLanguage> self(this);
    // Held for the whole start, so replacing the tooling or destroying the controller during a
    // wait does not take it away.
    const std::shared_ptr<EditorLanguageTooling> tooling = m_tooling;
    auto resolving = tooling->resolveLaunch(server);
    std::optional<LspServerLaunch> launch = co_await resolving;
    if (!self || !m_generation.isCurrent(token))
        co_return false;
    if (!launch) {
        noteFailure(server.displayName + u" cannot be started on this machine"_s);
        co_return false;
    }
    if (!m_projectRoot)
        co_return false;
    launch->initializationOptions = initializationOptionsFor(server.id);
    // The first listed extension decides the default language id; value(0) gives an empty one when
    // the server lists no extension.
    launch->languageId = server.languageIdForExtension(server.extensions.value(0));
    launch->languageIds = server.languageIds;
    launch->workspacePath = *m_projectRoot;
    std::shared_ptr<LspConfig> client;
    try {
        auto starting = tooling->startServer(*launch);
        client = co_await starting;
    } catch (const std::exception& error) {
        const QString text = ErrorText::of(error);
        qDebug().noquote() << u"ControllerEditorLanguage: "_s + server.id + u" start failed \u2014 "_s + text;
        if (self)
            noteFailure(server.displayName + u" start failed \u2014 "_s + text);
        co_return false;
    }
    if (!client)
        co_return false;
    if (!self || !m_generation.isCurrent(token)) {
        disposeClient(client);
        co_return false;
    }
    std::exception_ptr failure;
    try {
        // A server that runs but never answers would otherwise hold up the attach and everyone
        // waiting for this id. The limit turns it into an ordinary failure.
        auto initializing = awaitWithTimeout(client->initialize(), initializeLimit);
        co_await initializing;
    } catch (...) {
        // Takes in exceptions of other types too, not just std::exception, and keeps the pointer
        // so the text can be read after the handler.
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = ErrorText::of(failure);
        qDebug().noquote() << u"ControllerEditorLanguage: "_s + server.id + u" initialize failed \u2014 "_s + text;
        disposeClient(client);
        if (self)
            noteFailure(server.displayName + u" initialize failed \u2014 "_s + text);
        co_return false;
    }
    if (!self || !m_generation.isCurrent(token)) {
        disposeClient(client);
        co_return false;
    }
    m_servers.insert(server.id, client);
    // onServerFailed measures the length of the run from this time. It stays after the server is
    // forgotten, until the next successful start or a detach.
    m_startedAtMs.insert(server.id, AppClock::instance().monotonicMs());
    wireServer(client, server.id);
    co_return true;
}

// The connections go before the client, so its disposal does not report back here. For an unknown
// id both takes come back empty and nothing happens.
void ControllerEditorLanguage::forgetServer(const QString& id)
{
    for (const QMetaObject::Connection& connection : m_subscriptions.take(id))
        disconnect(connection);
    if (const std::shared_ptr<LspConfig> client = m_servers.take(id))
        disposeClient(client);
}

void ControllerEditorLanguage::wireServer(const std::shared_ptr<LspConfig>& client, const QString& id)
{
    // Wiring an id a second time would otherwise handle each message twice.
    for (const QMetaObject::Connection& connection : m_subscriptions.take(id))
        disconnect(connection);
    // A server must be seen busy once before its idle report counts; an idle report at the very
    // start would otherwise begin the end of the pass.
    m_serverSeenAnalyzing.insert(id, false);
    auto* stdio = dynamic_cast<LspStdioConfig*>(client.get());
    if (!stdio)
        return; // an in-process client reports neither progress nor diagnostics
    // A failure is taken in after the client's own handling has ended: the
    // client goes with it.
    const QPointer<LspStdioConfig> failing(stdio);
    m_subscriptions.insert(
        id, {connect(stdio, &LspStdioConfig::analyzingChanged, this,
                     [this, id](bool analyzing) { onServerAnalyzing(id, analyzing); }),
             connect(stdio, &LspStdioConfig::messageReceived, this,
                     [this, id](const QVariantMap& message) { onServerMessage(id, message); }),
             connect(
                 stdio, &LspStdioConfig::failed, this,
                 [this, id, failing](const QString& reason) {
                     // The call is queued, so the client may have been forgotten or replaced under
                     // this id since the signal. Only a failure of the present one counts.
                     if (failing && m_servers.value(id).get() == failing.data())
                         onServerFailed(id, reason, true);
                 },
                 Qt::QueuedConnection)});
}

// Picks the wait by the number of restarts in a row. If restartDelays held three entries, the
// first three failures would wait for entries 0, 1 and 2, and the fourth would give up with a
// notice of 3 tries.
void ControllerEditorLanguage::onServerFailed(const QString& id, const QString& reason, bool wasRunning)
{
    forgetServer(id);
    syncAnalyzingFromServers();
    const qint64 now = AppClock::instance().monotonicMs();
    const qint64 ran = now - m_startedAtMs.value(id, now);
    // A long enough run clears the count. A failed restart passes false for wasRunning, since the
    // recorded start time is still that of the earlier run and could look like a long one.
    if (wasRunning && ran >= qint64(std::chrono::milliseconds(stableRunForgetsRestarts).count()))
        m_restartsInARow.remove(id);
    const int restarts = m_restartsInARow.value(id);
    QString name = id;
    for (const LspServerConfig& server : LspServerRegistry::all())
        if (server.id == id)
            name = server.displayName;
    if (restarts >= int(restartDelays.size())) {
        const QString notice = name
                               + u" stopped working and was not started again after %1 tries. Open the project "
                                 u"again to restart it."_s.arg(restarts);
        qWarning().noquote() << u"ControllerEditorLanguage: "_s + id + u" gave up — "_s + reason;
        // The entry also blocks the id: ensureServer answers false until forgetRestarts or
        // detachNow removes it.
        m_stoppedNotices.insert(id, notice);
        Q_EMIT serverStopped(notice);
        notify();
        return;
    }
    qDebug().noquote() << u"ControllerEditorLanguage: "_s + id + u" failed — "_s + reason + u"; starting it again"_s;
    m_restartsInARow.insert(id, restarts + 1);
    auto timer = std::shared_ptr<AppTimer>(AppClock::instance().createTimer());
    m_restartTimers.insert(id, timer);
    const quint64 token = m_generation.current();
    timer->start(restartDelays.at(size_t(restarts)), false, [this, id, token] {
        // Must precede the restart, because ensureServer answers false for an id that still has a
        // timer here.
        m_restartTimers.remove(id);
        GuardedScope::start(restartAfterFailure(id, token));
    });
    notify();
}

QCoro::Task<void> ControllerEditorLanguage::restartAfterFailure(QString id, quint64 token)
{
    QPointer<ControllerEditorLanguage> self(this);
    // The token dates from the failure, so a restart that comes due after a detach or a new attach
    // is dropped.
    auto queued = m_attachQueue.run<void>([self, id, token]() -> QCoro::Task<void> {
        if (!self || !self->m_generation.isCurrent(token))
            return []() -> QCoro::Task<void> { co_return; }();
        // The inner coroutine takes its values as parameters, which are copied into its frame;
        // captures would live in the lambda object, which is gone after the first wait.
        return [](QPointer<ControllerEditorLanguage> language, QString server, quint64 attach) -> QCoro::Task<void> {
            auto starting = language->ensureServer(server);
            const bool started = co_await starting;
            if (!language || !language->m_generation.isCurrent(attach))
                co_return;
            // A start that fails counts as one more failure: it waits longer,
            // up to the last try.
            if (!started && !language->m_stoppedNotices.contains(server) && !language->m_restartTimers.contains(server))
                language->onServerFailed(server, u"it could not be started again"_s, false);
            language->notify();
        }(self, id, token);
    });
    co_await queued;
}

void ControllerEditorLanguage::forgetRestarts(const QString& id)
{
    m_restartTimers.remove(id);
    m_restartsInARow.remove(id);
    m_stoppedNotices.remove(id);
}

std::optional<QString> ControllerEditorLanguage::stoppedServerNotice() const
{
    if (m_stoppedNotices.isEmpty())
        return std::nullopt;
    return QStringList(m_stoppedNotices.values()).join(u' ');
}

// Keeps the first reason of an attach, as later failures are often its consequences; attach and
// detach clear it.
void ControllerEditorLanguage::noteFailure(const QString& failure)
{
    if (!m_firstFailure)
        m_firstFailure = failure;
}

// Starts the file's server on demand. The result is null without a project, without a server for
// the file or after a failed start, and also when the server went away during the wait.
QCoro::Task<std::shared_ptr<LspConfig>> ControllerEditorLanguage::lspConfigForRelativePath(QString editorPath)
{
    if (!m_projectRoot)
        co_return std::shared_ptr<LspConfig>{};
    const std::optional<QString> id = ScrivEditorLanguageMapper::forRelativePath(editorPath).serverId;
    if (!id)
        co_return std::shared_ptr<LspConfig>{};
    QPointer<ControllerEditorLanguage> self(this);
    auto ensuring = ensureServer(*id);
    const bool running = co_await ensuring;
    if (!self || !running)
        co_return std::shared_ptr<LspConfig>{};
    co_return m_servers.value(*id);
}

// --- Diagnostics -----------------------------------------------------------------------

void ControllerEditorLanguage::onServerMessage(const QString& id, const QVariantMap& message)
{
    if (message.value(u"method"_s).toString() != u"textDocument/publishDiagnostics"_s)
        return;
    const QVariant paramsValue = message.value(u"params"_s);
    // Types are checked before use, so a message of another shape is dropped here instead of being
    // converted to empty values.
    if (paramsValue.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap params = paramsValue.toMap();
    const QVariant uri = params.value(u"uri"_s);
    if (uri.metaType().id() != QMetaType::QString || !m_projectRoot || m_projectRoot->isEmpty())
        return;
    const std::optional<QString> canonical = ScrivDiagnosticsBridge::canonicalPathFromLspUri(uri.toString());
    if (!canonical)
        return;
    const std::optional<QString> relative = ScrivDiagnosticsBridge::relativePathInProject(*canonical, *m_projectRoot);
    if (!relative)
        return;
    const QVariant raw = params.value(u"diagnostics"_s);
    // A missing or malformed list counts as empty, which clears the file's earlier entries just as
    // an empty list from the server does.
    const QVariantList list = raw.metaType().id() == QMetaType::QVariantList ? raw.toList() : QVariantList{};
    recordFileDiagnostics(ScrivDiagnosticsBridge::lspErrorsFromRawDiagnostics(list), *relative, id);
}

void ControllerEditorLanguage::recordFileDiagnostics(const QList<LspErrors>& errors, const QString& relativePath,
                                                     const QString& serverId)
{
    const QString path = slashedEditorPath(relativePath);
    // A report replaces the file's previous list instead of adding to it, so solved problems
    // disappear.
    m_fileLspDiagnostics.insert(path, errors);
    m_fileAnalyzerDiagnostics.insert(path, ScrivDiagnosticsBridge::toAnalyzerModels(errors, path, serverId));
    ++m_diagnosticsRevision;
    ScrivDiagnosticsBridge::publishWorkspaceDiagnostics(m_fileAnalyzerDiagnostics, analysisRoot(), analyzerStore());
    deferNotifyListeners();
}

QList<LspErrors> ControllerEditorLanguage::lspDiagnosticsForRelative(const QString& editorPath) const
{
    return m_fileLspDiagnostics.value(slashedEditorPath(editorPath));
}

// --- The initial analysis pass ----------------------------------------------------------

void ControllerEditorLanguage::onServerAnalyzing(const QString& id, bool analyzing)
{
    if (analyzing) {
        m_serverSeenAnalyzing.insert(id, true);
        // New work cancels the idle wait, so a short gap between two progress reports does not end
        // the pass.
        if (m_initialAnalysisIdleTimer)
            m_initialAnalysisIdleTimer->stop();
        if (!m_initialAnalysisPassComplete)
            clearScrivEditorLspPrimed();
    } else if (m_serverSeenAnalyzing.value(id)) {
        scheduleInitialAnalysisPassAfterIdle(id);
    }
    syncAnalyzingFromServers();
}

// Feeds the analysing flag only until the initial pass is complete. The map holds no null clients,
// since startServer returns before the entry when it gets none.
void ControllerEditorLanguage::syncAnalyzingFromServers()
{
    if (m_initialAnalysisPassComplete)
        return;
    const bool busy = std::any_of(m_servers.cbegin(), m_servers.cend(),
                                  [](const std::shared_ptr<LspConfig>& client) { return client->activeProgressCount() > 0; });
    analyzerStore().setAnalyzing(busy);
}

void ControllerEditorLanguage::scheduleInitialAnalysisPassAfterIdle(const QString& id)
{
    if (!m_initialAnalysisIdleTimer)
        m_initialAnalysisIdleTimer = AppClock::instance().createTimer();
    // The state is checked again when the time is up, because a detach, a restart or new progress
    // may have come in between.
    m_initialAnalysisIdleTimer->start(initialAnalysisIdle, false, [this, id] {
        if (m_status != EditorLanguageStatus::ready || m_initialAnalysisPassComplete)
            return;
        const std::shared_ptr<LspConfig> client = m_servers.value(id);
        if (!analyzerStore().isAnalyzing() && (!client || client->activeProgressCount() == 0))
            maybeCompleteInitialAnalysisPass(id);
    });
}

void ControllerEditorLanguage::maybeCompleteInitialAnalysisPass(const QString& id)
{
    if (m_initialAnalysisPassComplete)
        return;
    // While a Dart server runs, only its own idle ends the pass; another server that falls quiet
    // earlier is ignored.
    if (m_servers.contains(dartId) && id != dartId)
        return;
    m_initialAnalysisPassComplete = true;
    if (m_analysisPassFallbackTimer)
        m_analysisPassFallbackTimer->stop();
    m_statusMessage = u"Language services ready"_s;
    notify();
}

// Ends the pass for a Dart server that never reports progress, as the other way needs it to be
// seen busy and then idle.
void ControllerEditorLanguage::scheduleAnalysisPassFallback()
{
    if (!m_analysisPassFallbackTimer)
        m_analysisPassFallbackTimer = AppClock::instance().createTimer();
    m_analysisPassFallbackTimer->start(analysisPassFallback, false, [this] {
        if (m_status != EditorLanguageStatus::ready || m_initialAnalysisPassComplete)
            return;
        m_initialAnalysisPassComplete = true;
        m_statusMessage = u"Language services ready"_s;
        notify();
    });
}

// The timers are stopped but kept, and the next attach uses them again.
void ControllerEditorLanguage::disposeAnalyzingSignals()
{
    if (m_initialAnalysisIdleTimer)
        m_initialAnalysisIdleTimer->stop();
    if (m_analysisPassFallbackTimer)
        m_analysisPassFallbackTimer->stop();
    for (const QList<QMetaObject::Connection>& connections : std::as_const(m_subscriptions))
        for (const QMetaObject::Connection& connection : connections)
            disconnect(connection);
    m_subscriptions.clear();
    m_serverSeenAnalyzing.clear();
}

void ControllerEditorLanguage::setInitialAnalysisPassCompleteForTesting(bool complete)
{
    if (complete == m_initialAnalysisPassComplete)
        return;
    m_initialAnalysisPassComplete = complete;
    notify();
}

// --- Paths -----------------------------------------------------------------------------

std::optional<QString> ControllerEditorLanguage::absolutePathForRelative(const QString& editorPath) const
{
    // Tried first, because an encoded external path names a file outside the project and must not
    // be joined to its root.
    if (const std::optional<QString> external = IdeExternalEditorPathHelper::decodeAbsolute(editorPath))
        return QDir::cleanPath(*external);
    const QString path = slashedEditorPath(editorPath);
    std::optional<QString> base = m_projectRoot;
    if (!base)
        base = appContainer().read(ideSessionController).lastExportPath();
    // Without any base the path comes back with forward slashes but still relative, so the result
    // is not absolute in every case.
    if (!base || base->isEmpty())
        return path;
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // A tab path never leads out of the project.
    return safeJoin(*base, path);
}

// --- Notifications and the editor's attachment ---------------------------------------------

void ControllerEditorLanguage::notify(bool deferred)
{
    if (deferred)
        runAfterCurrentWork(this, [this] { Q_EMIT changed(); });
    else
        Q_EMIT changed();
}

void ControllerEditorLanguage::deferNotifyListeners()
{
    // Several reports before the next frame share one signal: ten files reported in a burst give a
    // single changed().
    if (m_notifyPending)
        return;
    m_notifyPending = true;
    FrameScheduler::instance().addPostFrameCallback(this, [this] {
        // Reset before the signal, so a listener that causes another report gets a new callback
        // for it.
        m_notifyPending = false;
        Q_EMIT changed();
    });
}

void ControllerEditorLanguage::acquireScrivEditorLspAttachment()
{
    // Only the step from 0 to 1 is announced; a second editor raises the count to 2 without a
    // signal.
    if (m_attachments++ == 0)
        Q_EMIT changed();
}

void ControllerEditorLanguage::releaseScrivEditorLspAttachment(bool deferNotify)
{
    // A detach or restart sets the count to zero while editors may still hold an attachment; their
    // late release must not make it negative.
    if (m_attachments <= 0)
        return;
    if (--m_attachments > 0)
        return;
    if (!deferNotify) {
        Q_EMIT changed();
        return;
    }
    runAfterCurrentWork(this, [this] {
        // An editor may have attached again before this runs, and then there is no loss to
        // announce.
        if (m_attachments == 0)
            Q_EMIT changed();
    });
}

void ControllerEditorLanguage::setActiveScrivEditorCanonicalPath(const std::optional<QString>& path, bool deferNotify)
{
    const std::optional<QString> canonical = path ? std::optional<QString>(lspCanonicalFilePath(*path)) : std::nullopt;
    if (canonical == m_activePath)
        return;
    m_activePath = canonical;
    // Primed holds for the active file alone, so switching tabs drops it until the new file is
    // marked.
    if (m_primedPath && m_primedPath != m_activePath)
        m_primedPath.reset();
    notify(deferNotify);
}

void ControllerEditorLanguage::markScrivEditorLspPrimed(const QString& path)
{
    // A report that comes before the pass is complete or with no editor attached is ignored, as is
    // one for a tab that is no longer active.
    if (!isWorkspaceAnalysisReady() || m_attachments <= 0)
        return;
    const QString canonical = lspCanonicalFilePath(path);
    if (m_activePath != canonical || m_primedPath == canonical)
        return;
    m_primedPath = canonical;
    Q_EMIT changed();
}

void ControllerEditorLanguage::clearScrivEditorLspPrimed()
{
    if (!m_primedPath)
        return;
    m_primedPath.reset();
    Q_EMIT changed();
}

bool ControllerEditorLanguage::isWorkspaceAnalysisReady() const
{
    return m_status == EditorLanguageStatus::ready && m_initialAnalysisPassComplete;
}

// After a switch from `a.dart` to `b.dart` this is false until markScrivEditorLspPrimed has been
// called for `b.dart`, even though the servers are ready.
bool ControllerEditorLanguage::isLspInteractiveReady() const
{
    return isWorkspaceAnalysisReady() && m_attachments > 0 && m_activePath && m_primedPath
        && *m_primedPath == *m_activePath;
}
