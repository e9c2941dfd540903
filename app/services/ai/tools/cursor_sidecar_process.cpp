#include "services/ai/tools/cursor_sidecar_process.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/user_home.h"
#include "infra/json/json_variant.h"
#include "infra/logging/log_categories.h"
#include "infra/process/orvane_process.h"
#include "infra/process/safe_process_helper.h"
#include "infra/process/unix_socket_listeners.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"
#include "remote/cursor/cursor_grpc_channel.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "services/ai/tools/cursor_api_key_resolver.h"
#include "services/project/orvane_stack_meta_helper.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "orvane/platform/ai_usage_billing.h"
#include "orvane/platform/pid_handle.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <csignal>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// One line of JSON; text that is not UTF-8 is replaced rather than refused.
template <typename Json>
QString compactJson(const Json& json)
{
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const QString launchTokenFile = u".orvane-launch-token"_s;
// A digest of the model settings the running sidecar was started with.
const QString modelSettingsFile = u".orvane-model-settings"_s;
const QString refusedText = u"AI runtime refused to start. Try Runtime setup \u2192 reinstall."_s;
const QString blockedText = u"AI runtime is not responding during an active turn. Tap Retry."_s;

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

void console(const QString& line)
{
    qCDebug(lcAgent).noquote() << line;
}

void consoleFailure(const QString& line)
{
    qCWarning(lcAgent).noquote() << line;
}

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    auto waiting = AppClock::instance().delay(duration);
    co_await waiting;
}

// Clears the flag on every way out of a start.
struct StartingGuard {
    bool& starting;
    ~StartingGuard() { starting = false; }
};

QString freshLaunchToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QString settingValue(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key)).trimmed();
}

