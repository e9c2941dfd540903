#include "controller/ide_session_controller/controller_ide_session.h"

#include "utils/helper/project/project_disk_sync_helper.h"
#include "utils/helper/project/project_export_helper.h"

void ControllerIdeSession::setLastExportPath(const QString& folder, bool watchDisk)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(folder);
    const std::optional<QString> root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(normal);
    m_lastExportPath = root.value_or(normal);
    if (watchDisk && root) {
        enableDiskSourceOfTruth(*root);
        return;
    }
    Q_EMIT changed();
}

void ControllerIdeSession::enableDiskSourceOfTruth(const QString& folder)
{
    const std::optional<QString> root =
        ProjectDiskSyncHelper::resolveSupportedProjectRoot(ProjectDiskSyncHelper::normalizePath(folder));
    if (!root || (m_diskSourceOfTruth && m_lastExportPath == *root))
        return;
    m_lastExportPath = *root;
    m_diskSourceOfTruth = true;
    ++m_diskRevision;
    Q_EMIT changed();
}

void ControllerIdeSession::resetEditorState()
{
    m_lastExportPath.reset();
    m_diskSourceOfTruth = false;
    Q_EMIT changed();
}

void ControllerIdeSession::restoreOpenEditorFilesForProject(const QString& projectId)
{
    // Open tabs come with the session's persistence.
    (void)projectId;
}

QCoro::Task<void> ControllerIdeSession::restoreProjectPathIfExists(std::optional<QString> storedFolder,
                                                                   QString projectId, bool watchDisk)
{
    auto resolving = ProjectExportHelper::instance().resolveManagedProjectPath(storedFolder, projectId);
    const std::optional<QString> folder = co_await resolving;
    if (folder)
        setLastExportPath(*folder, watchDisk);
}
