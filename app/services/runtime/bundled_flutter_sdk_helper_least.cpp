/*
 * Prefers the managed SDK's `flutter`, asks the PATH only when that path is no file, and builds
 * the environment in which the found executable can run.
 */
#include "services/runtime/bundled_flutter_sdk_helper_least.h"

#include "services/runtime/orvane_runtime_paths.h"

#include <QFileInfo>

#include <exception>

namespace BundledFlutterSdkHelper {

QCoro::Task<std::optional<QString>> resolveFlutterExecutable()
{
    try {
        const QString managed = OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter");
        if (QFileInfo(managed).isFile())
            co_return managed;
    } catch (const std::exception&) {
        // no managed folder: the PATH decides
    }
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("flutter"));
    co_return co_await lookup;
}

ProcessEnvironment environmentFor(const QString& flutter)
{
    // For /opt/flutter/bin/flutter the prefix is /opt/flutter/bin; absolutePath() does not resolve
    // symbolic links, so a link's own folder is used.
    return OrvaneShellEnvironmentHelper::withPathPrefix(OrvaneShellEnvironmentHelper::augmentedShellEnvironment(),
                                                        {QFileInfo(flutter).absolutePath()});
}

} // namespace BundledFlutterSdkHelper
