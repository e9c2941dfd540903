#pragma once
// The small rules of importing an existing project folder: its display name
// and its stack.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ProjectImportHelper {

QString folderNameFromPath(const QString& path);
// The given name, else the folder's name, else the pubspec's name in title
// case, else "Imported Project".
QString displayNameForProject(const std::optional<QString>& name, const QString& folder);
QString inferTypeIdFromDisk(const QString& folder);
// The folder chosen in the desktop's folder chooser titled "Select project
// folder", or none when the user cancelled or the chooser is busy or failed.
QCoro::Task<std::optional<QString>> pickProjectDirectory();

} // namespace ProjectImportHelper
