// ProjectWorkspaceHelper: the collections of a project's files as file
// models, and the preview and export sets built from them.

#include "infra/error/error_text.h"
#include "services/project/project_workspace_helper.h"

#include "model/project/project_type.h"
#include "infra/clock/app_clock.h"
#include "infra/file_system/file_system_exception.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_explorer_path_filter.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

// Compares UTF-16 code units, so capitals come first: "README.md" sorts before "lib/a.dart".
void sortByPath(QList<FileModel>& files)
{
    std::sort(files.begin(), files.end(), [](const FileModel& a, const FileModel& b) { return a.path < b.path; });
}

// One file's model, or none when it cannot be read (which is printed).
std::optional<FileModel> textFileModel(const QString& root, const QString& relative, const QString& projectId)
{
    const QString absolute = root + QLatin1Char('/') + relative;
    // Caught here, in the worker's own callback, so that one unreadable or undecodable file costs
    // itself alone and not the whole collection.
    try {
        return FileModel{ProjectWorkspaceHelper::fileDocIdFromPath(relative), projectId, relative,
                         ProjectWorkspaceHelper::readTextFileSync(absolute),
                         ProjectWorkspaceHelper::languageForPath(relative), QFileInfo(absolute).lastModified()};
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ProjectWorkspaceHelper.textFilesFromDisk: ") + ErrorText::of(error);
        return std::nullopt;
    }
}

} // namespace

// Turns "lib/src/a.dart" into "lib__src__a.dart". The id cannot be turned back with certainty, as
// a name may hold "__" itself, so models carry the path beside it.
QString ProjectWorkspaceHelper::fileDocIdFromPath(const QString& relativePath)
{
    return QString(relativePath).replace(QLatin1Char('/'), QStringLiteral("__"));
}

QList<FileModel> ProjectWorkspaceHelper::textFilesFromDisk(const QString& projectId, const QString& root)
{
    QList<FileModel> files;
    const QFileInfo info(root);
    // A missing folder, or a file in its place, is an empty project and not an error.
    if (!info.exists() || !info.isDir())
        return files;
    // A large project holds tens of thousands of files: the walk and the
    // reads run on the walk's workers, each into a list of its own. Links
    // are passed over, like folders the walk leaves out.
    const QString top = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    // Each worker appends only to the list at its own number, so no lock is needed; the vector
    // must keep its size while they run.
    std::vector<QList<FileModel>> found(size_t(ProjectDiskWalkHelper::parallelWalkWorkers()));
    ProjectDiskWalkHelper::forEachFileParallel(
        top, int(found.size()),
        [&](int worker, const QString& relative) {
            // Asked before the file is opened, so binaries and ignored files cost no read.
            if (!isEditableTextPath(relative) || ProjectDiskSyncHelper::shouldIgnorePath(relative))
                return;
            if (std::optional<FileModel> file = textFileModel(top, relative, projectId))
                found[size_t(worker)].append(std::move(*file));
        },
        [](const QString& folder) { return ProjectDiskSyncHelper::shouldSkipWalkDirectory(folder); });
    // Counted first so that files grows once while the lists are moved in.
    qsizetype total = 0;
    for (const QList<FileModel>& list : found)
        total += list.size();
    files.reserve(total);
    for (QList<FileModel>& list : found)
        files.append(std::move(list));
    // Which worker met which file varies from run to run; sorting makes the result the same each
    // time.
    sortByPath(files);
    return files;
}

// Walks lib alone, on the calling thread, and keeps paths relative to the project root, as in
// "lib/main.dart". Each model carries the time of this read, where textFilesFromDisk gives the
// file's own modification time.
QList<FileModel> ProjectWorkspaceHelper::dartFilesFromDisk(const QString& projectId, const QString& root)
{
    QList<FileModel> files;
    const QString lib = root + QStringLiteral("/lib");
    const QFileInfo info(lib);
    if (!info.exists() || !info.isDir())
        return files;
    // Thrown rather than returned empty, so a caller can tell an unreadable folder from a project
    // without sources. EACCES is given by hand because isReadable reports no error code.
    if (!QDir(lib).isReadable())
        throw FileSystemException(QStringLiteral("Directory listing failed"), lib, EACCES);
    const QDateTime now = AppClock::instance().nowUtc().toLocalTime();
    QDirIterator it(lib, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = relativePath(path, root);
        // The ending is matched exactly, so "A.DART" is left out.
        if (relative.isEmpty() || !path.endsWith(QLatin1String(".dart")))
            continue;
        try {
            files.append(FileModel{fileDocIdFromPath(relative), projectId, relative, readTextFileSync(path),
                                   QStringLiteral("dart"), now});
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("ProjectWorkspaceHelper.dartFilesFromDisk: ") +
                                        ErrorText::of(error);
        }
    }
    sortByPath(files);
    return files;
}

