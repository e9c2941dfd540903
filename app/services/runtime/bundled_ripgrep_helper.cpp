// Finds an rg the search may use, or installs a managed copy, and remembers the one found.
#include "services/runtime/bundled_ripgrep_helper.h"

#include "infra/app_constant/app_constant.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <chrono>

namespace {
QHash<QString, QString>& ripgrepProbeCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

std::optional<QString>& remembered()
{
    static std::optional<QString> path;
    return path;
}

std::optional<QStringList>& ripgrepCandidatesOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

using ManagedToolResolution::setting;
} // namespace

QString BundledRipgrepHelper::managedRoot()
{
    return OrvaneRuntimePaths::managedPath(QStringLiteral("ripgrep"));
}

QString BundledRipgrepHelper::ripgrepExecutablePath()
{
    return managedRoot() + QStringLiteral("/rg");
}

QString BundledRipgrepHelper::minimumVersion()
{
    const QString configured = setting(SettingKey::ripgrepMinimumVersion);
    return configured.isEmpty() ? AppConstant::ripgrepVersion : configured;
}

std::optional<QString> BundledRipgrepHelper::rememberedExecutable()
{
    return remembered();
}

void BundledRipgrepHelper::setFixedCandidatesForTesting(std::optional<QStringList> paths)
{
    ripgrepCandidatesOverride() = std::move(paths);
}

QString BundledRipgrepHelper::archiveUrl(bool arm64)
{
    QString base = setting(SettingKey::ripgrepDownloadBaseUrl);
    if (base.isEmpty())
        return {};
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString version = AppConstant::ripgrepVersion;
#ifdef Q_OS_MACOS
    const QString target = arm64 ? QStringLiteral("aarch64-apple-darwin") : QStringLiteral("x86_64-apple-darwin");
#else
    const QString target = arm64 ? QStringLiteral("aarch64-unknown-linux-gnu") : QStringLiteral("x86_64-unknown-linux-musl");
#endif
    return base + QStringLiteral("/releases/download/") + version + QStringLiteral("/ripgrep-") + version + QLatin1Char('-')
        + target + QStringLiteral(".tar.gz");
}

QCoro::Task<QStringList> BundledRipgrepHelper::candidateExecutables()
{
    QStringList candidates;
    try {
        if (QFileInfo(ripgrepExecutablePath()).isFile())
            candidates << ripgrepExecutablePath();
    } catch (...) {
    }
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("rg"));
    if (const std::optional<QString> onPath = co_await lookup)
        candidates << *onPath;
    const std::optional<QStringList>& fixed = ripgrepCandidatesOverride();
    candidates << (fixed ? *fixed : QStringList{QStringLiteral("/opt/homebrew/bin/rg"), QStringLiteral("/usr/local/bin/rg")});
    co_return candidates;
}

QCoro::Task<std::optional<QString>> BundledRipgrepHelper::readVersionFromRipgrep(QString path)
{
    auto probing = ManagedToolResolution::probeVersion(&ripgrepProbeCache(), path, [](const QString& output) {
        static const QRegularExpression pattern(QStringLiteral("ripgrep\\s+([0-9.]+)"));
        const QRegularExpressionMatch match = pattern.match(output);
        return match.hasMatch() ? match.captured(1) : QString();
    });
    const std::optional<QString> version = co_await probing;
    co_return version;
}

QCoro::Task<std::optional<QString>> BundledRipgrepHelper::resolveRipgrepExecutable()
{
    const QString minimum = minimumVersion();
    if (const std::optional<QString> known = remembered()) {
        auto checking = ManagedToolResolution::passes(*known, readVersionFromRipgrep, minimum);
        if (co_await checking)
            co_return known;
    }
    auto listing = candidateExecutables();
    const QStringList candidates = co_await listing;
    auto choosing = ManagedToolResolution::firstPassing(candidates, readVersionFromRipgrep, minimum);
    const std::optional<QString> chosen = co_await choosing;
    remembered() = chosen;
    co_return chosen;
}

QCoro::Task<void> BundledRipgrepHelper::warmResolvedExecutable()
{
    auto resolving = resolveRipgrepExecutable();
    remembered() = co_await resolving;
}

QCoro::Task<std::optional<QString>> BundledRipgrepHelper::installedVersion()
{
    return ManagedToolResolution::resolvedVersion(resolveRipgrepExecutable, readVersionFromRipgrep);
}

QCoro::Task<bool> BundledRipgrepHelper::needsSetup()
{
    auto available = ManagedToolResolution::resolves(resolveRipgrepExecutable);
    co_return !(co_await available);
}

QCoro::Task<QStringList> BundledRipgrepHelper::pathPrefixEntries()
{
    return ManagedToolResolution::prefixEntries(resolveRipgrepExecutable);
}

QCoro::Task<ProcessEnvironment> BundledRipgrepHelper::augmentEnvironment()
{
    return ManagedToolResolution::environmentWith(resolveRipgrepExecutable);
}

QCoro::Task<void> BundledRipgrepHelper::ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                        RuntimeProgressCallback onProgress)
{
    auto checking = needsSetup();
    if (co_await checking) {
        auto installing = installManagedCopy(cancelToken, onProgress);
        co_await installing;
    }
    auto warming = warmResolvedExecutable();
    co_await warming;
}

QCoro::Task<void> BundledRipgrepHelper::installManagedCopy(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                           RuntimeProgressCallback onProgress)
{
    RuntimeInstallCancelToken::check(cancelToken);
    auto arch = BundledNodeHelper::isArm64();
    const bool arm64 = co_await arch;
    const QString root = managedRoot();
    const QString executable = ripgrepExecutablePath();
    ManagedToolRecipe recipe;
    recipe.toolName = QStringLiteral("ripgrep");
    recipe.url = archiveUrl(arm64);
    recipe.sha256 = setting(arm64 ? SettingKey::ripgrepArchiveSha256Arm64 : SettingKey::ripgrepArchiveSha256X64);
    recipe.fallbackTotalBytes = fallbackTotalBytes;
    recipe.tempPrefix = QStringLiteral("orvane-rg-");
    recipe.missingBinaryMessage = QStringLiteral("Ripgrep archive did not contain an rg binary.");
    recipe.findInTree = [](const QString& extracted) {
        return ManagedToolInstaller::findFile(
            extracted, [](const QString& path) { return QFileInfo(path).fileName() == QLatin1String("rg"); });
    };
    recipe.place = [root, executable](const QString& found) {
        ManagedToolInstaller::removeTree(root);
        if (!QDir().mkpath(root) || !QFile::copy(found, executable))
            throw RuntimeInstallException(QStringLiteral("Could not place ripgrep in ") + root);
        ripgrepProbeCache().remove(executable);
        ManagedToolInstaller::makeExecutable(executable);
    };
    recipe.markerFolder = root;
    recipe.markerText = AppConstant::ripgrepVersion;
    auto installing = ManagedToolInstaller::install(recipe, cancelToken, onProgress);
    co_await installing;
}

QCoro::Task<void> BundledRipgrepHelper::clearManagedRuntime()
{
    remembered() = std::nullopt;
    ripgrepProbeCache().clear();
    ManagedToolInstaller::removeTree(managedRoot());
    co_return;
}
