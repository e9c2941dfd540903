#pragma once
// Where the managed toolchain lives: the folder "runtimes" in the
// application-data folder, one sub-folder or marker per tool.

#include <QString>

class OrvaneRuntimePaths {
public:
    // base + "/runtimes", with `base` normalised (no trailing slash).
    static QString runtimeRootPath(const QString& base);
    static QString flutterSdkRootPath(const QString& base);
    static QString runtimeManifestPath(const QString& base);

    // The runtimes root below the application-data folder, created with its
    // parents when missing. Throws FileSystemException when it
    // cannot be created.
    static QString runtimeRoot();
    static QString flutterSdkRoot();
    static QString runtimeManifestFile();
    static QString flutterDoctorMarkerFile();
    // runtimeRoot() + "/" + name, created like the root is (the folder itself is not).
    static QString managedPath(const QString& name);

    OrvaneRuntimePaths() = delete;
};