// The model settings a sidecar reads once, at its start, with the backend's
// address it reports usage to, as a digest (the key is never written anywhere).
QString modelSettingsDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* key : {SettingKey::modelEndpointBaseUrl, SettingKey::modelName, SettingKey::modelApiKey,
                            SettingKey::endpointTemplate, SettingKey::endpointHostSuffix}) {
        hash.addData(settingValue(key).toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString readManagedFile(const QString& name)
{
    try {
        QFile file(BundledCursorSidecarHelper::managedRoot() + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readAll()).trimmed();
    } catch (const std::exception&) {
    }
    return {};
}

void writeManagedFile(const QString& name, const QString& text)
{
    try {
        QFile file(BundledCursorSidecarHelper::managedRoot() + u'/' + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(text.toLatin1());
        }
    } catch (const std::exception&) {
    }
}

// The host's agent key is never handed to the sidecar.
const QString hostKeyVariable = QString::fromLatin1(CursorApiKeyResolver::hostKeyVariable);

// The process the program started as its sidecar, so that a later instance
// of the program (sharing this folder) knows it: "pid start-time".
const QString sidecarProcessFile = u".orvane-sidecar-process"_s;

// When the process started, in clock ticks since boot (/proc/<pid>/stat); none
// when it has gone or the system does not say.
std::optional<quint64> startTimeOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ..." with the start time the 22nd field; comm
    // may hold spaces and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    bool ok = false;
    const quint64 start = fields.size() > 19 ? fields.at(19).toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

void recordStartedProcess(qint64 pid, std::optional<quint64> started)
{
    if (started)
        writeManagedFile(sidecarProcessFile, u"%1 %2"_s.arg(pid).arg(*started));
}

// Whether `pid` runs the installed sidecar script (an earlier version of it
// may still listen after an upgrade): it may be stopped, never trusted.
bool runsTheSidecarScript(qint64 pid)
{
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> words = cmdline.readAll().split('\0');
    const QByteArray script = QFile::encodeName(BundledCursorSidecarHelper::serverScriptPath());
    return words.size() >= 2 && words.at(1) == script;
}

} // namespace

CursorSidecarProcess::CursorSidecarProcess(CursorGrpcClient& client)
    : m_client(client)
{
}

QString CursorSidecarProcess::launchToken() const
{
    // A sidecar left by an earlier run of the application answers the token
    // it was started with; reading it back lets this run reuse that sidecar.
    if (!m_launchToken)
        m_launchToken = readManagedFile(launchTokenFile);
    return *m_launchToken;
}

void CursorSidecarProcess::rememberLaunchToken(const QString& token)
{
    m_launchToken = token;
    writeManagedFile(launchTokenFile, token);
    writeManagedFile(modelSettingsFile, modelSettingsDigest());
}

bool CursorSidecarProcess::startedWithOtherModelSettings() const
{
    // A sidecar whose settings are not on record is taken as it is.
    const QString recorded = readManagedFile(modelSettingsFile);
    return !recorded.isEmpty() && recorded != modelSettingsDigest();
}

qint64 CursorSidecarProcess::childPid() const
{
    return m_child ? m_child->pid() : 0;
}

QString CursorSidecarProcess::withNodeHeapLimit(const QString& nodeOptions)
{
    const QString existing = nodeOptions.trimmed();
    if (existing.contains(u"max-old-space-size"_s))
        return existing;
    const QString limit = u"--max-old-space-size=8192"_s;
    return existing.isEmpty() ? limit : existing + u' ' + limit;
}

QString CursorSidecarProcess::signalNote(int exitCode)
{
    switch (exitCode) {
    case 6:
        return u" [SIGABRT \u2014 Node/native abort, not Orvane SIGTERM]"_s;
    case 9:
        return u" [SIGKILL]"_s;
    case 15:
        return u" [SIGTERM \u2014 likely Orvane recycle]"_s;
    case 134:
        return u" [128+SIGABRT]"_s;
    case 143:
        return u" [128+SIGTERM]"_s;
    default:
        return {};
    }
}

QMap<QString, QString> CursorSidecarProcess::sidecarEnvironment(QMap<QString, QString> base, const QString& socketPath)
{
    base.remove(u"CURSOR_SIDECAR_GRPC_HOST"_s);
    base.remove(u"CURSOR_SIDECAR_GRPC_PORT"_s);
    base.insert(socketVariable, socketPath);
    // The run logs go below the application's home, as the program reads them.
    if (const std::optional<QString> root = UserHome::applicationHomeOverride())
        base.insert(u"ORVANE_HOME"_s, *root);
    base.insert(u"NODE_OPTIONS"_s, withNodeHeapLimit(base.value(u"NODE_OPTIONS"_s)));
    // The model endpoint the agent loop talks to. Without a configured one the
    // sidecar has none (a turn then fails with "model_endpoint_missing"):
    // nothing is sent anywhere unless the user points it somewhere.
    const std::pair<const char*, QString> model[] = {
        {SettingKey::modelEndpointBaseUrl, u"ORVANE_MODEL_ENDPOINT_BASE_URL"_s},
        {SettingKey::modelName, u"ORVANE_MODEL_NAME"_s},
    };
    for (const auto& [key, variable] : model) {
        const QString value = settingValue(key);
        if (value.isEmpty())
            base.remove(variable);
        else
            base.insert(variable, value);
    }
    // Where the sidecar reports a run's usage at its end: an address, not a
    // secret (the run token the report carries is the credential, and it
    // travels with the turn).
    const bool backendAddressed = !settingValue(SettingKey::endpointTemplate).isEmpty()
                                  || !settingValue(SettingKey::endpointHostSuffix).isEmpty();
    if (backendAddressed)
        base.insert(runUsageVariable,
                    AppConstant::callableEndpointUrl(orvane::platform::AiUsageBilling::runUsageEndpoint));
    else
        base.remove(runUsageVariable);
    // Where the agent's commands run: without these folders, and where there
    // is no sandbox, under the command reaper.
    base.insert(u"ORVANE_AGENT_HIDDEN_FOLDERS"_s,
                compactJson(JsonVariant::toJson(QVariant(foldersHiddenFromCommands()))));
    // Where the sidecar finds the bridge's address and token for a project;
    // the sidecar keeps it from the commands as well.
    base.insert(u"ORVANE_AGENT_BRIDGE_FOLDER"_s, OrvaneStackMetaHelper::bridgeFolder());
    if (const std::optional<QString> reaper = commandReaperPath())
        base.insert(u"ORVANE_AGENT_REAPER"_s, *reaper);
    for (const QString& variable : secretVariables())
        base.remove(variable);
    return CursorApiKeyResolver::withoutHostApiKey(std::move(base));
}

// The folders the agent's commands are kept from: the program's own (settings,
// data, caches, runtime files), the user's home and the user's runtime
// folder (the session's sockets: its message bus, its key ring).
QStringList CursorSidecarProcess::foldersHiddenFromCommands()
{
    QStringList folders{AppPaths::configDir(),  AppPaths::dataDir(), AppPaths::cacheDir(),
                        AppPaths::runtimeDir(), AppPaths::tempDir(), qEnvironmentVariable("HOME"),
                        qEnvironmentVariable("XDG_RUNTIME_DIR")};
    if (const std::optional<QString> root = UserHome::applicationHomeOverride())
        folders << *root;
    if (const std::optional<QString> home = UserHome::realUserHome())
        folders << *home;
    QStringList kept;
    for (const QString& folder : folders)
        if (QDir::isAbsolutePath(folder) && !kept.contains(QDir::cleanPath(folder)))
            kept << QDir::cleanPath(folder);
    return kept;
}

std::optional<QString> CursorSidecarProcess::commandReaperPath()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u"/orvane_command_reaper"_s;
#ifdef ORVANE_COMMAND_REAPER_BUILD_PATH
    candidates << QStringLiteral(ORVANE_COMMAND_REAPER_BUILD_PATH);
#endif
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return std::nullopt;
}

