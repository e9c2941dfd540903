#pragma once
// What the user may see of a project folder: in the explorer, in disk
// listings and in exports. The product's confidential skill files and its
// hidden ".orvane" folder never appear.

#include <QString>
#include <QStringList>

#include <optional>

namespace ProjectExplorerPathFilter {

bool shouldShow(const QString& path);
// The paths of a listing the explorer shows for a project of this type: a
// web project has no ".dart_tool" folder of its own (an earlier version kept
// a local file there), so it and what it holds are left out.
QStringList shownForProjectType(const QStringList& paths, const QString& projectTypeId);
// A file (with its text, when known) may leave the system in a user export.
bool shouldExposeToUser(const QString& path, const std::optional<QString>& content = std::nullopt);

} // namespace ProjectExplorerPathFilter
