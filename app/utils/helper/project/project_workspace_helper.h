#pragma once
// Project-relative forms of the paths that tools and editors report.

#include <QString>

#include <optional>

class ProjectWorkspaceHelper {
public:
    // Trimmed, "/" for "\", one leading "/" and leading "./" pieces removed;
    // a path inside one of the usual top-level project folders starts there.
    // None for an empty path.
    static std::optional<QString> resolveProjectRelativePath(const QString& path);
};
