// Size on disk of each component's managed copy.
#include "services/runtime/orvane_runtime_disk_usage_helper.h"

#include "services/runtime/orvane_runtime_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace {
qint64 sizeVisited(const QString& path, QSet<QString>& visited)
{
    // Paths are compared exactly: on Linux two spellings that differ in case
    // are two files.
    if (visited.contains(path))
        return 0;
    visited.insert(path);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists())
        return 0;
    if (info.isFile())
        return info.size();
    if (!info.isDir())
        return 0;
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            total += sizeVisited(entry.filePath(), visited);
        else if (entry.isFile())
            total += entry.size();
    }
    return total;
}
} // namespace

qint64 OrvaneRuntimeDiskUsageHelper::directorySize(const QString& path)
{
    QSet<QString> visited;
    return sizeVisited(path, visited);
}

std::optional<QString> OrvaneRuntimeDiskUsageHelper::managedPathFor(OrvaneRuntimeComponent component)
{
    using C = OrvaneRuntimeComponent;
    switch (component) {
    case C::flutterSdk:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("flutter-sdk"));
    case C::nodeJs:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("node"));
    case C::firebaseCli:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("firebase-tools"));
    case C::gcloudSdk:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("gcloud"));
    case C::nextJs:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("next"));
    case C::threeJs:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("three"));
    case C::cursorSidecar:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("cursor-sidecar"));
    case C::ripgrep:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("ripgrep"));
    case C::git:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("git"));
    case C::androidSdk:
        return OrvaneRuntimePaths::managedPath(QStringLiteral("android-sdk"));
    case C::npm:
    case C::npx:
    case C::flutterDoctor:
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> OrvaneRuntimeDiskUsageHelper::componentBytes(OrvaneRuntimeComponent component)
{
    const std::optional<QString> path = managedPathFor(component);
    if (!path)
        co_return std::nullopt;
    const QString target = *path;
    auto future = QtConcurrent::run([target] { return directorySize(target); });
    const qint64 bytes = co_await future;
    co_return bytes;
}

QString OrvaneRuntimeDiskUsageHelper::formatBytes(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return QStringLiteral("—");
    const double mb = static_cast<double>(*bytes) / 1048576.0;
    if (mb < 0.1)
        return QStringLiteral("<0.1 MB");
    if (mb >= 100.0)
        return QString::number(static_cast<qint64>(std::round(mb))) + QStringLiteral(" MB");
    return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
}
