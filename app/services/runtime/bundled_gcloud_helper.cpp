// Finds a working gcloud, or installs a managed copy of the Google Cloud SDK below the runtimes root.
#include "services/runtime/bundled_gcloud_helper.h"

#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <chrono>

namespace {
// Handed to each version probe separately, so a lookup with several candidates can take longer
// than these 20 seconds in total.
constexpr std::chrono::milliseconds gcloudVersionProbeLimit{20000};

// One cache for the whole process, handed to probeVersion together with the executable's path.
// ensureInstalled drops the managed path from it and clearManagedRuntime empties it, since the
// file behind a path may have changed by then.
QHash<QString, QString>& gcloudProbeCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// The outer optional tells whether an override is set at all; while it is empty,
// candidateExecutables uses the real home folder.
std::optional<std::optional<QString>>& homeCandidateOverride()
{
    static std::optional<std::optional<QString>> path;
    return path;
}

QString versionFile()
{
    return BundledGcloudHelper::managedRoot() + QStringLiteral("/.orvane-version");
}

using ManagedToolResolution::setting;
} // namespace

QString BundledGcloudHelper::managedRoot()
{
    return OrvaneRuntimePaths::managedPath(QStringLiteral("gcloud"));
}

QString BundledGcloudHelper::managedSdkRoot()
{
    return managedRoot() + QStringLiteral("/google-cloud-sdk");
}

// Only composes the path; nothing here says that the file exists, so callers test it with isFile()
// first.
QString BundledGcloudHelper::gcloudExecutablePath()
{
    return managedSdkRoot() + QStringLiteral("/bin/gcloud");
}

// A path takes the place of the home candidate exactly as given, with no suffix added. Passing
// none lifts the override, and the real home counts again.
void BundledGcloudHelper::setHomeCandidateForTesting(std::optional<QString> path)
{
    if (path)
        homeCandidateOverride() = std::optional<QString>(*path);
    else
        homeCandidateOverride() = std::nullopt;
}

// An empty base setting gives an empty URL instead of a bare path.
QString BundledGcloudHelper::archiveUrl(bool arm64)
{
    QString base = setting(SettingKey::gcloudDownloadBaseUrl);
    if (base.isEmpty())
        return {};
    // The path added below starts with a slash, so all trailing ones go first: a base ending in
    // "//" loses both.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
#ifdef Q_OS_MACOS
    const QString name = arm64 ? QStringLiteral("google-cloud-cli-darwin-arm.tar.gz")
                               : QStringLiteral("google-cloud-cli-darwin-x86_64.tar.gz");
#else
    const QString name = arm64 ? QStringLiteral("google-cloud-cli-linux-arm.tar.gz")
                               : QStringLiteral("google-cloud-cli-linux-x86_64.tar.gz");
#endif
    return base + QStringLiteral("/dl/cloudsdk/channels/rapid/downloads/") + name;
}

// The order is the order of preference: managed copy, then PATH, then the home folder. The last
// two are added without a file check, which resolveGcloudExecutable makes, and the same path may
// appear twice.
QCoro::Task<QStringList> BundledGcloudHelper::candidateExecutables()
{
    QStringList candidates;
    if (QFileInfo(gcloudExecutablePath()).isFile())
        candidates << gcloudExecutablePath();
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("gcloud"));
    if (const std::optional<QString> onPath = co_await lookup)
        candidates << *onPath;
    if (homeCandidateOverride()) {
        if (*homeCandidateOverride())
            candidates << **homeCandidateOverride();
    } else if (const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome()) {
        candidates << *home + QStringLiteral("/google-cloud-sdk/bin/gcloud");
    }
    co_return candidates;
}

