// The folder a member of a project uses on this computer.
#include "services/project/project_collaborator_workspace_helper.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/file_system/safe_join.h"
#include "services/project/project_cloud_files.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Works on a copy, since QString::replace edits in place: "C:\work\app" gives "C:/work/app".
QString slashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// When the resolver finds no supported root, the folder itself is checked. A path that is gone, or
// that names a file, gives none, so callers can go on to their next candidate.
std::optional<QString> existingRoot(const QString& folder)
{
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder);
    const QFileInfo info(root);
    if (info.exists() && info.isDir())
        return root;
    return std::nullopt;
}

} // namespace

// Project "p1" and member "u1" give "project_member_disk_p1_u1". projectIdFromStorageKey takes
// this layout apart again, so the two must change together.
QString ProjectCollaboratorWorkspaceHelper::storageKey(const QString& memberUid, const QString& projectId)
{
    return QLatin1String(storagePrefix) + projectId + QLatin1Char('_') + memberUid;
}

std::optional<QString> ProjectCollaboratorWorkspaceHelper::loadMemberDiskPath(GetStorageHelper& storage, const QString& memberUid,
                                                                             const QString& projectId)
{
    const QVariant value = storage.getByKey(storageKey(memberUid, projectId));
    // Slashes are turned on loading as well as on saving, so a stored value with backslashes reads
    // the same. A blank value counts as nothing remembered.
    const QString text = value.isNull() ? QString() : slashes(value.toString());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

void ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(GetStorageHelper& storage, const QString& folder, const QString& memberUid,
                                                            const QString& projectId)
{
    storage.setByKey(storageKey(memberUid, projectId), slashes(folder));
}

std::optional<QString> ProjectCollaboratorWorkspaceHelper::projectIdFromStorageKey(const QString& key,
                                                                                  const QString& memberUid)
{
    const QString prefix = QLatin1String(storagePrefix);
    const QString suffix = QLatin1Char('_') + memberUid;
    // The strict length test demands at least one character of project id between prefix and
    // suffix. For "project_member_disk_p1_u1" and member "u1" that is 25 against 20 + 3, and the 2
    // characters left are "p1".
    if (!key.startsWith(prefix) || !key.endsWith(suffix) || key.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    return key.mid(prefix.size(), key.size() - prefix.size() - suffix.size());
}

// Checks the place first and the content second: the folder must lie below the managed root or the
// documents export root, and its files must then match the project's sources.
QCoro::Task<bool> ProjectCollaboratorWorkspaceHelper::isTrustedDocumentFolder(QString folder, ProjectModel project)
{
    auto managedTask = ProjectExportHelper::managedProjectsRoot();
    const QString managed = co_await managedTask;
    // The root itself is refused, as only a folder below it can belong to a single project. Both
    // sides are normalized so that two spellings of the root compare equal.
    bool inside = SafeJoin::isInside(managed, folder) &&
                  ProjectExportHelper::normalizeDirectoryPath(folder) != ProjectExportHelper::normalizeDirectoryPath(managed);
    if (!inside) {
        // The documents root is asked for only when the managed root did not match. Failing to get
        // it means "not inside" rather than an error for the caller.
        try {
            auto documentsTask = ProjectExportHelper::documentsExportRoot();
            const QString documents = co_await documentsTask;
            inside = SafeJoin::isInside(documents, folder) && ProjectExportHelper::normalizeDirectoryPath(folder) !=
                                                                   ProjectExportHelper::normalizeDirectoryPath(documents);
        } catch (const std::exception&) {
            inside = false;
        }
    }
    // Leaving here spares listing the project's source files for a folder that is in the wrong
    // place anyway.
    if (!inside)
        co_return false;
    auto listing = ProjectCloudFiles::sourceFiles(project.uid);
    const QList<FileModel> files = co_await listing;
    co_return ProjectWorkspaceHelper::diskPathMatchesProjectSources(folder, files, project.name);
}

// Tries three sources in order: the remembered folder, the shared document's folder for the owner,
// then the managed folder. Each result must exist as a directory. Nothing is stored here;
// ensureLocalWorkspace remembers the result.
QCoro::Task<std::optional<QString>> ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(GetStorageHelper& storage, QString memberUid,
                                                                                                  ProjectModel project)
{
    if (memberUid.isEmpty())
        co_return std::nullopt;
    // A remembered folder that has been moved or deleted does not end the search; it falls through
    // to the next source.
    if (const auto remembered = loadMemberDiskPath(storage, memberUid, project.uid))
        if (const auto root = existingRoot(*remembered))
            co_return root;
    const QString documentPath = project.localDiskPath.value_or(QString()).trimmed();
    // For other members this step is skipped, so they go straight on to the managed folder.
    if (project.isOwner(memberUid) && !documentPath.isEmpty()) {
        if (const auto root = existingRoot(slashes(documentPath))) {
            auto trusted = isTrustedDocumentFolder(*root, project);
            if (co_await trusted)
                co_return root;
        }
    }
    QStringList none;
    auto managed = ProjectExportHelper::resolveManagedProjectPath(project.localDiskPath, project.uid,
                                                                             project.name, none);
    const std::optional<QString> folder = co_await managed;
    if (folder)
        co_return existingRoot(*folder);
    co_return std::nullopt;
}

namespace {

// Takes the path by value because ensureLocalWorkspace starts this without awaiting it and may
// return first.
QCoro::Task<void> sweepSaveLeftoversBehind(QString root)
{
    auto sweeping = BackgroundIsolateHelper::run(
        [](const QString& folder) { return ProjectDiskWalkHelper::sweepSaveLeftovers(folder); }, root, {.force = true});
    co_await sweeping;
}

} // namespace

// Finds the member's folder or makes an empty one, and remembers it either way. None means that
// the member is not in the project or that making the folder failed.
QCoro::Task<std::optional<QString>> ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(GetStorageHelper& storage,
    QString memberUid, ProjectModel project, bool requireMembership, std::shared_ptr<ProjectTaskProgress> progress)
{
    // Comes before the store and the disk are touched, so a non-member leaves no remembered path
    // behind.
    if (requireMembership && !project.memberUids.contains(memberUid))
        co_return std::nullopt;
    auto resolving = resolveMemberProjectRoot(storage, memberUid, project);
    if (const std::optional<QString> found = co_await resolving) {
        // Written even when the path came from the store, because existingRoot may have resolved
        // it to a different root.
        saveMemberDiskPath(storage, *found, memberUid, project.uid);
        // Saves cut short by the last run (a crash, a kill) left their
        // temporary files; this start of the project takes them, behind the
        // open (a walk of the whole project), beside the saves made meanwhile.
        GuardedScope::start(sweepSaveLeftoversBehind(*found));
        co_return found;
    }
    // Covers only the making of a new folder; an exception from the search above goes on to the
    // caller.
    try {
        auto make = ProjectExportHelper::ensureEmptyProjectDirectory(project.uid);
        QString folder;
        if (progress) {
            // The panel runs the same task that the other branch awaits directly. Both captured
            // locals live in this coroutine's frame, which waits for the panel to finish before it
            // reads folder.
            auto shown = progress->run(QString::fromUtf8("Setting up project\u2026"), std::nullopt,
                                       [&make, &folder]() -> QCoro::Task<void> { folder = co_await make; });
            co_await shown;
        } else {
            folder = co_await make;
        }
        const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder);
        saveMemberDiskPath(storage, root, memberUid, project.uid);
        co_return root;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ProjectCollaboratorWorkspaceHelper.ensureLocalWorkspace: ") +
                                    ErrorText::of(error) + QLatin1Char('\n');
        co_return std::nullopt;
    }
}
