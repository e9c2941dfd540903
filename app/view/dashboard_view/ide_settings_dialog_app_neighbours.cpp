/*
 * Answers the settings dialog from the controllers in the application container, read anew at each
 * call, so no account or project state is kept here. The watch methods carry no data: they only
 * tell a listener that something changed, and it has to ask again through the matching read
 * method. The team access panel gets two helpers of its own, one for the viewer and one for the
 * dialogs, handed over as shared pointers.
 */
#include "view/dashboard_view/ide_settings_dialog_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/integration_controller/controller_integration.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/dashboard_view/transfer_project_ownership_popup_widget.h"
#include "widgets/ide_settings/integrations_catalog_widget.h"
#include "infra/locale/get_storage_helper.h"

namespace {

// The team access panel's viewer and dialogs in the running application.
class ApplicationTeamAccessViewer final : public TeamAccessViewer {
public:
    // Answers an empty string while the account has no user model.
    QString currentUid() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? user->uid() : QString();
    }
    // Starts the reload without waiting for it, so a caller can't count on the new list being
    // there when this returns.
    void reloadDashboard() override { GuardedScope::start(appContainer().read(dashboardController).loadProjects()); }
};

// Must be owned by a shared_ptr: showSentInvitations calls shared_from_this(), which throws
// std::bad_weak_ptr otherwise. teamAccessPanel meets this by using make_shared.
class ApplicationTeamAccessDialogs final : public TeamAccessDialogs,
                                           public std::enable_shared_from_this<ApplicationTeamAccessDialogs> {
public:
    QCoro::Task<bool> confirmTransfer(QWidget* context, QString displayName, QString projectName) override
    {
        return showTransferProjectOwnershipPopup(context, displayName, projectName);
    }
    QCoro::Task<bool> confirm(QWidget* context, ConfirmDialogOptions options) override
    {
        return showOrvaneConfirmDialog(context, options);
    }
    QCoro::Task<void> showSentInvitations(QWidget* context, ProjectModel project, QList<ProjectInvitationModel> sent,
                                          std::function<QCoro::Task<void>()> reload) override
    {
        OrvaneModalRoute* route = ProjectSentInvitationsDialog::open(
            context, appContainer().read(projectCollaborationController), project, sent, reload, shared_from_this());
        // Without a route no dialog was opened and no result would ever come, so the task ends
        // here.
        if (!route)
            co_return;
        // Ends when the route is popped, so whoever awaits this task goes on after the dialog has
        // closed; the popped value is dropped.
        auto waiting = OrvaneModalRoute::popResult(route);
        co_await waiting;
    }
    void showMessage(QWidget* context, QString text) override { CollaborationUi::showSnackBar(context, text); }
};

class ApplicationNeighbours final : public IdeSettingsDialog::Neighbours {
public:
    ControllerIdeSettings& settings() override { return appContainer().read(ideSettingsController); }
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }
    // Finds the freshest copy of a project by uid: the open one first, then the listed one, then
    // the copy passed in. Given "p1" while "p2" is open, the dashboard's list is asked for "p1";
    // if it has none, the caller gets its own copy back, so the answer is never empty.
    std::optional<ProjectModel> liveProject(const ProjectModel& given) override
    {
        const auto& open = appContainer().read(projectController).selectedProject();
        if (open && open->uid == given.uid)
            return open;
        if (auto listed = appContainer().read(dashboardController).projectById(given.uid))
            return listed;
        return given;
    }
    QWidget* teamAccessPanel(const ProjectModel& project, std::function<void()> afterLeaving) override
    {
        return new ProjectTeamAccessPanel(
            appContainer().read(projectCollaborationController), project, std::move(afterLeaving),
            {std::make_shared<ApplicationTeamAccessViewer>(), std::make_shared<ApplicationTeamAccessDialogs>()});
    }
    void watchProject(QObject* context, std::function<void()> changed) override
    {
        // Both controllers are watched because liveProject reads from both. With `context` as the
        // receiver, Qt drops the connections when it is destroyed, so `changed` can't run for a
        // closed listener.
        QObject::connect(&appContainer().read(dashboardController), &ControllerDashboard::changed, context,
                         [changed] { changed(); });
        QObject::connect(&appContainer().read(projectController), &ControllerProject::changed, context,
                         [changed] { changed(); });
    }
    // Both halves come from the account controller, so watchAccount tells when to read them again.
    std::pair<bool, std::optional<QString>> assignedKey() override
    {
        const auto& account = appContainer().read(controllerAccount);
        return {account.canLoadExistingProject(), account.personalCursorApiKey()};
    }
    void watchAccount(QObject* context, std::function<void()> changed) override
    {
        QObject::connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, context,
                         [changed] { changed(); });
    }
    QWidget* integrationsCatalog(const std::optional<ProjectModel>& project) override
    {
        // The uid is taken once, when the catalog is built, and is empty if there is no user model
        // then.
        const auto& user = appContainer().read(controllerAccount).userModel();
        return new IntegrationsCatalogWidget(appContainer().read(integrationController), user ? user->uid() : QString(),
                                             project);
    }
};

} // namespace

// Each call makes a new object, but as it holds no state, separate dialogs still work on the same
// controllers.
std::shared_ptr<IdeSettingsDialog::Neighbours> ideSettingsDialogAppNeighbours()
{
    return std::make_shared<ApplicationNeighbours>();
}