QCoro::Task<std::optional<QString>> BundledGcloudHelper::readVersionFromGcloud(QString path)
{
    // The cache is passed by address; as a function-local static it outlives the suspended probe.
    auto probing = ManagedToolResolution::probeVersion(
        &gcloudProbeCache(), path,
        [](const QString& output) {
            // "Google Cloud SDK 470.0.0" yields "470.0.0"; output without such a line yields an
            // empty string rather than none.
            static const QRegularExpression pattern(QStringLiteral("Google Cloud SDK\\s+([0-9.]+)"));
            const QRegularExpressionMatch match = pattern.match(output);
            return match.hasMatch() ? match.captured(1) : QString();
        },
        gcloudVersionProbeLimit);
    co_return co_await probing;
}

// Probes one candidate after another and stops at the first that answers. A gcloud that exists but
// gives no version is passed over, so a broken managed copy does not hide a working one on the
// PATH.
QCoro::Task<std::optional<QString>> BundledGcloudHelper::resolveGcloudExecutable()
{
    auto listing = candidateExecutables();
    const QStringList candidates = co_await listing;
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isFile())
            continue;
        auto probing = readVersionFromGcloud(candidate);
        if ((co_await probing).has_value())
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> BundledGcloudHelper::isAvailable()
{
    return ManagedToolResolution::resolves(resolveGcloudExecutable);
}

QCoro::Task<bool> BundledGcloudHelper::needsSetup()
{
    auto available = isAvailable();
    co_return !(co_await available);
}

