// Finds a git of at least AppConstant::gitMinVersion.
#include "services/runtime/bundled_git_helper.h"

#include "infra/app_constant/app_constant.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "infra/process/safe_process_helper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <chrono>

namespace {
// Looks for git in the managed folder, on PATH and in fixed install folders, and has
// ManagedToolResolution choose one against the minimum version. resolveGitExecutable is the
// centre: the availability, version, PATH and environment questions hand it over as their
// resolver, with readVersionFromGit as the probe. Both work on the one State of the process, which
// holds the chosen path and the versions already read.
constexpr std::chrono::milliseconds gitProbeLimit{10000};

// An upgrade in place keeps the path but changes the time or the size, so the entry for the old
// file no longer matches and git is run again.
struct ProbeKey {
    QString path;
    qint64 modified;
    qint64 size;
    bool operator==(const ProbeKey& other) const
    {
        return path == other.path && modified == other.modified && size == other.size;
    }
};

size_t qHash(const ProbeKey& key, size_t seed = 0)
{
    // The leading :: is needed: inside this namespace the ProbeKey overload hides the global one
    // for qint64.
    return ::qHash(key.path, seed) ^ ::qHash(key.modified, seed) ^ ::qHash(key.size, seed);
}

struct State {
    std::optional<QString> cached;
    QHash<ProbeKey, std::optional<QString>> versions;
    // When set, replaces the three default install paths; an empty list leaves the managed copy
    // and the PATH lookup.
    std::optional<QStringList> fixed;
    int probes = 0;
};

State& state()
{
    static State s;
    return s;
}

const QString missingGit = QStringLiteral(
    "Git is required to save versions. Install Git (Xcode Command Line Tools on Mac) and reopen the project.");
} // namespace

QString BundledGitHelper::managedRoot()
{
    return OrvaneRuntimePaths::managedPath(QStringLiteral("git"));
}

QString BundledGitHelper::gitExecutablePath(const QString& root)
{
    return root + QStringLiteral("/bin/git");
}

std::optional<QString> BundledGitHelper::lastResolvedExecutable()
{
    return state().cached;
}

void BundledGitHelper::setFixedCandidatesForTesting(std::optional<QStringList> paths)
{
    state().fixed = std::move(paths);
}

// Leaves the fixed candidates in place; passing nullopt to setFixedCandidatesForTesting brings
// back the defaults.
void BundledGitHelper::resetForTesting()
{
    state().cached.reset();
    state().versions.clear();
    state().probes = 0;
}

int BundledGitHelper::versionProbeCount()
{
    return state().probes;
}

std::optional<QString> BundledGitHelper::parseVersionFromOutput(const QString& output)
{
    // The third number is optional and anything after it is dropped: "git version 2.39.5 (Apple
    // Git-154)" gives "2.39.5", and "git version 2.40" gives "2.40".
    static const QRegularExpression pattern(QStringLiteral("git version\\s+([0-9]+\\.[0-9]+(?:\\.[0-9]+)?)"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<std::optional<QString>> BundledGitHelper::readVersionFromGit(QString path)
{
    const QFileInfo info(path);
    const ProbeKey key{path, info.lastModified().toMSecsSinceEpoch(), info.size()};
    if (state().versions.contains(key))
        co_return state().versions.value(key);
    try {
        // Counted before the run, so a git that fails to start or times out counts too.
        ++state().probes;
        ProcessOptions options;
        options.environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
        auto run = SafeProcessHelper::runWithTimeout(path, {QStringLiteral("--version")}, gitProbeLimit, options);
        const ProcessResult result = co_await run;
        // A failed run is not stored, so the next call tries again. Output without a readable
        // version is stored as nullopt and is not probed again until the file changes.
        if (result.exitCode != 0)
            co_return std::nullopt;
        const std::optional<QString> version = parseVersionFromOutput(result.standardOutput);
        state().versions.insert(key, version);
        co_return version;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QStringList> BundledGitHelper::candidateExecutables()
{
    QStringList candidates;
    try {
        // managedRoot may throw; the managed copy is then left out and the other places are still
        // searched.
        const QString managed = gitExecutablePath(managedRoot());
        if (QFileInfo(managed).isFile())
            candidates << managed;
    } catch (...) {
    }
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("git"));
    if (const std::optional<QString> onPath = co_await lookup)
        candidates << *onPath;
    const std::optional<QStringList>& fixed = state().fixed;
    candidates << (fixed ? *fixed
                         : QStringList{QStringLiteral("/opt/homebrew/bin/git"), QStringLiteral("/usr/local/bin/git"),
                                       QStringLiteral("/usr/bin/git")});
    co_return candidates;
}

QCoro::Task<std::optional<QString>> BundledGitHelper::resolveGitExecutable()
{
    const QString minimum = AppConstant::gitMinVersion;
    try {
        // Copied out of the state, because the state can change while the check below is
        // suspended. A cached git that no longer passes falls through to the full search.
        if (const std::optional<QString> cached = state().cached) {
            auto checking = ManagedToolResolution::passes(*cached, readVersionFromGit, minimum);
            if (co_await checking)
                co_return cached;
        }
        auto listing = candidateExecutables();
        const QStringList candidates = co_await listing;
        auto choosing = ManagedToolResolution::firstPassing(candidates, readVersionFromGit, minimum);
        const std::optional<QString> chosen = co_await choosing;
        if (chosen) {
            state().cached = chosen;
            co_return chosen;
        }
    } catch (...) {
    }
    // Reached when no candidate passes or something throws; lastResolvedExecutable must then not
    // go on naming a git that was not confirmed.
    state().cached.reset();
    co_return std::nullopt;
}

QCoro::Task<QStringList> BundledGitHelper::pathPrefixEntries()
{
    return ManagedToolResolution::prefixEntries(resolveGitExecutable);
}

QCoro::Task<ProcessEnvironment> BundledGitHelper::augmentEnvironment()
{
    return ManagedToolResolution::environmentWith(resolveGitExecutable);
}

QCoro::Task<bool> BundledGitHelper::isAvailable()
{
    return ManagedToolResolution::resolves(resolveGitExecutable);
}

QCoro::Task<bool> BundledGitHelper::needsSetup()
{
    auto available = isAvailable();
    co_return !(co_await available);
}

QCoro::Task<std::optional<QString>> BundledGitHelper::installedVersion()
{
    return ManagedToolResolution::resolvedVersion(resolveGitExecutable, readVersionFromGit);
}

QCoro::Task<void> BundledGitHelper::ensureInstalled()
{
    // Nothing is installed here: a missing git ends in the exception, and otherwise the resolved
    // path is left in the state.
    auto checking = needsSetup();
    if (co_await checking)
        throw RuntimeInstallException(missingGit);
    auto warming = warmResolvedExecutable();
    co_await warming;
}

QCoro::Task<void> BundledGitHelper::warmResolvedExecutable()
{
    auto resolving = resolveGitExecutable();
    state().cached = co_await resolving;
}

QCoro::Task<void> BundledGitHelper::clearManagedRuntime()
{
    // The version entries can stay, since a different file put at the same path later gets a key
    // of its own.
    state().cached.reset();
    ManagedToolInstaller::removeTree(managedRoot());
    co_return;
}
