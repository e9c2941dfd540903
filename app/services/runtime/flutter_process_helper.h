#pragma once
// The `flutter` and `dart` tools of the resolved Flutter SDK, the environment
// they run in, and the three project commands the system issues itself:
// package resolution, project creation and the release web build. The
// commands answer the process result as it came; callers judge exit codes.
// Each has a time limit, after which it is stopped and fails with
// ProcessTimeoutException.

#include "infra/process/safe_process_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

namespace FlutterProcessHelper {

inline constexpr std::chrono::milliseconds pubGetLimit{300000};
inline constexpr std::chrono::milliseconds createProjectLimit{300000};
inline constexpr std::chrono::milliseconds buildWebLimit{1800000};
inline const QString notFoundMessage =
    QStringLiteral("Flutter preview runtime not found. Start the simulator to download it automatically.");

// Throws std::runtime_error notFoundMessage when no SDK resolves.
QCoro::Task<QString> resolveFlutterPath();
// "cache/dart-sdk/bin/dart" beside the resolved flutter when it exists, else
// the bare name "dart"; fails like resolveFlutterPath.
QCoro::Task<QString> resolveDartPath();
// Flutter's environment plus the Android SDK's variables and folders.
QCoro::Task<ProcessEnvironment> processEnvironment();
// The arguments of `flutter create` for a project name.
QStringList createProjectArguments(const QString& projectName);

QCoro::Task<ProcessResult> pubGet(QString projectFolder);
QCoro::Task<ProcessResult> createProject(QString projectName, QString projectFolder);
QCoro::Task<ProcessResult> buildWeb(QString projectFolder);

} // namespace FlutterProcessHelper
