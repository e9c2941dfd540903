/*
 * Answers the web preview's questions about Three.js, Next.js and Node.js by passing each call on
 * to the helper that looks after that runtime. The methods here hold no state and need no order
 * among themselves. Asynchronous answers are handed back as the helper's own task. The one choice
 * made here is for web requests, where Three.js is asked before Next.js.
 */
#include "services/runtime/web_preview_managed_runtimes_of_toolchain.h"

#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/bundled_threejs_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

bool ToolchainWebPreviewRuntimes::threeAvailable()
{
    return BundledThreeJsHelper::isAvailable();
}

QList<QPair<QString, QString>> ToolchainWebPreviewRuntimes::threeImportMapEntries()
{
    return BundledThreeJsHelper::importMapEntries();
}

bool ToolchainWebPreviewRuntimes::nextAvailable()
{
    return BundledNextJsHelper::isAvailable();
}

bool ToolchainWebPreviewRuntimes::nextProvides(const QString& package)
{
    return BundledNextJsHelper::providesPackage(package);
}

QString ToolchainWebPreviewRuntimes::nextNodeModulesRoot()
{
    return BundledNextJsHelper::nodeModulesRoot();
}

void ToolchainWebPreviewRuntimes::linkNextPackagesIntoProject(const QString& projectRoot,
                                                              const std::function<void(const QString&)>& log)
{
    BundledNextJsHelper::linkBundledPackagesIntoProject(projectRoot, log);
}

// Nothing is awaited here: the caller receives the helper's task and with it any failure that the
// task carries. The other task-returning methods work the same way.
QCoro::Task<std::optional<QString>> ToolchainWebPreviewRuntimes::nodeNpmExecutable()
{
    return BundledNodeHelper::resolveNpmExecutable();
}

QCoro::Task<QMap<QString, QString>> ToolchainWebPreviewRuntimes::nodeEnvironment()
{
    return BundledNodeHelper::augmentEnvironment();
}

QMap<QString, QString> ToolchainWebPreviewRuntimes::shellEnvironment()
{
    return OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
}

std::optional<QString> ToolchainWebPreviewRuntimes::runtimeFileForWebRequest(const QString& relativePath)
{
    // The order matters for a path that both helpers know: the Three.js file wins, and Next.js
    // answers only when Three.js has none.
    if (std::optional<QString> three = BundledThreeJsHelper::fileForWebRequest(relativePath))
        return three;
    return BundledNextJsHelper::fileForWebRequest(relativePath);
}

QCoro::Task<bool> ToolchainWebPreviewRuntimes::npmAvailable()
{
    return BundledNodeHelper::isNpmAvailable();
}

QCoro::Task<std::optional<CliLaunch>> ToolchainWebPreviewRuntimes::nextCliLaunch(QStringList arguments,
                                                                                QString projectRoot)
{
    // Both parameters are this call's own copies, so they can be moved on.
    return BundledNextJsHelper::resolveCliLaunch(std::move(arguments), std::move(projectRoot));
}
