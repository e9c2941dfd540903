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

// The same walk on a small fixed pool of threads sharing one queue of folders:
// a cold tree spends its time waiting on the disk, and several folders read at
// once hide most of that wait. The callbacks run concurrently, each told which
// worker (0 .. workers-1) calls it, so a caller keeps one list per worker and
// merges them afterwards without locking; shouldSkipDirectory is called from
// several threads at once. The calls' order is not defined. An exception from
// a callback stops the walk and is rethrown here once every worker has ended.
using OnFileFromWorker = std::function<void(int worker, const QString& relativePath)>;
using OnDirectoryFromWorker = std::function<void(int worker, const QString& relativeFolder)>;
int parallelWalkWorkers();
void forEachFileParallel(const QString& root, int workers, const OnFileFromWorker& onFile,
                         const ShouldSkipDirectory& shouldSkipDirectory, const OnDirectoryFromWorker& onDirectory = {});

// Removes what saves cut short left in the project below `root` (temporary
// files no live write holds, made before the sweep began), outside the heavy
// generated folders. Answers how many went. For the start of a project; it
// may run beside the project's saves.
int sweepSaveLeftovers(const QString& root);

// The last segment is a heavy generated folder (node_modules, build, .git, ...).
bool shouldSkipHeavyGeneratedDirectory(const QString& path);
// Any segment is one.
bool isHeavyGeneratedPath(const QString& path);
// The last segment is a folder the explorer shows closed and unlisted.
bool shouldStubExplorerDirectory(const QString& path);

} // namespace ProjectDiskWalkHelper
