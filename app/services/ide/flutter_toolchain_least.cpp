#include "services/ide/flutter_toolchain_least.h"

#include "infra/process/safe_process_helper.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace {

QString sdkBin()
{
    try {
        return OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin");
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString FlutterProcessHelper::resolveDartPath()
{
    const QString bin = sdkBin();
    const QString dart = bin + QStringLiteral("/dart");
    return !bin.isEmpty() && QFileInfo(dart).isFile() ? dart : QStringLiteral("dart");
}

QMap<QString, QString> FlutterProcessHelper::processEnvironment()
{
    QMap<QString, QString> environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
    const QString bin = sdkBin();
    return bin.isEmpty() ? environment : OrvaneShellEnvironmentHelper::withPathPrefix(environment, {bin});
}

QCoro::Task<void> FlutterProcessHelper::pubGet(QString root)
{
    const QString bin = sdkBin();
    const QString flutter = bin.isEmpty() ? QStringLiteral("flutter") : bin + QStringLiteral("/flutter");
    ProcessOptions options;
    options.environment = processEnvironment();
    options.workingDirectory = root;
    auto running = SafeProcessHelper::runWithTimeout(flutter, {QStringLiteral("pub"), QStringLiteral("get")},
                                                     pubGetLimit, std::move(options));
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        throw std::runtime_error(QStringLiteral("flutter pub get exited with %1").arg(result.exitCode).toStdString());
}

bool FlutterPackageResolveHelper::needsPubGetOnOpen(const QString& root)
{
    return !QFileInfo(root + QStringLiteral("/.dart_tool/package_config.json")).isFile();
}
