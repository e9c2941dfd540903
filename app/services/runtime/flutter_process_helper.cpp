// The flutter and dart tools of the resolved Flutter SDK, their environment and the project commands.
#include "services/runtime/flutter_process_helper.h"

#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/bundled_flutter_sdk_helper.h"

#include <QFileInfo>

#include <stdexcept>

namespace FlutterProcessHelper {

namespace {

QCoro::Task<ProcessResult> runFlutter(QStringList arguments, QString folder, std::chrono::milliseconds limit)
{
    auto resolving = resolveFlutterPath();
    const QString flutter = co_await resolving;
    ProcessOptions options;
    options.environment = BundledFlutterSdkHelper::environmentFor(flutter);
    options.workingDirectory = folder;
    auto running = SafeProcessHelper::runWithTimeout(flutter, arguments, limit, std::move(options));
    co_return co_await running;
}

} // namespace

QCoro::Task<QString> resolveFlutterPath()
{
    auto resolving = BundledFlutterSdkHelper::resolveFlutterExecutable();
    const std::optional<QString> flutter = co_await resolving;
    if (!flutter)
        throw std::runtime_error(notFoundMessage.toStdString());
    co_return *flutter;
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
    ProcessEnvironment environment = BundledFlutterSdkHelper::environmentFor(flutter);
    const ProcessEnvironment additions = BundledAndroidSdkHelper::environmentAdditions();
    for (auto it = additions.cbegin(); it != additions.cend(); ++it)
        environment.insert(it.key(), it.value());
    const QStringList prefixes = BundledAndroidSdkHelper::pathPrefixes();
    if (!prefixes.isEmpty()) {
        const QString previous = environment.value(QStringLiteral("PATH"));
        environment.insert(QStringLiteral("PATH"), (prefixes + QStringList{previous}).join(QLatin1Char(':')));
    }
    co_return environment;
}

QStringList createProjectArguments(const QString& projectName)
{
    const QString organisation =
        AppSettings::instance().value(QString::fromLatin1(SettingKey::projectOrganisationPrefix)).trimmed();
    return {QStringLiteral("create"),
            QStringLiteral("."),
            QStringLiteral("--project-name"),
            projectName,
            QStringLiteral("--org"),
            organisation,
            QStringLiteral("--platforms=web,macos,ios,android,linux,windows")};
}

QCoro::Task<ProcessResult> pubGet(QString projectFolder)
{
    return runFlutter({QStringLiteral("pub"), QStringLiteral("get")}, std::move(projectFolder), pubGetLimit);
}

QCoro::Task<ProcessResult> createProject(QString projectName, QString projectFolder)
{
    return runFlutter(createProjectArguments(projectName), std::move(projectFolder), createProjectLimit);
}

QCoro::Task<ProcessResult> buildWeb(QString projectFolder)
{
    return runFlutter({QStringLiteral("build"), QStringLiteral("web"), QStringLiteral("--release")},
                      std::move(projectFolder), buildWebLimit);
}

} // namespace FlutterProcessHelper
