#pragma once
// Whether a Flutter project's packages must be resolved (`flutter pub get`),
// decided from its files alone: pubspec.yaml, pubspec.lock and
// .dart_tool/package_config.json. Nothing is run and nothing is kept.

#include <QString>

class FlutterPackageResolveHelper {
public:
    // pubspec.yaml exists and the package configuration does not.
    static bool needsPubGetOnOpen(const QString& projectFolder);
    // Before a build: no configuration, a configuration older than
    // pubspec.yaml or pubspec.lock, or a riverpod project whose "test"
    // package does not resolve.
    static bool needsPubGet(const QString& projectFolder);

    FlutterPackageResolveHelper() = delete;
};
