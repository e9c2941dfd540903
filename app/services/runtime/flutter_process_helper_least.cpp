#include "services/runtime/flutter_process_helper_least.h"

#include "infra/process/safe_process_helper.h"
#include "services/runtime/orvane_runtime_paths.h"

#include <QFileInfo>

#include <chrono>
#include <exception>

#include <stdexcept>

namespace FlutterProcessHelper {

QCoro::Task<QString> resolveFlutterPath()
{
    try {
        const QString managed = OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter");
        if (QFileInfo(managed).isFile())
            co_return managed;
    } catch (const std::exception&) {
        // no managed folder: the PATH decides
    }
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

QCoro::Task<void> pubGet(QString root)
{
    auto resolving = resolveFlutterPath();
    const QString flutter = co_await resolving;
    auto building = processEnvironment();
    ProcessOptions options;
    options.environment = co_await building;
    options.workingDirectory = root;
    auto running = SafeProcessHelper::runWithTimeout(flutter, {QStringLiteral("pub"), QStringLiteral("get")},
                                                     std::chrono::seconds(180), std::move(options));
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        throw std::runtime_error(QStringLiteral("flutter pub get exited with %1").arg(result.exitCode).toStdString());
}

} // namespace FlutterProcessHelper
