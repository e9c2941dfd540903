#pragma once
// Least form of the Flutter tool lookup until the managed Flutter SDK lands:
// the managed SDK's `flutter` when its folder holds one, else the `flutter`
// found on the tools PATH of the user's shell environment. The operations
// fail, and the dart lookup falls back, as the managed ones do.

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace FlutterProcessHelper {

// Throws std::runtime_error "Flutter preview runtime not found. Start the
// simulator to download it automatically." when there is none.
QCoro::Task<QString> resolveFlutterPath();
// The SDK's "cache/dart-sdk/bin/dart" beside the resolved flutter when it
// exists, else the bare name "dart"; fails like resolveFlutterPath.
QCoro::Task<QString> resolveDartPath();
// The shell environment with the folder of flutter in front of PATH; fails
// like resolveFlutterPath.
QCoro::Task<ProcessEnvironment> processEnvironment();
// `flutter pub get` in the project folder; throws on a failure or a non-zero
// exit, and after 180 s.
QCoro::Task<void> pubGet(QString root);

} // namespace FlutterProcessHelper
