/*
 * Drives one index run through the sidecar: start it, check its health, read its version, scan the
 * project, then read the version again. Progress, counts and errors are kept in members that the
 * label and percentage methods turn into user text. Each run takes a generation number and
 * compares it after every await, so a superseded run stops without writing. Attaching a project
 * and changing the preferences start runs through startSync(), which doesn't wait for the result.
 */
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "infra/locale/get_storage_helper.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/ai/agent/cursor_workspace_client.h"
#include "model/ai/ai_path_display_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QPointer>

#include <chrono>
#include <cmath>
#include <exception>

namespace {

constexpr std::chrono::milliseconds liveVersionProbeLimit{3000};

const QString notRespondingText =
    QString::fromUtf8("AI runtime is not responding. Open Runtime setup \u2192 reinstall AI assistant, then tap Sync.");

// A missing value, a value that isn't a bool and a storage exception all give true, so both
// preferences are on until a stored false says otherwise.
bool storedFlag(const char* key)
{
    try {
        const QVariant value = appContainer().read(localKeyValueStore).getByKey(QLatin1String(key));
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
    } catch (...) {
    }
    return true;
}

// A failed write is swallowed: the new setting still holds in memory, but the next start reads
// whatever was stored before.
void storeFlag(const char* key, bool value)
{
    try {
        appContainer().read(localKeyValueStore).setByKey(QLatin1String(key), value);
    } catch (...) {
    }
}

// Rethrows to sort the failure by type. The "Bad state: " prefix added here is taken off again by
// friendlyIndexError() unless an earlier match there replaces the whole text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CursorClientStateError& error) {
        return QStringLiteral("Bad state: ") + ErrorText::of(error);
    } catch (...) {
        return ErrorText::of(std::current_exception());
    }
}

QString removeFirst(QString text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
    return text;
}

} // namespace

ControllerCursorWorkspace::ControllerCursorWorkspace()
    : m_autoIndex(storedFlag(autoIndexKey))
    , m_respectIgnore(storedFlag(respectIgnoreKey))
{
}

void ControllerCursorWorkspace::attachProject(const std::optional<QString>& projectRoot)
{
    std::optional<QString> root;
    if (projectRoot) {
        // For example, " C:\work\app " becomes "C:/work/app", and a text of spaces only leaves
        // root empty.
        QString normalised = projectRoot->trimmed();
        normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!normalised.isEmpty())
            root = normalised;
    }
    // Compared after normalising, so the same folder written with other slashes neither clears the
    // result nor disturbs a running scan.
    if (root == m_projectRoot)
        return;
    m_generation.invalidate();
    m_projectRoot = root;
    m_errorText.reset();
    m_phase = CodebaseIndexPhase::idle;
    m_progressDone = m_progressTotal = m_fileCount = m_symbolEntryCount = 0;
    m_lastSynced.reset();
    m_liveVersion.reset();
    m_stepText.reset();
    Q_EMIT changed();
    if (m_autoIndex && m_projectRoot)
        startSync();
}

