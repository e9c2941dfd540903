#include "services/runtime/orvane_runtime_paths.h"

#include "infra/file_system/file_system_exception.h"
#include "infra/settings/app_paths.h"

#include <QDir>

namespace {
QString normalized(const QString& base)
{
    QString path = QDir::cleanPath(base);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString ensured(const QString& path)
{
    if (!AppPaths::ensureDir(path))
        throw FileSystemException(QStringLiteral("Could not create the folder"), path);
    return path;
}
} // namespace

QString OrvaneRuntimePaths::runtimeRootPath(const QString& base)
{
    return normalized(base) + QStringLiteral("/runtimes");
}

QString OrvaneRuntimePaths::flutterSdkRootPath(const QString& base)
{
    return runtimeRootPath(base) + QStringLiteral("/flutter-sdk");
}

QString OrvaneRuntimePaths::runtimeManifestPath(const QString& base)
{
    return runtimeRootPath(base) + QStringLiteral("/runtime-manifest.json");
}

QString OrvaneRuntimePaths::runtimeRoot()
{
    return ensured(runtimeRootPath(AppPaths::dataDir()));
}

QString OrvaneRuntimePaths::flutterSdkRoot()
{
    runtimeRoot();
    return ensured(flutterSdkRootPath(AppPaths::dataDir()));
}

QString OrvaneRuntimePaths::runtimeManifestFile()
{
    return runtimeManifestPath(AppPaths::dataDir());
}

QString OrvaneRuntimePaths::flutterDoctorMarkerFile()
{
    return runtimeRoot() + QStringLiteral("/flutter-doctor.ready");
}

QString OrvaneRuntimePaths::managedPath(const QString& name)
{
    return runtimeRoot() + QLatin1Char('/') + name;
}
