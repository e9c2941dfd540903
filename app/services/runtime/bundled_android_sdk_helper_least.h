#pragma once
// Least form of the managed Android SDK until the Android SDK runtime lands:
// no managed SDK is ever available, so Flutter's tools get no Android
// variables and no Android folders on PATH.

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QStringList>

namespace BundledAndroidSdkHelper {

// "ANDROID_HOME" and "ANDROID_SDK_ROOT" when a managed SDK is available.
ProcessEnvironment environmentAdditions();
// Its "emulator", "platform-tools" and "cmdline-tools/latest/bin" folders.
QStringList pathPrefixes();

} // namespace BundledAndroidSdkHelper
