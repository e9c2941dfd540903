/*
 * Carries what the editor session asks or reports to the rest of the application: files on disk,
 * the debug run, cloud sync, source control and the assistant. The objects hold no state; each
 * call looks up its controller in the container or goes to a static helper, so an answer is true
 * for the moment it was given. Questions are answered directly, while the stop of a debug run is
 * only set going. ideSessionAppDependencies() bundles the adapters with the disk writer for the
 * session.
 */
#include "controller/app_wiring/ide_session_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_session_controller/ide_disk_file_writer.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/crash/guarded_scope.h"
#include "infra/file_system/safe_join.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_workspace_helper.h"

#include <QFileInfo>

QString AppIdeProjectFiles::openProjectId()
{
    const auto& project = appContainer().read(projectController).selectedProject();
    // Trimmed, so " p1 " and "p1" are the same project to the session. An id of blanks only reads
    // like no open project, because both give an empty string.
    return project ? project->uid.trimmed() : QString();
}

QString AppIdeProjectFiles::signedInUserId()
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    // The same rule as for the project id: signed out and a blank uid both come back empty.
    return user ? user->uid().trimmed() : QString();
}

std::optional<QString> AppIdeProjectFiles::resolveProjectRelativePath(const QString& path,
                                                                      const QStringList& knownPaths,
                                                                      const QString& projectRoot)
{
    return ProjectWorkspaceHelper::resolveProjectRelativePath(path, knownPaths, projectRoot);
}

QStringList AppIdeProjectFiles::cachedDiskPaths(int diskRevision, const QString& root)
{
    return ProjectDiskReadCache::cachedDiskPaths(diskRevision, root);
}

void AppIdeProjectFiles::invalidateDiskReadCache(const QString& root)
{
    ProjectDiskReadCache::invalidate(root);
}

bool AppIdeProjectFiles::projectFileExists(const QString& root, const QString& relativePath)
{
    return ProjectWorkspaceHelper::projectRelativeFileExists(root, relativePath);
}

bool AppIdeProjectFiles::externalFileExists(const QString& absolutePath)
{
    // False for a folder as well as for a missing path, while a link to a file counts as a file. A
    // relative path would be looked up from the program's working directory, so the path has to be
    // absolute.
    return QFileInfo(absolutePath).isFile();
}

std::optional<QString> AppIdeProjectFiles::readProjectFile(const QString& root, const QString& relativePath)
{
    return ProjectWorkspaceHelper::readFileSync(root, relativePath);
}

FileFingerprint AppIdeProjectFiles::projectFileFingerprint(const QString& root, const QString& relativePath)
{
    // The join yields nothing for a path it does not accept. The default fingerprint is returned
    // then, so the caller gets a value to compare and no error.
    const std::optional<QString> path = safeJoin(root, relativePath);
    return path ? FileFingerprint::of(*path) : FileFingerprint{};
}

bool AppIdeDebugPreview::isDebugSessionActive()
{
    return appContainer().read(debugController).isSessionActive();
}

void AppIdeDebugPreview::stopDebugSession()
{
    // The session's call is an ordinary function and cannot wait, so the stop runs as a task of
    // its own. The run may still be ending when this returns, and code that follows must not count
    // on it being over.
    GuardedScope::start(appContainer().read(debugController).stopDebug());
}

void AppIdeDebugPreview::resetPreviewPerformance()
{
    appContainer().read(previewPerformanceController).reset();
}

void AppIdeCloudSyncNotes::noteLocalPathChanged(const QString& path, const QString& projectId,
                                                bool assumePendingChanges)
{
    // The path goes before the project id here and in clearLocalPathChanged(). Both are strings,
    // so the compiler would not notice a swap.
    appContainer().read(projectSyncController).noteLocalPathChanged(path, projectId, assumePendingChanges);
}

void AppIdeCloudSyncNotes::clearLocalPathChanged(const QString& path, const QString& projectId,
                                                 bool restoredToCloudBaseline)
{
    appContainer().read(projectSyncController).clearLocalPathChanged(path, projectId, restoredToCloudBaseline);
}

bool AppIdeSourceControlNotes::isApplyingGitWrite()
{
    return appContainer().read(projectGitController).isApplyingGitWrite();
}

void AppIdeSourceControlNotes::noteLocalEdits()
{
    appContainer().read(projectGitController).noteLocalEdits();
}

void AppIdeSourceControlNotes::expectDirtyCatchUp()
{
    appContainer().read(projectGitController).expectGitDirtyCatchUp();
}

void AppIdeSourceControlNotes::scheduleRefresh()
{
    appContainer().read(projectGitController).scheduleRefresh();
}

void AppIdeSourceControlNotes::noteRestoredClean(const QString& path)
{
    appContainer().read(projectGitController).noteRestoredClean(path);
}

void AppIdeAssistantNotes::noteDiskEditDuringActiveTurn(const QString& path)
{
    appContainer().read(aiAssistantController).noteDiskEditDuringActiveTurn(path);
}

void AppIdeAssistantNotes::updateFileContent(const QString& content, const QString& path)
{
    // The assistant takes the path first and the content second, the reverse of this interface,
    // and both are strings. The two flags are fixed to false here, so the session has no say in
    // them.
    appContainer().read(aiAssistantController).updateFileContentLocal(path, content, false, false);
}

ControllerIdeSession::Dependencies ideSessionAppDependencies()
{
    // Filled by position, so the order has to follow the fields of Dependencies. None of the
    // adapters defined above touches the container while it is being made; their first lookup
    // comes with the first call.
    return {std::make_shared<AppIdeProjectFiles>(), std::make_shared<AppIdeDebugPreview>(),
            std::make_shared<AppIdeCloudSyncNotes>(), std::make_shared<AppIdeSourceControlNotes>(),
            std::make_shared<AppIdeAssistantNotes>(), std::make_shared<IdeDiskFileWriter>()};
}
