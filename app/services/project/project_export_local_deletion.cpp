// The removal side of ProjectExportHelper: a deleted project's folders on this
// computer, and the folders of projects this account no longer reaches.
//
// Invariant: nothing outside the managed projects root or the Documents export
// root is ever removed, and never a root itself, nor a folder that belongs to
// another project id.

#include "services/project/project_export_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/file_system/safe_join.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "services/project/preview_lifecycle_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

// The pauses after the first and the second failed try.
constexpr std::chrono::milliseconds retryPauses[] = {180ms, 360ms};

// Deletion messages all pass through here and are logged as warnings, including the ones that
// report a successful removal.
void logLocalDeletionWarning(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

// The remover used when no other is installed. `stopPreviews` ends the builds before the running
// previews, and awaits the first step fully before it starts the second.
class RealFolderRemover final : public ProjectExportHelper::FolderRemover {
public:
    bool removeRecursively(const QString& folder) override
    {
        // A link is removed itself; what it points at stays.
        if (QFileInfo(folder).isSymLink())
            return QFile::remove(folder);
        return QDir(folder).removeRecursively();
    }
    QCoro::Task<void> stopPreviews() override
    {
        auto builds = PreviewLifecycleHelper::stopAllPreviewBuilds();
        co_await builds;
        auto previews = PreviewLifecycleHelper::stopAllPreviews();
        co_await previews;
    }
};

// Hands out a reference to the pointer itself, so that `setFolderRemover` can assign through it
// while `folderRemover` reads the same static. Null means that nothing is installed.
ProjectExportHelper::FolderRemover*& installedRemover()
{
    static ProjectExportHelper::FolderRemover* remover = nullptr;
    return remover;
}

ProjectExportHelper::FolderRemover& folderRemover()
{
    static RealFolderRemover real;
    ProjectExportHelper::FolderRemover* installed = installedRemover();
    return installed ? *installed : real;
}

// `QFileInfo::exists` follows links and answers false for a link whose target is missing. The
// second test still counts such a link as present, so it gets removed instead of being taken for
// gone.
bool pathExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Resolves a relative path against the current directory and folds "." and ".." textually, without
// reading links. The prefix comparisons depend on this: "/root/a/../../x" has to become "/x"
// before it is compared with "/root".
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// A folder inside the managed root that another project's id names: the
// first segment below the root is a UUID other than this project's folder.
bool inAnotherProjectsFolder(const QString& managedRoot, const QString& path, const QString& ownFolderName)
{
    // Only a UUID counts as another project's id. `fromString` gives a null UUID for other text,
    // so a folder with a plain name is not held back here, and neither is a path with no segment
    // below the root.
    const std::optional<QString> segment =
        ProjectExportHelper::managedFolderSegmentUnderRoot(absoluteClean(path), absoluteClean(managedRoot));
    return segment && *segment != ownFolderName && !QUuid::fromString(*segment).isNull();
}

// Normalising before the lookup lets two spellings of one folder, such as "/p/a" and "/p/b/../a",
// end up as a single candidate.
void appendOnce(QStringList& list, const QString& path)
{
    const QString normal = ProjectExportHelper::normalizeDirectoryPath(absoluteClean(path));
    if (!normal.isEmpty() && !list.contains(normal))
        list.append(normal);
}

// Three tries; answers whether the folder is gone.
QCoro::Task<bool> deleteManagedDirectory(QString folder)
{
    // A folder that is already missing counts as removed, so a repeated deletion succeeds.
    if (!pathExists(folder))
        co_return true;
    // This reference is held across the awaits below, so an installed remover must stay alive
    // until the task has finished.
    ProjectExportHelper::FolderRemover& remover = folderRemover();
    for (int attempt = 0;; ++attempt) {
        if (remover.removeRecursively(folder)) {
            logLocalDeletionWarning(QStringLiteral("ProjectExportHelper: deleted local project at ") + folder);
            // `QDir::removeRecursively` also answers true when the path is not a directory, for
            // example a plain file. Looking at the path again keeps that from being reported as
            // gone.
            co_return !pathExists(folder);
        }
        // With two pauses, attempts 0 and 1 wait 180 ms and 360 ms after failing. Attempt 2 ends
        // the loop, so the array is never read past its end.
        if (attempt >= int(std::size(retryPauses)))
            break;
        auto stopping = remover.stopPreviews();
        co_await stopping;
        auto pause = AppClock::instance().delay(retryPauses[attempt]);
        co_await pause;
    }
    logLocalDeletionWarning(
        QStringLiteral("ProjectExportHelper.deleteManagedLocalProject(%1): the folder could not be removed").arg(folder));
    // The last word belongs to the disk, not to the remover: a folder that vanished in the
    // meantime still counts as deleted.
    co_return !pathExists(folder);
}

} // namespace

// Takes no ownership; the caller keeps the remover alive while it is installed. Null brings back
// the real one.
void ProjectExportHelper::Testing::setFolderRemover(FolderRemover* remover)
{
    installedRemover() = remover;
}

