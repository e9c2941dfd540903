#pragma once
// Least form of the Flutter toolchain's process helpers, until the toolchain
// issue brings them: where the managed SDK's `dart` program is, the
// environment its tools run in, whether a project's packages still need
// resolving and `flutter pub get`.

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class FlutterProcessHelper {
public:
    static constexpr std::chrono::seconds pubGetLimit{180};

    // The `dart` program of the managed SDK, or the bare word "dart" when that
    // file is missing.
    static QString resolveDartPath();
    // The shell environment with the SDK's bin folder first on PATH.
    static QMap<QString, QString> processEnvironment();
    // `flutter pub get` in the project folder; throws on a failure or a
    // non-zero exit.
    static QCoro::Task<void> pubGet(QString root);

    FlutterProcessHelper() = delete;
};

class FlutterPackageResolveHelper {
public:
    // The project's package configuration (.dart_tool/package_config.json)
    // is missing.
    static bool needsPubGetOnOpen(const QString& root);

    FlutterPackageResolveHelper() = delete;
};
