#pragma once
// Least form of the Flutter toolchain's package check, until the toolchain
// issue brings it: whether a project's packages still need resolving. The
// tools themselves come from FlutterProcessHelper.

#include "services/runtime/flutter_process_helper_least.h"

#include <QString>

class FlutterPackageResolveHelper {
public:
    // The project's package configuration (.dart_tool/package_config.json)
    // is missing.
    static bool needsPubGetOnOpen(const QString& root);

    FlutterPackageResolveHelper() = delete;
};
