#include "view/project_editor_view/development_editor_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "services/project/project_workspace_helper.h"
#include "view/project_editor_view/device_manager_app_neighbours.h"
#include "view/project_editor_view/editor_diff_review_app_session.h"
#include "view/project_editor_view/preview_toolbar_app_neighbours.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

bool AppDevelopmentEditorProject::canEditCurrentProject()
{
    return appContainer().read(projectEditorLockController).canEditProject();
}

QCoro::Task<std::optional<QString>> AppDevelopmentEditorProject::writeExistingTextFile(QString root,
                                                                                      QString relativePath,
                                                                                      TextSnapshot content)
{
    QFuture<std::optional<QString>> writing = QtConcurrent::run([root, relativePath, content] {
        return ProjectWorkspaceHelper::saveExistingTextFileSync(root, relativePath, content.toString());
    });
    const std::optional<QString> failure = co_await writing;
    co_return failure;
}

void AppDevelopmentEditorProject::noteRestoredClean(const QString& path)
{
    appContainer().read(projectGitController).noteRestoredClean(path);
}

DevelopmentEditorWidgetState::Neighbours developmentEditorAppNeighbours()
{
    return {std::make_shared<AppDevelopmentEditorProject>(), nullptr};
}

DevelopmentEditorWidget::Neighbours developmentEditorAreaAppNeighbours(std::shared_ptr<EditorControllers> controllers)
{
    DevelopmentEditorWidget::Neighbours neighbours;
    neighbours.content = developmentEditorAppNeighbours();
    neighbours.previewDevices = appPreviewTargetDevices();
    neighbours.deviceManager = appDeviceManagerNeighbours();
    neighbours.runToolbar = appPreviewRunToolbarContext(controllers->ideSession());
    neighbours.diffReview = applicationEditorDiffReviewSession();
    neighbours.controllers = std::move(controllers);
    return neighbours;
}
