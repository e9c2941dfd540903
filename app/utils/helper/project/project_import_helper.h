#pragma once
// The small rules of importing an existing project folder: its display name
// and its stack.

#include <QString>

#include <optional>

namespace ProjectImportHelper {

QString folderNameFromPath(const QString& path);
// The given name, else the folder's name, else the pubspec's name in title
// case, else "Imported Project".
QString displayNameForProject(const std::optional<QString>& name, const QString& folder);
QString inferTypeIdFromDisk(const QString& folder);

} // namespace ProjectImportHelper
