/*
 * Forwards attaching and status refreshes to the application's cursor workspace controller and
 * turns its optional project root into a folder list; no state is kept here.
 */
#include "controller/cursor_workspace_controller/cursor_workspace_links.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"

void ApplicationCursorWorkspaceIndex::attachProject(const QString& projectFolder)
{
    appContainer().read(cursorWorkspaceController).attachProject(projectFolder);
}

QCoro::Task<void> ApplicationCursorWorkspaceIndex::refreshStatus(bool force)
{
    return appContainer().read(cursorWorkspaceController).refreshStatus(force);
}

QStringList codebaseIndexRoots()
{
    const std::optional<QString>& root = appContainer().read(cursorWorkspaceController).projectRoot();
    // The list holds at most one folder.
    return root ? QStringList{*root} : QStringList();
}
