/*
 * Answers questions about an external tool through callbacks the caller supplies: one finds its
 * path, another reads its version. The PATH functions await the path, cut it down to its folder
 * and put that in front of the shell environment. Candidate lists are walked in order, each path
 * being tested as a file, probed and compared with a minimum version. The version run itself keeps
 * its answers in a cache that belongs to the caller. A tool that is not found gives an empty
 * result, not an exception.
 */
#include "services/runtime/managed_tool_resolution.h"

#include "services/runtime/orvane_runtime_version_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include <QFileInfo>

#include <chrono>

QCoro::Task<QStringList> ManagedToolResolution::prefixEntries(Resolver resolve)
{
    auto resolving = resolve();
    const std::optional<QString> tool = co_await resolving;
    if (!tool)
        co_return QStringList{};
    // For a tool at /opt/node/bin/node the entry is /opt/node/bin. It is made absolute because a
    // relative PATH entry would depend on the working directory.
    co_return QStringList{QFileInfo(*tool).absolutePath()};
}

QCoro::Task<ProcessEnvironment> ManagedToolResolution::environmentWith(Resolver resolve, std::optional<ProcessEnvironment> base)
{
    ProcessEnvironment environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(base);
    auto entries = prefixEntries(std::move(resolve));
    const QStringList prefix = co_await entries;
    co_return OrvaneShellEnvironmentHelper::withPathPrefix(std::move(environment), prefix);
}

QCoro::Task<bool> ManagedToolResolution::resolves(Resolver resolve)
{
    auto resolving = resolve();
    co_return (co_await resolving).has_value();
}

QString ManagedToolResolution::setting(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key)).trimmed();
}

QCoro::Task<bool> ManagedToolResolution::passes(QString path, Probe probe, QString minimum)
{
    // Tested first, so the probe is not called for a folder or a path that does not exist.
    if (!QFileInfo(path).isFile())
        co_return false;
    auto probing = probe(path);
    const std::optional<QString> version = co_await probing;
    co_return version && OrvaneRuntimeVersionHelper::isAtLeast(*version, minimum);
}

QCoro::Task<std::optional<QString>> ManagedToolResolution::firstPassing(QStringList candidates, Probe probe, QString minimum)
{
    // One at a time, so the candidates after the first match are not probed; the order of the list
    // is the order of preference.
    for (const QString& candidate : candidates) {
        auto checking = passes(candidate, probe, minimum);
        if (co_await checking)
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ManagedToolResolution::resolvedVersion(Resolver resolve, Probe probe)
{
    auto resolving = resolve();
    const std::optional<QString> tool = co_await resolving;
    if (!tool)
        co_return std::nullopt;
    auto probing = probe(*tool);
    const std::optional<QString> version = co_await probing;
    co_return version;
}

QCoro::Task<std::optional<QString>> ManagedToolResolution::probeVersion(QHash<QString, QString>* cache, QString path,
                                                                        std::function<QString(const QString&)> versionOf,
                                                                        std::chrono::milliseconds limit)
{
    // A hit starts no process, so a tool replaced at the same path keeps its earlier answer while
    // the entry stays. The cache must outlive this task, which writes to it after the process has
    // ended.
    if (cache->contains(path))
        co_return cache->value(path);
    try {
        ProcessOptions options;
        options.environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
        auto run = SafeProcessHelper::runWithTimeout(path, {QStringLiteral("--version")}, limit, options);
        const ProcessResult result = co_await run;
        if (result.exitCode != 0)
            co_return std::nullopt;
        const QString version = OrvaneRuntimeVersionHelper::normalize(versionOf(result.standardOutput));
        // An empty reading is returned but not kept, so the next call runs the tool again.
        if (!version.isEmpty())
            cache->insert(path, version);
        co_return version;
    } catch (...) {
        co_return std::nullopt;
    }
}