bool CursorSidecarProcess::isSidecarProcess(qint64 pid) const
{
    if (pid <= 0)
        return false;
    if (m_childPids.contains(pid))
        return true;
    // One an instance of the program started with this folder and that still runs.
    const QStringList recorded = readManagedFile(sidecarProcessFile).split(u' ');
    const std::optional<quint64> started = startTimeOf(pid);
    return recorded.size() == 2 && recorded.at(0).toLongLong() == pid && started
        && recorded.at(1).toULongLong() == *started;
}

const QStringList& CursorSidecarProcess::secretVariables()
{
    static const QStringList names{launchTokenVariable, u"AI_TURN_RUN_SECRET"_s, u"ORVANE_MODEL_API_KEY"_s, hostKeyVariable};
    return names;
}

QByteArray CursorSidecarProcess::sidecarSecrets(const QString& launchToken)
{
    // Keys in name order, so the line is the same for the same values.
    nlohmann::json secrets{{"launchToken", launchToken.toStdString()}};
    const QString runSecret = AppConstant::aiTurnRunSecret().trimmed();
    if (!runSecret.isEmpty())
        secrets["runSecret"] = runSecret.toStdString();
    const QString modelKey = settingValue(SettingKey::modelApiKey);
    if (!modelKey.isEmpty())
        secrets["modelApiKey"] = modelKey.toStdString();
    return compactJson(secrets).toUtf8() + '\n';
}

QCoro::Task<void> CursorSidecarProcess::locked(std::function<QCoro::Task<void>()> operation)
{
    auto queued = m_lock.run<void>(std::move(operation));
    co_await queued;
}

QCoro::Task<void> CursorSidecarProcess::ensureRunning(bool allowRestart)
{
    return locked([this, allowRestart]() { return ensureRunningBody(allowRestart); });
}

QCoro::Task<SidecarHealthSnapshot> CursorSidecarProcess::probeHealth()
{
    auto probing = m_client.probeHealth(healthProbeLimit);
    const std::optional<CursorHealth> answer = co_await probing;
    SidecarHealthSnapshot snapshot;
    if (!answer)
        co_return snapshot;
    snapshot.probeFailed = false;
    const QString version = answer->version.trimmed();
    if (!version.isEmpty())
        snapshot.version = version;
    snapshot.activeRuns = answer->activeRuns;
    snapshot.pendingSends = answer->pendingSends;
    co_return snapshot;
}

QCoro::Task<bool> CursorSidecarProcess::ensureHealthy()
{
    auto running = ensureRunning(true);
    co_await running;
    auto healthy = isHealthy();
    bool isHealthyNow = co_await healthy;
    if (!isHealthyNow) {
        auto reload = reloadIfUnhealthy(QStringLiteral("grpc_client"));
        co_await reload;
        auto again = isHealthy();
        isHealthyNow = co_await again;
    }
    co_return isHealthyNow;
}

