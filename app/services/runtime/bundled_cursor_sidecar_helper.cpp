// Installs the agent sidecar program into its managed folder and tells from disk whether a (re)install is needed.
#include "services/runtime/bundled_cursor_sidecar_helper.h"

#include "infra/async/serial_queue.h"
#include "infra/json/cursor_json.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString toolName = u"AI assistant"_s;

std::optional<std::optional<QString>>& developerSourceOverride()
{
    static std::optional<std::optional<QString>> path;
    return path;
}

// The source tree's sidecar folder, fixed when a developer build is configured;
// never searched for from the working folder.
std::optional<QString> developerSourcePath()
{
    if (developerSourceOverride())
        return *developerSourceOverride();
#ifdef ORVANE_DEV_SIDECAR_SOURCE
    return QStringLiteral(ORVANE_DEV_SIDECAR_SOURCE);
#else
    return std::nullopt;
#endif
}

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

std::optional<QString> readMarker(const QString& root)
{
    QFile file(root + u'/' + BundledCursorSidecarHelper::markerName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Every dependency the installed manifest names has its own manifest below
// node_modules. The agent loop is ours, so its dependencies (not a vendor
// SDK) are what a complete install must hold.
bool dependenciesInstalled(const QString& root)
{
    QFile manifest(root + u"/package.json"_s);
    if (!manifest.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QVariantMap> document = CursorJson::decodeObject(manifest.readAll());
    if (!document)
        return false;
    const QVariantMap dependencies = document->value(u"dependencies"_s).toMap();
    for (auto it = dependencies.begin(); it != dependencies.end(); ++it) {
        const QString name = it.key();
        // Package names are "name" or "@scope/name"; anything else is no
        // manifest we could trust as a path.
        static const QRegularExpression valid(u"^(@[a-z0-9._~-]+/)?[a-z0-9._~-]+$"_s);
        if (!valid.match(name).hasMatch())
            return false;
        if (!QFileInfo(root + u"/node_modules/"_s + name + u"/package.json"_s).isFile())
            return false;
    }
    return true;
}

QList<std::pair<QString, QString>> sidecarSourceFiles(const QString& source);
QString sourcesDigest(const QList<std::pair<QString, QString>>& files);
QString readSourcesDigest(const QString& root);

bool needsSetupAt(const QString& root)
{
    for (const QString& file : BundledCursorSidecarHelper::requiredFiles())
        if (!QFileInfo(root + u'/' + file).isFile())
            return true;
    if (!dependenciesInstalled(root))
        return true;
    const QString expected = BundledCursorSidecarHelper::expectedVersion;
    if (BundledCursorSidecarHelper::readEmbeddedServerVersion(root + u'/' + BundledCursorSidecarHelper::serverScriptName)
        != expected)
        return true;
    if (readMarker(root) != expected)
        return true;
    // Sources changed under the same version (a newer program, a developer's
    // edit) are installed again.
    const std::optional<QString> source = BundledCursorSidecarHelper::resolveSourceDirectory();
    return source && readSourcesDigest(root) != sourcesDigest(sidecarSourceFiles(*source));
}

void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw RuntimeInstallException(u"Could not copy %1 into the AI assistant runtime."_s.arg(QFileInfo(from).fileName()));
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The files below `from` that `accept` takes (by their path relative to
// `from`), each with its path relative to `from`. Symbolic links are not
// followed, so nothing outside the tree is listed.
QList<std::pair<QString, QString>> listMatching(const QString& from, const std::function<bool(const QString&)>& accept)
{
    QList<std::pair<QString, QString>> files;
    const QDir base(from);
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (relative.startsWith(u"node_modules/"_s) || !accept(relative))
            continue;
        files.append({path, relative});
    }
    return files;
}

bool isProtocolFile(const QString& relative)
{
    return relative.endsWith(u".proto"_s) && (u'/' + relative).contains(u"/proto/"_s);
}

// package.json and the lockfile, then every script and every protocol file
// below a "proto" folder, at the same relative path: each source file with the
// path it is installed at, in a stable order. A source tree that keeps its
// protocol beside the sidecar folder (the repository) gives the files of that
// "proto" folder instead, so the installed program finds them next to it.
QList<std::pair<QString, QString>> sidecarSourceFiles(const QString& source)
{
    QList<std::pair<QString, QString>> files;
    for (const QString& name : {u"package.json"_s, u"package-lock.json"_s}) {
        const QString from = source + u'/' + name;
        if (QFileInfo(from).isFile())
            files.append({from, name});
    }
    files += listMatching(source, [](const QString& relative) { return relative.endsWith(u".mjs"_s); });
    QList<std::pair<QString, QString>> protocol = listMatching(source, isProtocolFile);
    if (protocol.isEmpty()) {
        const QString sibling = QDir::cleanPath(source + u"/../proto"_s);
        if (QFileInfo(sibling).isDir())
            for (auto [from, relative] :
                 listMatching(sibling, [](const QString& relative) { return relative.endsWith(u".proto"_s); }))
                protocol.append({from, u"proto/"_s + relative});
    }
    files += protocol;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return files;
}

// What the install of `files` is recorded by: their installed paths and contents.
QString sourcesDigest(const QList<std::pair<QString, QString>>& files)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [from, relative] : files) {
        QFile file(from);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray path = relative.toUtf8();
        const QByteArray content = file.readAll();
        hash.addData(QByteArray::number(path.size()) + ':' + path + QByteArray::number(content.size()) + ':');
        hash.addData(content);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString readSourcesDigest(const QString& root)
{
    QFile file(root + u'/' + BundledCursorSidecarHelper::sourcesDigestName);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

void copySidecarSources(const QList<std::pair<QString, QString>>& files, const QString& root)
{
    for (const auto& [from, relative] : files)
        copyFile(from, root + u'/' + relative);
}

void writeSourcesDigest(const QString& root, const QString& digest)
{
    QFile file(root + u'/' + BundledCursorSidecarHelper::sourcesDigestName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(digest.toLatin1()) < 0)
        throw RuntimeInstallException(u"Could not record the AI assistant runtime version."_s);
}

void writeMarker(const QString& root)
{
    QFile file(root + u'/' + BundledCursorSidecarHelper::markerName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(BundledCursorSidecarHelper::expectedVersion.toUtf8()) < 0)
        throw RuntimeInstallException(u"Could not record the AI assistant runtime version."_s);
}

void emitProgress(const RuntimeProgressCallback& onProgress, double fraction)
{
    if (onProgress)
        onProgress(RuntimeInstallProgress(RuntimeInstallPhase::configuring, fraction, 0, std::nullopt, std::nullopt, toolName));
}

SerialQueue& installQueue()
{
    static SerialQueue queue;
    return queue;
}

QCoro::Task<void> installBody(RuntimeProgressCallback onProgress, std::shared_ptr<RuntimeInstallCancelToken> cancelToken)
{
    auto node = BundledNodeHelper::ensureInstalled({}, cancelToken, onProgress);
    co_await node;
    const QString root = BundledCursorSidecarHelper::managedRoot();
    if (!needsSetupAt(root))
        co_return;
    const std::optional<QString> source = BundledCursorSidecarHelper::resolveSourceDirectory();
    if (!source)
        throw RuntimeInstallException(u"AI runtime source is missing from the app bundle."_s);
    // Dependencies come only from a lockfile with integrity (npm ci).
    if (!QFileInfo(*source + u"/package-lock.json"_s).isFile())
        throw RuntimeInstallException(u"AI runtime source has no package-lock.json."_s);
    emitProgress(onProgress, 0.1);
    const QList<std::pair<QString, QString>> files = sidecarSourceFiles(*source);
    copySidecarSources(files, root);
    auto resolving = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await resolving;
    if (!npm)
        throw RuntimeInstallException(u"npm is not available after Node.js setup."_s);
    RuntimeInstallCancelToken::check(cancelToken);
    auto augmenting = BundledNodeHelper::augmentEnvironment();
    ProcessOptions options;
    options.environment = co_await augmenting;
    options.workingDirectory = root;
    ProcessResult result;
    try {
        auto running = SafeProcessHelper::runWithTimeout(
            *npm,
            QStringList{u"ci"_s, u"--omit=dev"_s, u"--ignore-scripts"_s, u"--no-audit"_s, u"--no-fund"_s}
                + ManagedToolInstaller::npmOfflineArguments(),
            BundledCursorSidecarHelper::installLimit, options);
        result = co_await running;
    } catch (const ProcessTimeoutException&) {
        throw RuntimeInstallException(
            u"AI assistant runtime install timed out after 10 minutes. Check your network connection and try again."_s);
    }
    RuntimeInstallCancelToken::check(cancelToken);
    if (result.exitCode != 0) {
        const QString detail = result.standardError.trimmed();
        throw RuntimeInstallException(detail.isEmpty()
                                          ? u"AI assistant runtime install failed (exit %1)."_s.arg(result.exitCode)
                                          : detail);
    }
    writeSourcesDigest(root, sourcesDigest(files));
    writeMarker(root);
    emitProgress(onProgress, 1.0);
}

} // namespace

const QString BundledCursorSidecarHelper::expectedVersion = QStringLiteral(ORVANE_SIDECAR_VERSION);

const QStringList& BundledCursorSidecarHelper::requiredFiles()
{
    static const QStringList files{
        u"grpc_server.mjs"_s,      u"confidential_asset_guard.mjs"_s, u"agent_host.mjs"_s,
        u"agent_store.mjs"_s,      u"orvane_custom_tools.mjs"_s,      u"run_event_log.mjs"_s,
        u"run_token_verify.mjs"_s, u"run_watchdog.mjs"_s,             u"workspace_index.mjs"_s,
        u"workspace_symbols.mjs"_s, u"run_process_sweep.mjs"_s,     u"ide_bridge.mjs"_s,
        u"command_sandbox.mjs"_s,  u"mcp_servers.mjs"_s,              u"run_usage_report.mjs"_s,
    };
    return files;
}

QString BundledCursorSidecarHelper::managedRoot()
{
    const QString root = OrvaneRuntimePaths::managedPath(u"cursor-sidecar"_s);
    QDir().mkpath(root);
    return root;
}

QString BundledCursorSidecarHelper::serverScriptPath()
{
    return managedRoot() + u'/' + serverScriptName;
}

QCoro::Task<bool> BundledCursorSidecarHelper::needsSetup()
{
    co_return needsSetupAt(managedRoot());
}

QCoro::Task<std::optional<QString>> BundledCursorSidecarHelper::installedVersion()
{
    const QString root = managedRoot();
    const std::optional<QString> embedded = readEmbeddedServerVersion(root + u'/' + serverScriptName);
    if (embedded && !embedded->isEmpty())
        co_return embedded;
    co_return readMarker(root);
}

std::optional<QString> BundledCursorSidecarHelper::readEmbeddedServerVersion(const QString& serverScript)
{
    if (!QFileInfo(serverScript).isFile())
        return std::nullopt;
    QFile manifest(QFileInfo(serverScript).absolutePath() + u"/package.json"_s);
    if (!manifest.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QVariantMap> document = CursorJson::decodeObject(manifest.readAll());
    const QVariant version = document ? document->value(u"version"_s) : QVariant();
    if (version.typeId() != QMetaType::QString)
        return std::nullopt;
    return version.toString().trimmed();
}

std::optional<QString> BundledCursorSidecarHelper::resolveSourceDirectory()
{
    const QString bundled =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../Resources/cursor_sidecar"_s);
    if (isFolder(bundled))
        return bundled;
    const QString configured = AppSettings::instance().value(QString::fromLatin1(SettingKey::sidecarSourceDirectory)).trimmed();
    if (!configured.isEmpty())
        return isFolder(configured) ? std::optional<QString>(QDir::cleanPath(configured)) : std::nullopt;
    const std::optional<QString> developer = developerSourcePath();
    if (developer && isFolder(*developer))
        return QDir::cleanPath(*developer);
    return std::nullopt;
}

QCoro::Task<void> BundledCursorSidecarHelper::ensureInstalled(RuntimeProgressCallback onProgress,
                                                              std::shared_ptr<RuntimeInstallCancelToken> cancelToken)
{
    // One install at a time: two npm runs into one node_modules corrupt it.
    auto queued = installQueue().run<void>([onProgress, cancelToken]() { return installBody(onProgress, cancelToken); });
    co_await queued;
}

QCoro::Task<void> BundledCursorSidecarHelper::clearManagedRuntime()
{
    const QString root = OrvaneRuntimePaths::managedPath(u"cursor-sidecar"_s);
    if (QFileInfo::exists(root))
        ManagedToolInstaller::removeTree(root);
    co_return;
}

void BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<std::optional<QString>> path)
{
    developerSourceOverride() = std::move(path);
}
