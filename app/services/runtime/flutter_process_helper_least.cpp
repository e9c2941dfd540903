#include "services/runtime/flutter_process_helper_least.h"

#include <QFileInfo>

#include <stdexcept>

namespace FlutterProcessHelper {

QCoro::Task<QString> resolveFlutterPath()
{
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("flutter"));
    const std::optional<QString> found = co_await lookup;
    if (!found)
        throw std::runtime_error("Flutter preview runtime not found. Start the simulator to download it automatically.");
    co_return *found;
}

QCoro::Task<QString> resolveDartPath()
{
    auto resolving = resolveFlutterPath();
    const QString flutter = co_await resolving;
    const QString candidate = QFileInfo(flutter).absolutePath() + QStringLiteral("/cache/dart-sdk/bin/dart");
    co_return QFileInfo(candidate).isFile() ? candidate : QStringLiteral("dart");
}

QCoro::Task<ProcessEnvironment> processEnvironment()
{
    auto resolving = resolveFlutterPath();
    const QString flutter = co_await resolving;
    co_return OrvaneShellEnvironmentHelper::withPathPrefix(OrvaneShellEnvironmentHelper::augmentedShellEnvironment(),
                                                           {QFileInfo(flutter).absolutePath()});
}

} // namespace FlutterProcessHelper
