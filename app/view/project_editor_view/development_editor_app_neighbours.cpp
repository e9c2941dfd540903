/*
 * Builds the bundle of collaborators that the editor area widget is given, taking the parts from
 * their own factories. The edit right is read from the container's lock controller at each call,
 * so a change of lock shows without rebuilding the bundle. The area's bundle embeds the content's
 * one.
 */
#include "view/project_editor_view/development_editor_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "view/project_editor_view/device_manager_app_neighbours.h"
#include "view/project_editor_view/editor_diff_review_app_session.h"
#include "view/project_editor_view/preview_toolbar_app_neighbours.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

bool AppDevelopmentEditorProject::canEditCurrentProject()
{
    return appContainer().read(projectEditorLockController).canEditProject();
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
    // Moved last: the run toolbar above still reads the session through this pointer, which must
    // not be null.
    neighbours.controllers = std::move(controllers);
    return neighbours;
}
