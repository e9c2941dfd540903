#pragma once
// Least form of the managed Flutter SDK's lookup until the Flutter SDK runtime
// lands: the managed SDK's `flutter` when its folder holds one, else the
// `flutter` found on the tools PATH of the user's shell environment. No pinned
// version is checked and nothing is downloaded.

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace BundledFlutterSdkHelper {

QCoro::Task<std::optional<QString>> resolveFlutterExecutable();
// The shell environment with the folder of `flutter` in front of PATH.
ProcessEnvironment environmentFor(const QString& flutter);

} // namespace BundledFlutterSdkHelper
