#pragma once
// How the system names and filters the files of a project folder: path
// normalisation, the ignore and cloud-sync filters, and project-root
// detection. The string tests are pure and safe on any thread; only the root
// probes touch the disk.

#include <QString>

#include <optional>

namespace ProjectDiskSyncHelper {

// Backslashes become "/"; nothing else changes (no trim, no "./" or ".."
// handling, no case folding), so paths that differ otherwise stay different.
QString normalizePath(const QString& path);

// Never synced, collected or versioned.
bool shouldIgnorePath(const QString& path);
// Takes part in cloud saving and the save-changes list.
bool shouldIncludeInCloudSync(const QString& path);
bool isUserVisibleInSaveChanges(const QString& path);
// A project-relative folder the text collection does not descend into.
bool shouldSkipWalkDirectory(const QString& relativeFolder);

bool isFlutterProjectRoot(const QString& folder);
bool isWebProjectRoot(const QString& folder);
bool isSupportedProjectRoot(const QString& folder);
// The folder when it is a project root, else its first direct sub-folder
// that is one; none otherwise.
std::optional<QString> resolveSupportedProjectRoot(const QString& folder);

// Hidden-folder rule: a segment other than the last that starts with "." and
// is not ".cursor", ".github" or ".vscode".
bool hasHiddenDirectorySegment(const QString& normalizedPath);

} // namespace ProjectDiskSyncHelper