// Unlike deleteIndex(), this forgets the project as well, so attaching the same folder afterwards
// counts as a change. The two preferences stay.
void ControllerCursorWorkspace::reset()
{
    m_generation.invalidate();
    m_projectRoot.reset();
    m_lastSynced.reset();
    m_errorText.reset();
    m_liveVersion.reset();
    m_stepText.reset();
    m_phase = CodebaseIndexPhase::idle;
    m_progressDone = m_progressTotal = m_fileCount = m_symbolEntryCount = 0;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerCursorWorkspace::sync()
{
    auto run = refreshStatus(true);
    co_await run;
}

void ControllerCursorWorkspace::startSync()
{
    GuardedScope::start(sync());
}

QCoro::Task<std::optional<QString>> ControllerCursorWorkspace::probeLiveVersion()
{
    auto probe = appContainer().read(cursorAgentRuntime).grpc().probeHealth(liveVersionProbeLimit);
    const std::optional<CursorHealth> health = co_await probe;
    // A blank version is treated like no answer. The text is returned untrimmed;
    // aiRuntimeVersionLabel() trims it.
    if (!health || health->version.trimmed().isEmpty())
        co_return std::nullopt;
    co_return health->version;
}

QCoro::Task<void> ControllerCursorWorkspace::refreshStatus(bool force)
{
    if (m_phase == CodebaseIndexPhase::indexing && !force)
        co_return;
    // Reached, for example, when auto-index is switched on with no project attached: the view then
    // shows this error and no sidecar call is made.
    if (!m_projectRoot || m_projectRoot->trimmed().isEmpty()) {
        m_phase = CodebaseIndexPhase::error;
        m_errorText = QStringLiteral("No project folder");
        Q_EMIT changed();
        co_return;
    }
    const quint64 run = m_generation.next();
    // The folder and the ignore setting are copied before the first await, so later changes affect
    // the next run and not this one.
    const QString root = *m_projectRoot;
    const bool respectIgnore = m_respectIgnore;
    QPointer<ControllerCursorWorkspace> self(this);
    m_phase = CodebaseIndexPhase::indexing;
    m_errorText.reset();
    m_progressDone = 0;
    m_progressTotal = 100;
    m_stepText = QString::fromUtf8("Starting AI runtime\u2026");
    Q_EMIT changed();
    // Listeners see two steps at once: 0 of 100, which percentComplete() shows as 5, and then 20.
    m_progressDone = 20;
    Q_EMIT changed();

    // Has to be asked after each co_await and before any member is touched. The pointer comes
    // first, since the generation can't be read from a destroyed controller.
    const auto stale = [&] { return !self || !m_generation.isCurrent(run); };
    // C++ doesn't allow co_await inside a catch handler, so the exception is kept here and dealt
    // with below, where the version is probed again.
    std::exception_ptr failure;
    try {
        auto running = appContainer().read(cursorAgentRuntime).sidecar().ensureRunning(true);
        co_await running;
        if (stale())
            co_return;
        auto healthy = appContainer().read(cursorAgentRuntime).sidecar().isHealthy();
        // An unhealthy sidecar is turned into an exception so that it takes the same path as a
        // failed start or scan.
        if (!(co_await healthy))
            throw std::runtime_error(notRespondingText.toStdString());
        if (stale())
            co_return;
        auto version = probeLiveVersion();
        std::optional<QString> live = co_await version;
        if (stale())
            co_return;
        m_liveVersion = live;
        m_progressDone = 40;
        m_stepText = QString::fromUtf8("Scanning project files\u2026");
        Q_EMIT changed();
        auto scan = appContainer().read(cursorAgentRuntime).workspace().syncIndex(root, respectIgnore);
        const CursorWorkspaceIndexResult result = co_await scan;
        if (stale())
            co_return;
        m_fileCount = result.fileCount;
        m_symbolEntryCount = result.symbolEntryCount;
        m_progressDone = 100;
        m_progressTotal = 100;
        m_lastSynced = AppClock::instance().nowUtc();
        // The result is stored before the second version probe, but changed() follows only at the
        // end of the method, so listeners hear of the phase and the version together.
        m_phase = CodebaseIndexPhase::ready;
        m_errorText.reset();
        m_stepText.reset();
        auto again = probeLiveVersion();
        live = co_await again;
        if (stale())
            co_return;
        m_liveVersion = live;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A superseded run must not report its failure over the state of the newer one.
        if (stale())
            co_return;
        m_phase = CodebaseIndexPhase::error;
        m_errorText = friendlyIndexError(failureText(failure));
        m_stepText.reset();
        auto version = probeLiveVersion();
        const std::optional<QString> live = co_await version;
        if (stale())
            co_return;
        m_liveVersion = live;
        // Set after a failure too, so lastSynced() gives the end of the latest finished run, not
        // only of a successful one.
        m_lastSynced = AppClock::instance().nowUtc();
    }
    if (!stale())
        Q_EMIT changed();
}

// Also makes a running scan stale, otherwise its result would bring the index back. The project
// stays attached and percentComplete() falls to 0, which blocks the chat until the next sync.
void ControllerCursorWorkspace::deleteIndex()
{
    m_generation.invalidate();
    m_phase = CodebaseIndexPhase::idle;
    m_progressDone = m_progressTotal = m_fileCount = m_symbolEntryCount = 0;
    m_lastSynced.reset();
    m_errorText.reset();
    m_stepText.reset();
    Q_EMIT changed();
}

void ControllerCursorWorkspace::setAutoIndexEnabled(bool enabled)
{
    if (enabled == m_autoIndex)
        return;
    m_autoIndex = enabled;
    storeFlag(autoIndexKey, enabled);
    Q_EMIT changed();
    // Switching on starts a forced run at once; switching off leaves a run that is under way to
    // finish.
    if (enabled)
        startSync();
}

void ControllerCursorWorkspace::setRespectIgnoreFiles(bool respect)
{
    if (respect == m_respectIgnore)
        return;
    m_respectIgnore = respect;
    storeFlag(respectIgnoreKey, respect);
    Q_EMIT changed();
    // With auto-index off the new setting waits for the next sync.
    if (m_autoIndex)
        startSync();
}

int ControllerCursorWorkspace::percentComplete() const
{
    switch (m_phase) {
    case CodebaseIndexPhase::ready:
        return 100;
    case CodebaseIndexPhase::indexing: {
        if (m_progressTotal < 1)
            return 8;
        const long rounded = std::lround(double(m_progressDone) / double(m_progressTotal) * 100.0);
        // Held between 5 and 99 while indexing: 0 of 100 shows 5, 40 of 100 shows 40, and 100 of
        // 100 shows 99. The value 100 is thus kept for a finished index, which
        // aiChatSendBlockReason() relies on.
        return int(std::clamp(rounded, 5L, 99L));
    }
    case CodebaseIndexPhase::idle:
        // An index kept from an earlier run counts as whole.
        return m_fileCount > 0 ? 100 : 0;
    case CodebaseIndexPhase::error:
        break;
    }
    return 0;
}

QString ControllerCursorWorkspace::statusLabel() const
{
    switch (m_phase) {
    case CodebaseIndexPhase::idle:
        return QStringLiteral("Not indexed");
    case CodebaseIndexPhase::indexing:
        return m_stepText.value_or(QString::fromUtf8("Syncing\u2026"));
    case CodebaseIndexPhase::ready:
        return m_fileCount >= 1 ? QString::number(m_fileCount) + QStringLiteral(" files indexed") : QStringLiteral("Ready");
    case CodebaseIndexPhase::error:
        break;
    }
    return QStringLiteral("Index error");
}

QString ControllerCursorWorkspace::aiRuntimeVersionLabel() const
{
    const QString expected = CursorSidecarProcess::expectedVersion;
    const QString live = m_liveVersion.value_or(QString()).trimmed();
    if (live == expected)
        return QStringLiteral("AI runtime v") + live;
    if (!live.isEmpty())
        return QStringLiteral("AI runtime v") + live + QStringLiteral(" (updating to v") + expected + QString::fromUtf8("\u2026)");
    return QStringLiteral("AI runtime v") + expected;
}

std::optional<QString> ControllerCursorWorkspace::aiChatSendBlockReason() const
{
    const int percent = percentComplete();
    // Judged by the percentage alone, so the error phase and an idle view without files, both at
    // 0, block sending as well.
    if (percent < 100)
        return QStringLiteral("Codebase indexing is still ") + QString::number(percent) + QStringLiteral("%. Please wait.");
    return std::nullopt;
}

// The first match wins, and the matched texts are replaced as a whole. Anything else, such as the
// not-responding text from refreshStatus(), is shown after prefix removal and path clean-up.
QString ControllerCursorWorkspace::friendlyIndexError(const QString& failureText)
{
    const QString notReady =
        QStringLiteral("AI runtime is not ready. Open Runtime setup, reinstall the AI assistant, then restart Orvane Rezidez.");
    if (failureText.contains(QLatin1String("cursor_sidecar")) || failureText.contains(QLatin1String("AI runtime did not start")))
        return notReady;
    if (failureText.contains(QLatin1String("TimeoutException")) || failureText.contains(QLatin1String("timed out")))
        return QStringLiteral("Workspace scan timed out. Try Sync again.");
    if (failureText.contains(QLatin1String("missing_api_key")))
        return QStringLiteral("AI chat is temporarily unavailable. Try again in a moment.");
    // "Bad state: channel closed" becomes "channel closed"; only the first occurrence of each
    // prefix is removed.
    const QString stripped = removeFirst(removeFirst(failureText, QStringLiteral("Bad state: ")), QStringLiteral("StateError: "));
    return AiPathDisplayHelper::sanitizeText(stripped);
}
