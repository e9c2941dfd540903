// Finds a Node.js the system may use, or installs a managed copy, and hands out node, npm and npx.
#include "services/runtime/bundled_node_helper.h"

#include "infra/app_constant/app_constant.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>

#include <chrono>

namespace {
// Chooses a Node.js from the program's own bundle, the usual install folders, PATH and the managed
// folder, and downloads a managed copy when none is new enough. resolveNodeExecutable is the root
// of the lookups: npm and npx are taken from the folder of the node it returns, so the three
// belong together. ensureInstalled asks the same lookup first and then fills in a recipe that
// ManagedToolInstaller carries out. Probed versions are shared through one cache for the process.
constexpr std::chrono::milliseconds nodeProbeLimit{10000};
constexpr std::chrono::milliseconds npmProbeLimit{15000};

QHash<QString, QString>& nodeProbeCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// Unset means the built-in list; a list that is set, even an empty one, takes its place. The PATH
// lookup and the managed copy are still added.
std::optional<QStringList>& nodeCandidatesOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

using ManagedToolResolution::setting;

// Reads the version noted beside the managed copy, which spares running node. An absent or blank
// marker gives nullopt, and readVersionFromNode then probes the file instead.
std::optional<QString> readManagedVersion()
{
    QFile marker(BundledNodeHelper::managedRoot() + QStringLiteral("/.orvane-version"));
    if (!marker.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(marker.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString bundledExecutablePath()
{
    // Resolved from the program's folder, not the working directory: in a Mac bundle,
    // Contents/MacOS leads to Contents/Resources/node/bin/node. cleanPath works on the text alone,
    // so the file need not exist.
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../Resources/node/bin/node"));
}
} // namespace

QString BundledNodeHelper::managedRoot()
{
    return OrvaneRuntimePaths::managedPath(QStringLiteral("node"));
}

QString BundledNodeHelper::nodeExecutablePath(const QString& root)
{
    return root + QStringLiteral("/bin/node");
}

// A configured minimum replaces the built-in one, in either direction. It decides which node is
// accepted; the version to download is AppConstant::nodeVersion in any case.
QString BundledNodeHelper::minimumVersion()
{
    const QString configured = setting(SettingKey::nodeMinimumVersion);
    return configured.isEmpty() ? AppConstant::nodeVersion : configured;
}

void BundledNodeHelper::clearProbeCacheForTesting()
{
    nodeProbeCache().clear();
}

void BundledNodeHelper::setFixedCandidatesForTesting(std::optional<QStringList> paths)
{
    nodeCandidatesOverride() = std::move(paths);
}

QCoro::Task<bool> BundledNodeHelper::isArm64()
{
    try {
        // Asks the system instead of using the architecture this program was built for, which can
        // differ when it runs under translation.
        auto run = SafeProcessHelper::runWithTimeout(QStringLiteral("uname"), {QStringLiteral("-m")}, nodeProbeLimit);
        const ProcessResult result = co_await run;
        const QString machine = result.standardOutput.trimmed();
        co_return machine == QLatin1String("arm64") || machine == QLatin1String("aarch64");
    } catch (...) {
        // Without an answer from uname the x64 archive and its checksum are used.
        co_return false;
    }
}

// Builds the path in the layout of the Node.js download site, so the configured base must offer
// the same one. Version 1.2.3 on 64-bit Intel Linux gives the base followed by
// "/dist/v1.2.3/node-v1.2.3-linux-x64.tar.gz". An empty base gives an empty string.
QString BundledNodeHelper::archiveUrl(bool arm64)
{
    const QString base = setting(SettingKey::nodeDownloadBaseUrl);
    if (base.isEmpty())
        return {};
    const QString version = AppConstant::nodeVersion;
#ifdef Q_OS_MACOS
    const QString platform = QStringLiteral("darwin");
#else
    const QString platform = QStringLiteral("linux");
#endif
    const QString arch = arm64 ? QStringLiteral("arm64") : QStringLiteral("x64");
    // All trailing slashes go, since the next part brings its own: a base ending in "//" would
    // otherwise put three in a row.
    QString prefix = base;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return prefix + QStringLiteral("/dist/v") + version + QStringLiteral("/node-v") + version + QLatin1Char('-') + platform
        + QLatin1Char('-') + arch + QStringLiteral(".tar.gz");
}

// Lists paths in the order they are offered to firstPassing, with the managed copy last, unlike
// the git lookup, which lists its own first. Entries need not exist and the same path can appear
// twice.
QCoro::Task<QStringList> BundledNodeHelper::candidateExecutables()
{
    QStringList candidates;
    const std::optional<QStringList>& fixed = nodeCandidatesOverride();
    if (fixed) {
        candidates = *fixed;
    } else {
        candidates << bundledExecutablePath() << QStringLiteral("/opt/homebrew/bin/node")
                   << QStringLiteral("/usr/local/bin/node");
    }
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("node"));
    if (const std::optional<QString> onPath = co_await lookup)
        candidates << *onPath;
    // A missing runtimes root takes away the managed copy alone; the candidates collected so far
    // are still returned.
    try {
        const QString managed = nodeExecutablePath(managedRoot());
        if (QFileInfo(managed).isFile())
            candidates << managed;
    } catch (...) {
    }
    co_return candidates;
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::readVersionFromNode(QString path)
{
    try {
        const QString managed = nodeExecutablePath(managedRoot());
        // The marker is believed only for the managed path itself, and only while its node file
        // exists; a marker left behind without the file must not make a version appear.
        if (path == managed && QFileInfo(managed).isFile())
            if (const std::optional<QString> marker = readManagedVersion())
                co_return marker;
    } catch (...) {
    }
    // Reached for every other node, and for a managed one without a marker. The output of node is
    // handed on unchanged, as it consists of just the version, such as "v20.1.0".
    auto probing = ManagedToolResolution::probeVersion(&nodeProbeCache(), path, [](const QString& output) { return output; });
    const std::optional<QString> version = co_await probing;
    co_return version;
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::resolveNodeExecutable()
{
    auto listing = candidateExecutables();
    const QStringList candidates = co_await listing;
    // The minimum is read anew for each lookup, so a changed setting takes effect without a
    // restart.
    auto choosing = ManagedToolResolution::firstPassing(candidates, readVersionFromNode, minimumVersion());
    const std::optional<QString> chosen = co_await choosing;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::installedVersion()
{
    return ManagedToolResolution::resolvedVersion(resolveNodeExecutable, readVersionFromNode);
}

QCoro::Task<bool> BundledNodeHelper::isAvailable()
{
    return ManagedToolResolution::resolves(resolveNodeExecutable);
}

QCoro::Task<bool> BundledNodeHelper::needsSetup()
{
    auto available = isAvailable();
    co_return !(co_await available);
}

namespace {
// Gives the tool beside the chosen node, and nullopt when either is missing; an npm elsewhere on
// PATH is not considered. For /usr/local/bin/node and "npm" the result is /usr/local/bin/npm.
QCoro::Task<std::optional<QString>> sibling(QString name)
{
    auto resolving = BundledNodeHelper::resolveNodeExecutable();
    const std::optional<QString> node = co_await resolving;
    if (!node)
        co_return std::nullopt;
    const QString path = QFileInfo(*node).absolutePath() + QLatin1Char('/') + name;
    // isFile follows links, which matters because npm and npx are usually links to scripts in the
    // bin folder of a Node.js install.
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    co_return path;
}
} // namespace

QCoro::Task<std::optional<QString>> BundledNodeHelper::resolveNpmExecutable()
{
    auto resolving = sibling(QStringLiteral("npm"));
    co_return co_await resolving;
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::resolveNpxExecutable()
{
    auto resolving = sibling(QStringLiteral("npx"));
    co_return co_await resolving;
}

QCoro::Task<bool> BundledNodeHelper::isNpmAvailable()
{
    return ManagedToolResolution::resolves(resolveNpmExecutable);
}

QCoro::Task<bool> BundledNodeHelper::isNpxAvailable()
{
    return ManagedToolResolution::resolves(resolveNpxExecutable);
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::siblingVersion(QString name)
{
    auto resolving = sibling(name);
    const std::optional<QString> tool = co_await resolving;
    if (!tool)
        co_return std::nullopt;
    try {
        auto environment = augmentEnvironment();
        ProcessOptions options;
        // npm and npx are scripts that look for node through the environment, so they are run with
        // the augmented one and not with the plain one.
        options.environment = co_await environment;
        auto run = SafeProcessHelper::runWithTimeout(*tool, {QStringLiteral("--version")}, npmProbeLimit, options);
        const ProcessResult result = co_await run;
        // A nonzero exit, a timeout and an exception all end as nullopt, so callers cannot tell a
        // broken npm from a missing one. Nothing is cached, so each call runs the tool again.
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return OrvaneRuntimeVersionHelper::normalize(result.standardOutput);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::installedNpmVersion()
{
    auto probe = siblingVersion(QStringLiteral("npm"));
    co_return co_await probe;
}

QCoro::Task<std::optional<QString>> BundledNodeHelper::installedNpxVersion()
{
    auto probe = siblingVersion(QStringLiteral("npx"));
    co_return co_await probe;
}

QCoro::Task<QStringList> BundledNodeHelper::pathPrefixEntries()
{
    return ManagedToolResolution::prefixEntries(resolveNodeExecutable);
}

QCoro::Task<ProcessEnvironment> BundledNodeHelper::augmentEnvironment(std::optional<ProcessEnvironment> base)
{
    return ManagedToolResolution::environmentWith(resolveNodeExecutable, std::move(base));
}

// Any node that passes the lookup is enough, so a managed copy is downloaded only when neither the
// system nor an earlier install offers one. Empty callbacks are allowed for the log.
QCoro::Task<void> BundledNodeHelper::ensureInstalled(RuntimeLogCallback log,
                                                     std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                     RuntimeProgressCallback onProgress)
{
    auto checking = needsSetup();
    if (!co_await checking) {
        if (log)
            log(QStringLiteral("Node.js ready.\n"));
        co_return;
    }
    if (log)
        log(QStringLiteral("Downloading Node.js…\n"));
    auto installing = installManagedCopy(log, cancelToken, onProgress);
    co_await installing;
}

QCoro::Task<void> BundledNodeHelper::installManagedCopy(RuntimeLogCallback log,
                                                        std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                        RuntimeProgressCallback onProgress)
{
    // Stops an install that was cancelled beforehand, before uname is run or a recipe is built.
    RuntimeInstallCancelToken::check(cancelToken);
    auto arch = isArm64();
    const bool arm64 = co_await arch;
    const QString root = managedRoot();
    ManagedToolRecipe recipe;
    recipe.toolName = QStringLiteral("Node.js");
    recipe.url = archiveUrl(arm64);
    // The checksum must follow the same arm64 flag as the URL above, or the downloaded archive
    // would be compared with the sum of the other one.
    recipe.sha256 = setting(arm64 ? SettingKey::nodeArchiveSha256Arm64 : SettingKey::nodeArchiveSha256X64);
    recipe.fallbackTotalBytes = fallbackTotalBytes;
    recipe.tempPrefix = QStringLiteral("orvane-node-");
    recipe.missingBinaryMessage = QStringLiteral("Node.js archive did not contain a node binary.");
    recipe.findInTree = [](const QString& extracted) -> std::optional<QString> {
        const std::optional<QString> node = ManagedToolInstaller::findFile(extracted, [](const QString& path) {
            const QFileInfo info(path);
            // The folder is tested as well as the name, because a Node.js archive has other
            // entries called node, such as the headers in include/node.
            return info.fileName() == QLatin1String("node") && info.absolutePath().endsWith(QLatin1String("/bin"));
        });
        if (!node)
            return std::nullopt;
        // Goes up two levels, from the file to bin and from bin to the root:
        // x/node-v1.2.3/bin/node gives x/node-v1.2.3, the folder that place moves.
        return QFileInfo(QFileInfo(*node).absolutePath()).absolutePath();
    };
    recipe.place = [root](const QString& unpackedRoot) {
        // The old copy is removed first so that files of two versions do not mix. root is captured
        // by value and stays valid while the install is suspended.
        ManagedToolInstaller::removeTree(root);
        ManagedToolInstaller::moveTree(unpackedRoot, root);
        const QString node = nodeExecutablePath(root);
        if (QFileInfo::exists(node))
            ManagedToolInstaller::makeExecutable(node);
    };
    recipe.markerFolder = root;
    // The same version that archiveUrl asks for; readVersionFromNode later reports the marker's
    // text as the version of the managed copy.
    recipe.markerText = AppConstant::nodeVersion;
    recipe.log = log;
    auto installing = ManagedToolInstaller::install(recipe, cancelToken, onProgress);
    co_await installing;
}

QCoro::Task<void> BundledNodeHelper::clearManagedRuntime()
{
    ManagedToolInstaller::removeTree(managedRoot());
    co_return;
}
