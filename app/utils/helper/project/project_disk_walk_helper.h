#pragma once
// The walk over a project folder, and the generated folders it keeps out of.
// The walk uses an explicit stack (no recursion, no depth limit), never follows
// links and skips a folder that cannot be listed. Its callbacks run on the
// walking thread, in listing order (unsorted).

#include <QString>

#include <functional>

namespace ProjectDiskWalkHelper {

struct FileEntry {
    const QString& root;
    const QString& relativePath;
    // Built on demand: most callers need only the relative path.
    QString absolutePath() const { return root + QLatin1Char('/') + relativePath; }
};

using OnFile = std::function<void(const QString& relativePath, const FileEntry& entry)>;
using ShouldSkipDirectory = std::function<bool(const QString& relativeFolder)>;
using OnDirectory = std::function<void(const QString& relativeFolder)>;

void forEachFile(const QString& root, const OnFile& onFile, const ShouldSkipDirectory& shouldSkipDirectory,
                 const OnDirectory& onDirectory = {});

// The last segment is a heavy generated folder (node_modules, build, .git, ...).
bool shouldSkipHeavyGeneratedDirectory(const QString& path);
// Any segment is one.
bool isHeavyGeneratedPath(const QString& path);
// The last segment is a folder the explorer shows closed and unlisted.
bool shouldStubExplorerDirectory(const QString& path);

} // namespace ProjectDiskWalkHelper