// A missing file and one holding only whitespace both count as no version. A file that exists but
// cannot be opened throws instead, so that error also reaches callers of installedVersion.
std::optional<QString> BundledGcloudHelper::readManagedVersion()
{
    QFile file(versionFile());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeInstallException(QStringLiteral("Could not read ") + versionFile() + QStringLiteral(": ")
                                      + file.errorString());
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<QString>> BundledGcloudHelper::installedVersion()
{
    auto resolving = resolveGcloudExecutable();
    const std::optional<QString> resolved = co_await resolving;
    if (!resolved)
        co_return std::nullopt;
    // The marker spares a probe, but it describes the managed copy alone, hence the comparison of
    // paths. Without a usable marker the managed copy is probed like any other.
    if (*resolved == gcloudExecutablePath() && QFileInfo(gcloudExecutablePath()).isFile()) {
        if (const std::optional<QString> marker = readManagedVersion())
            co_return marker;
    }
    auto probing = readVersionFromGcloud(*resolved);
    co_return co_await probing;
}

std::optional<QString> BundledGcloudHelper::findExtractedSdkRoot(const QString& extracted)
{
    const std::optional<QString> found = ManagedToolInstaller::findFile(extracted, [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        return info.fileName() == QLatin1String("gcloud")
            && (folder.endsWith(QLatin1String("/bin")) || folder.endsWith(QLatin1String("\\bin")));
    });
    if (!found)
        return std::nullopt;
    QString folder = QFileInfo(*found).absolutePath();
    // Both accepted endings, "/bin" and "\bin", are four characters long:
    // "/tmp/x/google-cloud-sdk/bin" becomes "/tmp/x/google-cloud-sdk".
    folder.chop(4);
    return folder;
}

QCoro::Task<void> BundledGcloudHelper::ensureInstalled(RuntimeLogCallback log,
                                                       std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                       RuntimeProgressCallback onProgress)
{
    // Any working gcloud ends the call here, the user's own included, so a managed copy is
    // downloaded only when no candidate answers.
    auto checking = needsSetup();
    if (!(co_await checking)) {
        if (log)
            log(QStringLiteral("Cloud tools ready.\n"));
        co_return;
    }
    if (log)
        log(QStringLiteral("Downloading cloud tools…\n"));
    RuntimeInstallCancelToken::check(cancelToken);
    auto arch = BundledNodeHelper::isArm64();
    const bool arm64 = co_await arch;
    const QString root = managedRoot();
    const QString sdkRoot = managedSdkRoot();
    const QString executable = gcloudExecutablePath();
    ManagedToolRecipe recipe;
    recipe.toolName = QStringLiteral("Google Cloud SDK");
    recipe.url = archiveUrl(arm64);
    recipe.sha256 = setting(arm64 ? SettingKey::gcloudArchiveSha256Arm64 : SettingKey::gcloudArchiveSha256X64);
    recipe.fallbackTotalBytes = fallbackTotalBytes;
    recipe.tempPrefix = QStringLiteral("orvane-gcloud-");
    recipe.missingBinaryMessage = QStringLiteral("Google Cloud SDK archive did not contain gcloud.");
    recipe.findInTree = findExtractedSdkRoot;
    // Replaces the managed folder as a whole, old marker included. The root must be created again
    // before the move, because the SDK folder lies directly below it. The paths are captured by
    // value, so the callback does not depend on this coroutine's locals.
    recipe.place = [root, sdkRoot, executable](const QString& found) {
        ManagedToolInstaller::removeTree(root);
        if (!QDir().mkpath(root))
            throw RuntimeInstallException(QStringLiteral("Could not create ") + root);
        ManagedToolInstaller::moveTree(found, sdkRoot);
        if (QFileInfo(executable).isFile()) {
            // A new binary now stands at the same path, so an earlier probe result for it must not
            // be reused.
            gcloudProbeCache().remove(executable);
            ManagedToolInstaller::makeExecutable(executable);
        }
    };
    recipe.markerFolder = root;
    // Rewritten below once the placed CLI has told its version.
    recipe.markerText = QStringLiteral("rapid");
    // Lines ending in " installed.\n" are held back, because this method logs its own closing line
    // once the marker has its final text.
    recipe.log = [log](const QString& line) {
        if (log && !line.endsWith(QLatin1String(" installed.\n")))
            log(line);
    };
    auto installing = ManagedToolInstaller::install(recipe, cancelToken, onProgress);
    co_await installing;
    // The marker has to go before the question: installedVersion would otherwise return its text,
    // "rapid", without running the new CLI. "rapid" is written again only if no version comes
    // back.
    QFile::remove(versionFile());
    auto asking = installedVersion();
    const std::optional<QString> version = co_await asking;
    ManagedToolInstaller::writeMarker(root, version.value_or(QStringLiteral("rapid")));
    if (log)
        log(QStringLiteral("Cloud tools installed.\n"));
}

QCoro::Task<QStringList> BundledGcloudHelper::pathPrefixEntries()
{
    return ManagedToolResolution::prefixEntries(resolveGcloudExecutable);
}

QCoro::Task<ProcessEnvironment> BundledGcloudHelper::augmentEnvironment(std::optional<ProcessEnvironment> base)
{
    ProcessEnvironment environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(base);
    auto entries = pathPrefixEntries();
    const QStringList prefix = co_await entries;
    // When no gcloud resolves, the environment goes back without the two settings below.
    if (prefix.isEmpty())
        co_return environment;
    environment = OrvaneShellEnvironmentHelper::withPathPrefix(std::move(environment), prefix);
    // gcloud reads variables of the form CLOUDSDK_SECTION_PROPERTY as its own configuration, so
    // these switch off usage reporting and the update check for processes started with this
    // environment, leaving the user's stored configuration untouched.
    environment.insert(QStringLiteral("CLOUDSDK_CORE_DISABLE_USAGE_REPORTING"), QStringLiteral("true"));
    environment.insert(QStringLiteral("CLOUDSDK_COMPONENT_MANAGER_DISABLE_UPDATE_CHECK"), QStringLiteral("true"));
    co_return environment;
}

QCoro::Task<void> BundledGcloudHelper::clearManagedRuntime()
{
    // Drops the results for PATH and home candidates too, so the next lookup probes them afresh.
    // This comes before the removal, so the cache is empty even if deleting the folder fails.
    gcloudProbeCache().clear();
    ManagedToolInstaller::removeTree(managedRoot());
    co_return;
}
