/*
 * Computes each folder on demand, from ORVANE_HOME or, when that is unset or empty, from Qt's
 * locations. Nothing is cached, so a changed variable takes effect at the next call. The folder
 * functions only build paths; ensureDir is what creates them.
 */
#include "infra/settings/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString home()
{
    return qEnvironmentVariable("ORVANE_HOME");
}

QString located(const QString& sub, QStandardPaths::StandardLocation location)
{
    const QString root = home();
    if (!root.isEmpty())
        return QDir(root).filePath(sub);
    return QStandardPaths::writableLocation(location);
}
} // namespace

namespace AppPaths {

QString dataDir()
{
    return located(QStringLiteral("data"), QStandardPaths::AppLocalDataLocation);
}

QString configDir()
{
    return located(QStringLiteral("config"), QStandardPaths::AppConfigLocation);
}

QString documentsDir()
{
    return located(QStringLiteral("documents"), QStandardPaths::DocumentsLocation);
}

QString cacheDir()
{
    return located(QStringLiteral("cache"), QStandardPaths::CacheLocation);
}

QString tempDir()
{
    const QString root = home();
    return root.isEmpty() ? QDir::tempPath() : QDir(root).filePath(QStringLiteral("tmp"));
}

QString runtimeDir()
{
    const QString root = home();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("run"));
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty base must stay empty: joined with the folder name it would become a path relative
    // to the working directory.
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("orvane-rezidez"));
}

bool ensureDir(const QString& path)
{
    // mkpath also succeeds when the folder already exists.
    return !path.isEmpty() && QDir().mkpath(path);
}

} // namespace AppPaths
