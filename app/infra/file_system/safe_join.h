#pragma once
// The one guard through which every project-relative path (and every id that
// names a folder) becomes a path on disk. Relative paths come from documents,
// the assistant and typed names; none of them may reach outside its root.
//
// A relative path is refused when it is empty, absolute ("/x", "\x", "C:x"),
// holds a NUL (the system would read the path only up to it) or a ".."
// segment; what is left is joined to the root with "/" and
// must stay inside the root once symbolic links are resolved (the deepest
// existing ancestor of the joined path is resolved, so a path that does not
// exist yet is checked through the folder it would be created in).

#include <QString>

#include <optional>

namespace SafeJoin {

// The joined path (root, "/", relative path with backslashes as "/"), or none
// when the relative path is refused or escapes the root.
std::optional<QString> join(const QString& root, const QString& relativePath);

// Whether `path` lies inside `root` (or is the root) after resolving links.
// Both need not exist: the deepest existing ancestor of each decides.
bool isInside(const QString& root, const QString& path);

// Whether `id` may become one path segment: [A-Za-z0-9_-]+ (UUIDs pass).
bool isSafeSegment(const QString& id);

} // namespace SafeJoin

// Shorthand used by the file operations.
inline std::optional<QString> safeJoin(const QString& root, const QString& relativePath)
{
    return SafeJoin::join(root, relativePath);
}