// The overlay wins where both hold a path: base a1, b1 with overlay b2, c2 gives a1, b2, c2. When
// either list is empty the other comes back as given, in its own order.
QList<FileModel> ProjectWorkspaceHelper::mergeFileModelsByPath(const QList<FileModel>& base,
                                                               const QList<FileModel>& overlay)
{
    if (base.isEmpty())
        return overlay;
    if (overlay.isEmpty())
        return base;
    QHash<QString, FileModel> byPath;
    for (const FileModel& file : base)
        byPath.insert(file.path, file);
    for (const FileModel& file : overlay)
        byPath.insert(file.path, file);
    // QHash gives its values in no set order, so the sort is needed.
    QList<FileModel> merged = byPath.values();
    sortByPath(merged);
    return merged;
}

namespace {

// The folder's files (lib's Dart sources only, or every text file) merged with
// the given ones, each path's unsaved text applied.
QCoro::Task<QList<FileModel>> mergedWithDisk(QList<FileModel> files, int revision,
                                             ProjectWorkspaceHelper::ContentOverride contentOverride,
                                             std::optional<QString> root, QString projectId, bool dartOnly)
{
    // Without a folder or a project id there is no disk set to read, and the given files come back
    // unchanged.
    if (!root || projectId.isEmpty())
        co_return files;
    QList<FileModel> disk;
    if (dartOnly) {
        auto read = ProjectDiskReadCache::dartFiles(revision, projectId, *root);
        disk = co_await read;
    } else {
        auto read = ProjectDiskReadCache::textFiles(revision, projectId, *root);
        disk = co_await read;
    }
    // The given files are the overlay, so they win over what the disk holds.
    QList<FileModel> merged = ProjectWorkspaceHelper::mergeFileModelsByPath(disk, files);
    if (!contentOverride)
        co_return merged;
    const QDateTime now = AppClock::instance().nowUtc();
    for (FileModel& file : merged) {
        const std::optional<QString> text = contentOverride(file.path);
        // An empty text is still an override; only none leaves the file alone. Equal text keeps
        // updatedAt, so just the files that really differ get the new time.
        if (text && *text != file.content) {
            file.content = *text;
            file.updatedAt = now;
        }
    }
    co_return merged;
}

} // namespace

// Arguments come by value because a coroutine can outlive its caller's variables. The type decides
// the disk set: Dart sources for Flutter, the text files otherwise.
QCoro::Task<QList<FileModel>> ProjectWorkspaceHelper::runtimePreviewFiles(QList<FileModel> files, int revision,
                                                                          ContentOverride contentOverride,
                                                                          std::optional<QString> root,
                                                                          QString projectId, QString typeId)
{
    auto merging = mergedWithDisk(std::move(files), revision, std::move(contentOverride), std::move(root),
                                  std::move(projectId), ProjectType::fromId(typeId).isFlutter);
    co_return co_await merging;
}

QCoro::Task<QList<FileModel>> ProjectWorkspaceHelper::filesForExport(QList<FileModel> files, int revision,
                                                                     ContentOverride contentOverride,
                                                                     std::optional<QString> root, QString projectId)
{
    // The preview of a Flutter project reads only lib's Dart sources; an
    // export of that set would lose the pubspec and every other text file, so
    // the export reads the text files whatever the type.
    auto merging = mergedWithDisk(std::move(files), revision, std::move(contentOverride), std::move(root),
                                  std::move(projectId), false);
    const QList<FileModel> all = co_await merging;
    QList<FileModel> exposed;
    // Judged on the merged content, with unsaved text already in place.
    for (const FileModel& file : all)
        if (ProjectExplorerPathFilter::shouldExposeToUser(file.path, file.content))
            exposed.append(file);
    co_return exposed;
}

// Companion of filesForExport for what is not text: paths alone, filtered by the same visibility
// rule but without content.
QCoro::Task<QStringList> ProjectWorkspaceHelper::binaryPathsForExport(int revision, QString root)
{
    auto listing = ProjectDiskReadCache::diskPaths(revision, root);
    const QStringList paths = co_await listing;
    const auto insideSkippedFolder = [](const QString& path) {
        // Tests every folder above the file, outermost first: "build/web/logo.png" asks about
        // "build", then "build/web". The search ends at -1, so a file at the top level asks
        // nothing and the file name itself is never tested.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1))
            if (ProjectDiskSyncHelper::shouldSkipWalkDirectory(path.left(slash)))
                return true;
        return false;
    };
    QStringList binary;
    for (const QString& path : paths)
        if (!isEditableTextPath(path) && !ProjectDiskSyncHelper::shouldIgnorePath(path) &&
            ProjectExplorerPathFilter::shouldExposeToUser(path) && !insideSkippedFolder(path))
            binary.append(path);
    co_return binary;
}