// The gate that each candidate passes before removal. A blank root answers false, so a root that
// could not be determined permits no deletion.
bool ProjectExportHelper::liesStrictlyInside(const QString& root, const QString& path)
{
    if (root.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString cleanRoot = normalizeDirectoryPath(absoluteClean(root));
    const QString cleanPath = normalizeDirectoryPath(absoluteClean(path));
    // The slash added to the root makes the comparison stop at a folder boundary: with root
    // "/data/p", "/data/p/x" passes while "/data/p2" does not. The root itself and a root of "/"
    // are refused.
    if (cleanRoot == QLatin1String("/") || cleanPath == cleanRoot || !cleanPath.startsWith(cleanRoot + QLatin1Char('/')))
        return false;
    // Links resolved: a link inside that leads out, or back to the root, is not inside.
    if (!SafeJoin::isInside(cleanRoot, cleanPath))
        return false;
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString canonicalPath = QFileInfo(cleanPath).canonicalFilePath();
    // `canonicalFilePath` is empty for a path that does not exist. There is then nothing to
    // compare, and the checks above decide alone.
    return canonicalRoot.isEmpty() || canonicalPath.isEmpty() || canonicalPath != canonicalRoot;
}

// Collects the places where the project may lie, then removes those that pass the root and id
// checks. Errors are logged rather than thrown while collecting; a folder that stays behind yields
// the warning text, otherwise the result is empty.
QCoro::Task<std::optional<QString>> ProjectExportHelper::deleteManagedLocalProject(std::optional<QString> localDiskPath,
                                                                                  QString projectId)
{
    auto stopping = folderRemover().stopPreviews();
    co_await stopping;

    QString managedRoot;
    QStringList candidates;
    try {
        auto rootTask = managedProjectsRoot();
        managedRoot = normalizeDirectoryPath(co_await rootTask);
        const QString id = projectId.trimmed();
        if (!id.isEmpty()) {
            // Awaited before the two lookups below, so that they see the folder layout as the
            // migration leaves it.
            auto migrating = migrateManagedProjectToUidFolder(localDiskPath, id);
            co_await migrating;
            auto resolving = resolveManagedProjectPath(localDiskPath, id);
            if (const std::optional<QString> resolved = co_await resolving)
                appendOnce(candidates, *resolved);
            auto computing = computeProjectPath(id);
            appendOnce(candidates, co_await computing);
        }
        if (localDiskPath && !localDiskPath->trimmed().isEmpty()) {
            const QString local = localDiskPath->trimmed();
            appendOnce(candidates, local);
            // A stored path may point below the project's folder. With root "/p" and path
            // "/p/abc/app", both "/p/abc/app" and "/p/abc" become candidates.
            if (const auto segment = managedFolderSegmentUnderRoot(absoluteClean(local), managedRoot))
                appendOnce(candidates, managedRoot + QLatin1Char('/') + *segment);
        }
    } catch (...) {
        // Candidates gathered before the error are kept and still handled. If the root lookup
        // itself failed, `managedRoot` is empty and nothing counts as managed.
        logLocalDeletionWarning(QStringLiteral("ProjectExportHelper.deleteManagedLocalProject: ") +
                                ErrorText::of(std::current_exception()));
    }

    // Looked up in a separate try, so that a failure here leaves deletion under the managed root
    // possible, and the other way round.
    QString documentsRoot;
    try {
        auto documents = documentsExportRoot();
        documentsRoot = normalizeDirectoryPath(co_await documents);
    } catch (...) {
        logLocalDeletionWarning(QStringLiteral("ProjectExportHelper.deleteManagedLocalProject: documents root \u2014 ") +
                                ErrorText::of(std::current_exception()));
    }

    const QString ownFolder = managedProjectDirectoryName(projectId);
    bool failed = false;
    for (const QString& candidate : std::as_const(candidates)) {
        const bool inManaged = liesStrictlyInside(managedRoot, candidate);
        const bool inDocuments = liesStrictlyInside(documentsRoot, candidate);
        if (!inManaged && !inDocuments)
            continue;
        if (inManaged && inAnotherProjectsFolder(managedRoot, candidate, ownFolder))
            continue;
        // An earlier candidate may have been the parent of this one and have taken it along.
        if (!pathExists(candidate))
            continue;
        auto removing = deleteManagedDirectory(candidate);
        // One failure does not end the loop; the remaining candidates still get their tries.
        if (!co_await removing)
            failed = true;
    }
    if (failed)
        co_return localDeletionWarning;
    co_return std::nullopt;
}

// The lighter removal: it works under the managed root only, tries each folder once, stops no
// previews and reports a failure only in the log.
QCoro::Task<void> ProjectExportHelper::deleteManagedWorkspaceFolder(std::optional<QString> localPath, QString projectId)
{
    QString managedRoot;
    QStringList candidates;
    try {
        auto rootTask = managedProjectsRoot();
        managedRoot = normalizeDirectoryPath(co_await rootTask);
        appendOnce(candidates, managedRoot + QLatin1Char('/') + managedProjectDirectoryName(projectId));
        if (localPath && !localPath->trimmed().isEmpty())
            appendOnce(candidates, localPath->trimmed());
    } catch (...) {
        logLocalDeletionWarning(QStringLiteral("ProjectExportHelper.deleteManagedWorkspaceFolder: ") +
                                ErrorText::of(std::current_exception()));
        // Without the managed root no candidate can be checked, so nothing is removed.
        co_return;
    }
    const QString ownFolder = managedProjectDirectoryName(projectId);
    for (const QString& candidate : std::as_const(candidates)) {
        if (!liesStrictlyInside(managedRoot, candidate) || inAnotherProjectsFolder(managedRoot, candidate, ownFolder) ||
            !pathExists(candidate))
            continue;
        if (folderRemover().removeRecursively(candidate))
            logLocalDeletionWarning(QStringLiteral("ProjectExportHelper: deleted managed workspace at ") + candidate);
        else
            logLocalDeletionWarning(QStringLiteral("ProjectExportHelper.deleteManagedWorkspaceFolder(%1): the folder could not be removed")
                                        .arg(candidate));
    }
}
