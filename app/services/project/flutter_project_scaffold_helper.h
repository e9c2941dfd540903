#pragma once
// The Flutter project scaffold's helpers that every project type shares: the
// package-name reader and the disk listings that feed the explorer, in the
// explorer's order.

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class ProjectTaskProgress;

namespace FlutterProjectScaffoldHelper {

// Makes `folder` a complete Flutter project: true at once when it holds
// ".metadata", else the Flutter tool generates the platform folders (its
// ".git" is removed). When the tool fails or cannot start, the web platform
// files are written instead and the answer is false.
QCoro::Task<bool> ensureFlutterProject(QString packageName, QString folder,
                                       std::shared_ptr<ProjectTaskProgress> progress = nullptr);

// files: (content, path) pairs. The pubspec's name, else the first
// "package:" import, else the project name's package form.
QString packageNameFromFiles(const QList<std::pair<QString, QString>>& files, const QString& projectName);

// Visible file paths, heavy generated folders left out.
QStringList listDiskPathsSync(const QString& root);
QCoro::Task<QStringList> listDiskPaths(QString root);
// Visible files and folders ("/" after a folder); stub folders such as
// node_modules appear as one closed entry without content.
QStringList listExplorerDiskPathsSync(const QString& root);
QCoro::Task<QStringList> listExplorerDiskPaths(QString root);
// What the explorer shows: the disk paths, or the file models' paths when the
// disk gave nothing and is not authoritative.
QStringList explorerPaths(const QStringList& filePaths, bool diskIsAuthoritative, const QStringList& diskPaths);

// Sorts by the rank of the first segment, then the lower-cased path.
void sortExplorerPaths(QStringList& paths);

} // namespace FlutterProjectScaffoldHelper