QCoro::Task<bool> CursorSidecarProcess::isHealthy()
{
    constexpr int probes = 3;
    for (int probe = 0; probe < probes; ++probe) {
        auto probing = probeHealth();
        const SidecarHealthSnapshot snapshot = co_await probing;
        if (snapshot.version == expectedVersion)
            co_return true;
        if (probe + 1 < probes) {
            auto gap = pause(healthProbeGap);
            co_await gap;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> CursorSidecarProcess::probeLiveVersion()
{
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    co_return snapshot.version;
}

QCoro::Task<bool> CursorSidecarProcess::shouldRefuseRecycle()
{
    if (m_protectedSessions > 0 || m_starting)
        co_return true;
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    co_return snapshot.hasLiveWork();
}

QCoro::Task<bool> CursorSidecarProcess::appearsWedgedOrBusy()
{
    if (m_protectedSessions > 0)
        co_return true;
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    co_return snapshot.probeFailed || snapshot.hasLiveWork();
}

QCoro::Task<void> CursorSidecarProcess::ensureRunningBody(bool allowRestart)
{
    auto refusing = shouldRefuseRecycle();
    const bool refuse = co_await refusing;
    auto healthy = isHealthy();
    if (co_await healthy) {
        // The sidecar reads the model settings when it starts: after they
        // changed, an idle one is started again so that they apply.
        if (refuse || !allowRestart || !startedWithOtherModelSettings())
            co_return;
        console(u"CursorSidecarProcess.ensureRunning: model settings changed \u2014 restarting the AI runtime"_s);
        auto recycling = recycle(u"settings"_s);
        co_await recycling;
        co_return;
    }
    const bool mayRestart = !refuse && (m_protectedSessions == 0 || allowRestart);
    if (mayRestart) {
        auto stale = reconcileStaleInstall();
        co_await stale;
        auto installing = install();
        co_await installing;
        if (allowRestart && !refuse) {
            auto listener = reconcileStaleListener();
            co_await listener;
        }
    }
    auto again = isHealthy();
    if (co_await again)
        co_return;
    if (mayRestart) {
        console(u"CursorSidecarProcess.ensureRunning: unreachable sidecar \u2014 respawning"_s);
        if (m_protectedSessions == 0) {
            m_starting = true;
            StartingGuard guard{m_starting};
            AiCursorTransportMetricsHelper::logSidecarRecycle(u"health"_s);
            auto spawning = spawn();
            if (co_await spawning) {
                auto waiting = waitForHealthy();
                co_await waiting;
                co_return;
            }
            const QString failure = m_lastFailure.value_or(QString());
            throw CursorClientStateError(failure.trimmed().isEmpty() ? refusedText : failure);
        }
        console(u"CursorSidecarProcess.ensureRunning: health recycle blocked (protected=%1)"_s.arg(m_protectedSessions));
        throw CursorClientStateError(blockedText);
    }
    for (int retry = 0; retry < unhealthyRetries; ++retry) {
        auto gap = pause(unhealthyRetryGap);
        co_await gap;
        auto retrying = isHealthy();
        if (co_await retrying)
            co_return;
    }
    console(u"CursorSidecarProcess.ensureRunning: unhealthy \u2014 refusing restart (protected=%1 refuseRecycle=%2 allowRestart=%3 starting=%4)"_s
                .arg(flag(m_protectedSessions > 0), flag(refuse), flag(allowRestart), flag(m_starting)));
    throw CursorClientStateError(u"AI runtime is not responding"_s
                                 + (m_protectedSessions > 0 ? u" (turn in progress)"_s : QString())
                                 + u". Open Runtime setup \u2192 reinstall AI assistant, then retry."_s);
}

QCoro::Task<void> CursorSidecarProcess::install()
{
    try {
        auto installing = BundledCursorSidecarHelper::ensureInstalled();
        co_await installing;
    } catch (const RuntimeInstallException& error) {
        throw CursorClientStateError(error.message());
    }
}

QCoro::Task<void> CursorSidecarProcess::reconcileStaleInstall()
{
    try {
        auto checking = BundledCursorSidecarHelper::needsSetup();
        if (!co_await checking)
            co_return;
        auto installing = BundledCursorSidecarHelper::ensureInstalled();
        co_await installing;
    } catch (const std::exception& error) {
        consoleFailure(u"CursorSidecarProcess._reconcileStaleInstall: "_s + ErrorText::of(error));
    }
}

QCoro::Task<void> CursorSidecarProcess::reconcileStaleListener()
{
    if (m_protectedSessions > 0)
        co_return;
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    if (!snapshot.version || *snapshot.version == expectedVersion)
        co_return;
    if (snapshot.refuseRestart()) {
        console(u"CursorSidecarProcess: stale sidecar %1 \u2014 deferring restart (probeFailed=%2 activeRuns=%3)"_s
                    .arg(*snapshot.version, flag(snapshot.probeFailed))
                    .arg(snapshot.activeRuns));
        co_return;
    }
    console(u"CursorSidecarProcess: stale sidecar %1 at %2 (need %3) \u2014 restarting"_s
                .arg(*snapshot.version, CursorGrpcChannel::socketPath(), expectedVersion));
    AiCursorTransportMetricsHelper::logSidecarRecycle(u"version"_s);
    auto stopping = stopStaleRuntime();
    co_await stopping;
}

QCoro::Task<void> CursorSidecarProcess::stopStaleRuntime()
{
    if (m_child) {
        m_child->kill();
        m_child.reset();
    }
    auto releasing = killOrphanListeners();
    co_await releasing;
}

QCoro::Task<void> CursorSidecarProcess::killOrphanListeners()
{
    try {
        // Only our own sidecar is signalled: a child we started, or a listener
        // that answers our launch token. Anything else keeps the port.
        auto probing = probeHealth();
        const SidecarHealthSnapshot snapshot = co_await probing;
        const bool answersOurToken = !snapshot.probeFailed;
        const QSet<qint64> children = m_childPids;
        auto releasing = releaseSocket([answersOurToken, children](qint64 pid) {
            return answersOurToken || children.contains(pid) || runsTheSidecarScript(pid);
        });
        co_await releasing;
    } catch (const std::exception& error) {
        consoleFailure(u"CursorSidecarProcess._killOrphanListeners: "_s + ErrorText::of(error));
    }
}

QCoro::Task<void> CursorSidecarProcess::releaseSocket(std::function<bool(qint64)> mayStop)
{
    const QString path = CursorGrpcChannel::socketPath();
    const auto signalAccepted = [&mayStop](const QList<qint64>& pids, int signal) {
        for (qint64 pid : pids) {
            if (!mayStop(pid))
                continue;
            const orvane::platform::PidHandle handle = orvane::platform::PidHandle::open(pid);
            if (handle.isValid())
                handle.signal(signal);
        }
    };
    signalAccepted(UnixSocketListeners::pidsListeningOn(path), SIGTERM);
    auto settle = pause(socketReleasePause);
    co_await settle;
    signalAccepted(UnixSocketListeners::pidsListeningOn(path), SIGKILL);
}

QCoro::Task<void> CursorSidecarProcess::ensureSocketAvailable()
{
    const QString path = CursorGrpcChannel::socketPath();
    const QByteArray encoded = QFile::encodeName(path);
    const QSet<qint64> children = m_childPids;
    for (int attempt = 0; attempt < socketReleaseAttempts; ++attempt) {
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0)
            co_return;
        const QList<qint64> listeners = UnixSocketListeners::pidsListeningOn(path);
        if (listeners.isEmpty()) {
            // Left behind by a sidecar that ended: nobody listens on it.
            QFile::remove(path);
            co_return;
        }
        // A listener nobody vouches for keeps its socket, and this start fails.
        const auto ours = [children](qint64 pid) { return children.contains(pid) || runsTheSidecarScript(pid); };
        for (qint64 pid : listeners)
            if (!ours(pid))
                throw CursorClientStateError(socketInUseText(path));
        auto releasing = releaseSocket(ours);
        co_await releasing;
    }
    throw CursorClientStateError(socketInUseText(path));
}

QString CursorSidecarProcess::socketInUseText(const QString& path)
{
    return u"The AI runtime's socket %1 is in use by another program"_s.arg(path);
}

QCoro::Task<QString> CursorSidecarProcess::resolveSidecarNode()
{
    const QString minimum = BundledCursorSidecarHelper::minimumNodeVersion;
    auto resolving = BundledNodeHelper::resolveNodeExecutable();
    const std::optional<QString> node = co_await resolving;
    if (!node)
        throw CursorClientStateError(
            u"The AI assistant needs Node.js %1 or later, and none was found. Open Runtime setup to install it."_s.arg(minimum));
    auto reading = BundledNodeHelper::installedVersion();
    const std::optional<QString> version = co_await reading;
    // The setting nodeMinimumVersion may admit an older node than the sidecar runs on.
    if (!version || !OrvaneRuntimeVersionHelper::isAtLeast(*version, minimum))
        throw CursorClientStateError(u"The AI assistant needs Node.js %1 or later; the Node.js found (%2) is version %3. "
                                     "Open Runtime setup to install a newer one."_s
                                         .arg(minimum, *node, version.value_or(u"unknown"_s)));
    co_return *node;
}

QCoro::Task<bool> CursorSidecarProcess::spawn()
{
    if (m_protectedSessions > 0) {
        console(u"CursorSidecarProcess._spawn: refused \u2014 protected=%1"_s.arg(m_protectedSessions));
        co_return false;
    }
    m_lastFailure.reset();
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    if (snapshot.hasLiveWork()) {
        console(u"CursorSidecarProcess._spawn: refused \u2014 activeRuns=%1"_s.arg(snapshot.activeRuns));
        co_return false;
    }
    if (snapshot.version == expectedVersion)
        co_return true;
    auto stopping = stopStaleRuntime();
    co_await stopping;

    const QString script = BundledCursorSidecarHelper::serverScriptPath();
    if (!QFileInfo(script).isFile())
        throw CursorClientStateError(u"cursor_sidecar_missing: "_s + script);
    auto resolving = resolveSidecarNode();
    const QString node = co_await resolving;

    if (const std::optional<QString> problem = CursorGrpcChannel::prepareSocketFolder())
        throw CursorClientStateError(*problem);
    const QString socket = CursorGrpcChannel::socketPath();
    const QString token = freshLaunchToken();
    QMap<QString, QString> environment = sidecarEnvironment(OrvaneShellEnvironmentHelper::applicationEnvironment(), socket);
    auto freeing = ensureSocketAvailable();
    co_await freeing;
    auto augmenting = BundledNodeHelper::augmentEnvironment(environment);
    environment = co_await augmenting;
    // The login shell may bring a secret back into the environment.
    for (const QString& variable : secretVariables())
        environment.remove(variable);

    ProcessOptions options;
    options.environment = environment;
    options.workingDirectory = QFileInfo(script).absolutePath();
    options.unsetVariables = secretVariables();
    auto starting = SafeProcessHelper::start(node, {script}, options);
    std::shared_ptr<OrvaneProcess> child = co_await starting;
    // The secrets go through the child's input, never its environment: what a
    // process was started with stays readable in /proc/<pid>/environ to every
    // process of the user, the agent's commands included. The input then
    // stays open while the program lives: its end tells the sidecar that the
    // program has gone, even after a kill -9.
    child->writeBytes(sidecarSecrets(token));
    rememberLaunchToken(token);
    m_child = child;
    if (child->pid() > 0) {
        m_childPids.insert(child->pid());
        recordStartedProcess(child->pid(), startTimeOf(child->pid()));
    }
    m_stderrTail.clear();
    OrvaneProcess* raw = child.get();
    QObject::connect(raw, &OrvaneProcess::exited, &m_lifetime, [this, raw](int code) { onChildExited(raw, code); });
    auto output = std::make_shared<QString>();
    auto outDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    child->standardOutput().listen(raw, [output, outDecoder](const QByteArray& chunk) {
        if (output->size() > stdoutLimit)
            output->clear();
        output->append(outDecoder->decode(chunk));
    });
    auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    child->standardError().listen(&m_lifetime, [this, raw, errDecoder](const QByteArray& chunk) {
        if (m_child.get() != raw)
            return;
        if (m_stderrTail.size() > stderrLimit)
            m_stderrTail = m_stderrTail.mid(m_stderrTail.size() / 2);
        m_stderrTail.append(errDecoder->decode(chunk));
    });

    auto watching = child->exitCodeWithin(earlyExitWatch);
    const std::optional<int> code = co_await watching;
    if (!code)
        co_return true;
    QStringList parts;
    if (!m_stderrTail.trimmed().isEmpty())
        parts << m_stderrTail.trimmed();
    if (!output->trimmed().isEmpty())
        parts << output->trimmed();
    const QString message = u"Sidecar exited immediately (code %1)"_s.arg(*code) + signalNote(*code)
        + (parts.isEmpty() ? u"."_s : u": "_s + parts.join(u'\n'));
    m_lastFailure = message;
    if (m_child == child)
        m_child.reset();
    throw CursorClientStateError(message);
}

void CursorSidecarProcess::onChildExited(OrvaneProcess* child, int exitCode)
{
    m_childPids.remove(child->pid());
    if (!m_child || m_child.get() == child) {
        // Released after the signal has been delivered, not inside it.
        if (std::shared_ptr<OrvaneProcess> dropped = std::exchange(m_child, nullptr))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [dropped]() {}, Qt::QueuedConnection);
        const QString tail = m_stderrTail.trimmed();
        console(u"CursorSidecarProcess: child exited (%1)"_s.arg(exitCode) + signalNote(exitCode)
                + (tail.isEmpty() ? QString() : u'\n' + tail));
    } else {
        console(u"CursorSidecarProcess: prior child exited (%1)"_s.arg(exitCode) + signalNote(exitCode));
    }
}

QCoro::Task<void> CursorSidecarProcess::waitForHealthy()
{
    // Bounded by the clock, not by a count of polls: each poll may itself take
    // seconds when the sidecar does not answer.
    const std::chrono::milliseconds limit = AppConstant::cursorSidecarStartTimeout;
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + limit.count();
    for (;;) {
        auto polling = isHealthy();
        if (co_await polling)
            co_return;
        if (clock.monotonicMs() >= deadline)
            break;
        auto gap = pause(healthPollInterval);
        co_await gap;
    }
    auto describing = failureDetail();
    const QString detail = co_await describing;
    throw CursorClientStateError(u"AI runtime did not start within %1s."_s.arg(AppConstant::cursorSidecarStartTimeout.count())
                                 + (detail.isEmpty() ? QString() : u' ' + detail));
}

QCoro::Task<QString> CursorSidecarProcess::failureDetail()
{
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    if (snapshot.version && *snapshot.version != expectedVersion)
        co_return u"Stale AI runtime %1 is still running. Open Runtime setup \u2192 reinstall AI assistant, then restart Orvane Rezidez."_s
            .arg(*snapshot.version);
    if (m_lastFailure && !m_lastFailure->trimmed().isEmpty())
        co_return *m_lastFailure;
    if (std::shared_ptr<OrvaneProcess> child = m_child) {
        auto exiting = child->exitCodeWithin(std::chrono::milliseconds(100));
        if (const std::optional<int> code = co_await exiting)
            co_return u"AI runtime process exited (%1). Try Runtime setup \u2192 reinstall AI assistant."_s.arg(*code);
    }
    co_return u"Check Runtime setup or restart Orvane Rezidez."_s;
}

QCoro::Task<void> CursorSidecarProcess::recycle(QString cause)
{
    AiCursorTransportMetricsHelper::logSidecarRecycle(cause);
    auto stopping = stopStaleRuntime();
    co_await stopping;
    auto running = ensureRunningBody(true);
    co_await running;
}

QCoro::Task<void> CursorSidecarProcess::reloadBody(QString cause)
{
    auto healthy = isHealthy();
    if (co_await healthy)
        co_return;
    if (m_protectedSessions == 0) {
        console(u"CursorSidecarProcess.reloadIfUnhealthy: recycling AI runtime (cause=%1)"_s.arg(cause));
        auto recycling = recycle(cause);
        co_await recycling;
        co_return;
    }
    m_deferredReloadCause = cause;
    console(u"CursorSidecarProcess.reloadIfUnhealthy: deferred (cause=%1 protected=%2)"_s.arg(cause).arg(m_protectedSessions));
}

QCoro::Task<void> CursorSidecarProcess::reloadIfUnhealthy(QString cause)
{
    return locked([this, cause]() { return reloadBody(cause); });
}

QCoro::Task<void> CursorSidecarProcess::forceRestart()
{
    return locked([this]() -> QCoro::Task<void> {
        auto refusing = shouldRefuseRecycle();
        if (co_await refusing) {
            console(u"CursorSidecarProcess.forceRestart: skipped \u2014 refuse recycle (protected=%1)"_s.arg(m_protectedSessions));
            co_return;
        }
        console(u"CursorSidecarProcess.forceRestart: recycling AI runtime"_s);
        auto recycling = recycle(u"force"_s);
        co_await recycling;
    });
}

QCoro::Task<void> CursorSidecarProcess::forceKillRunaway(QString cause)
{
    return locked([this, cause]() -> QCoro::Task<void> {
        if (m_protectedSessions > 0) {
            console(u"CursorSidecarProcess.forceKillRunaway: clearing %1 protected session(s) (cause=%2)"_s
                        .arg(m_protectedSessions)
                        .arg(cause));
            m_protectedSessions = 0;
        }
        m_deferredReloadCause.reset();
        console(u"CursorSidecarProcess.forceKillRunaway: recycling AI runtime (cause=%1)"_s.arg(cause));
        auto recycling = recycle(cause);
        co_await recycling;
    });
}

QCoro::Task<void> CursorSidecarProcess::resetForProjectOpen()
{
    return locked([this]() -> QCoro::Task<void> {
        if (m_protectedSessions > 0) {
            console(u"CursorSidecarProcess.resetForProjectOpen: skipped \u2014 protected=%1"_s.arg(m_protectedSessions));
            co_return;
        }
        auto probing = probeHealth();
        const SidecarHealthSnapshot snapshot = co_await probing;
        if (!snapshot.probeFailed && snapshot.version == expectedVersion && !snapshot.hasLiveWork()) {
            console(u"CursorSidecarProcess.resetForProjectOpen: skipped \u2014 already healthy (%1)"_s.arg(expectedVersion));
            co_return;
        }
        // Runs of another application instance may be under way: a sidecar
        // that reports them is left alone, whoever started those runs.
        if (snapshot.hasLiveWork()) {
            console(u"CursorSidecarProcess.resetForProjectOpen: skipped \u2014 live work (activeRuns=%1 pendingSends=%2)"_s
                        .arg(snapshot.activeRuns)
                        .arg(snapshot.pendingSends));
            co_return;
        }
        console(u"CursorSidecarProcess.resetForProjectOpen: recycling AI runtime (version=%1 liveWork=%2 probeFailed=%3)"_s
                    .arg(snapshot.version.value_or(u"none"_s), flag(snapshot.hasLiveWork()), flag(snapshot.probeFailed)));
        auto recycling = recycle(u"project_open"_s);
        co_await recycling;
    });
}

QCoro::Task<std::optional<QString>> CursorSidecarProcess::reconcileOnLaunch()
{
    auto probing = probeHealth();
    const SidecarHealthSnapshot snapshot = co_await probing;
    if (snapshot.version == expectedVersion)
        co_return snapshot.version;
    if (m_protectedSessions > 0 || snapshot.hasLiveWork()) {
        console(u"CursorSidecarProcess.reconcileOnLaunch: refusing eviction (protected=%1 activeRuns=%2)"_s
                    .arg(flag(m_protectedSessions > 0))
                    .arg(snapshot.activeRuns));
        co_return snapshot.version;
    }
    if (snapshot.probeFailed) {
        console(u"CursorSidecarProcess.reconcileOnLaunch: clearing stale listener"_s);
        auto stopping = stopStaleRuntime();
        co_await stopping;
    }
    console(u"CursorSidecarProcess.reconcileOnLaunch: need "_s + expectedVersion);
    auto checking = BundledCursorSidecarHelper::needsSetup();
    if (co_await checking) {
        AiCursorTransportMetricsHelper::logSidecarRecycle(u"setup"_s);
        auto stopping = stopStaleRuntime();
        co_await stopping;
        auto installing = install();
        co_await installing;
    } else if (snapshot.version) {
        console(u"CursorSidecarProcess.reconcileOnLaunch: evicting live "_s + *snapshot.version);
        AiCursorTransportMetricsHelper::logSidecarRecycle(u"version"_s);
        auto stopping = stopStaleRuntime();
        co_await stopping;
    } else {
        auto stopping = stopStaleRuntime();
        co_await stopping;
    }
    auto running = ensureRunning(true);
    co_await running;
    auto live = probeLiveVersion();
    co_return co_await live;
}

void CursorSidecarProcess::beginProtectedSession()
{
    ++m_protectedSessions;
}

void CursorSidecarProcess::endProtectedSession()
{
    m_protectedSessions = std::max(0, m_protectedSessions - 1);
    if (m_protectedSessions > 0 || !m_deferredReloadCause)
        return;
    const QString cause = *std::exchange(m_deferredReloadCause, std::nullopt);
    GuardedScope::start([](CursorSidecarProcess& process, QString deferred) -> QCoro::Task<void> {
        try {
            auto reloading = process.reloadIfUnhealthy(deferred);
            co_await reloading;
        } catch (const std::exception& error) {
            consoleFailure(u"CursorSidecarProcess.reloadIfUnhealthy failed: "_s + ErrorText::of(error));
        }
    }(*this, cause));
}

void CursorSidecarProcess::Testing::recordStartedByAnEarlierRun(qint64 pid, std::optional<quint64> startTime)
{
    recordStartedProcess(pid, startTime ? startTime : startTimeOf(pid));
}

void CursorSidecarProcess::resetForTesting()
{
    if (m_child)
        m_child->kill(SIGKILL);
    m_child.reset();
    m_childPids.clear();
    m_starting = false;
    m_lastFailure.reset();
    m_stderrTail.clear();
    m_protectedSessions = 0;
    m_deferredReloadCause.reset();
    m_launchToken = QString();
    try {
        QFile::remove(BundledCursorSidecarHelper::managedRoot() + u'/' + modelSettingsFile);
        QFile::remove(BundledCursorSidecarHelper::managedRoot() + u'/' + sidecarProcessFile);
    } catch (const std::exception&) {
    }
}
