/*
 * Connects the editor area to the application's controllers and workspace helper. Edits ask the
 * project lock first, and restored files are reported to source control.
 */
#include "widgets/project_editor_view/development_editor_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "services/project/project_workspace_helper.h"

bool AppDevelopmentEditorProject::canEditCurrentProject()
{
    // Read anew on each call, so a lock that changes while the editor is open counts from the next
    // edit.
    return appContainer().read(projectEditorLockController).canEditProject();
}

QCoro::Task<std::optional<QString>> AppDevelopmentEditorProject::writeExistingTextFile(QString root,
                                                                                      QString relativePath,
                                                                                      QString content)
{
    co_return ProjectWorkspaceHelper::saveExistingTextFileSync(root, relativePath, content);
}

void AppDevelopmentEditorProject::noteRestoredClean(const QString& path)
{
    appContainer().read(projectGitController).noteRestoredClean(path);
}

DevelopmentEditorWidgetState::Neighbours developmentEditorAppNeighbours()
{
    // With no assistant, loadContentForPath goes on to the project's file list and then the disk.
    return {std::make_shared<AppDevelopmentEditorProject>(), nullptr};
}
