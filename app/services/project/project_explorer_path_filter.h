#pragma once
// What the user may see of a project folder: in the explorer, in disk
// listings and in exports. The product's confidential skill files and its
// hidden ".orvane" folder never appear.

#include <QString>

#include <optional>

namespace ProjectExplorerPathFilter {

bool shouldShow(const QString& path);
// A file (with its text, when known) may leave the system in a user export.
bool shouldExposeToUser(const QString& path, const std::optional<QString>& content = std::nullopt);

} // namespace ProjectExplorerPathFilter
