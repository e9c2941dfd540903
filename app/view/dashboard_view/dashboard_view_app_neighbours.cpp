/*
 * Connects the dashboard to the running application through four adapters that hold no state of
 * their own. Calls from the view arrive through the account, routes, dialogs and badges
 * interfaces, and the adapters look up the controllers they need in the application container at
 * the moment of the call. The factory at the end bundles the adapters with the profile menu's
 * neighbours and the local key-value store. Badge watching has an order: start() begins it on two
 * controllers, and stop() cancels on the same two.
 */
#include "view/dashboard_view/dashboard_view_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/account_home_route.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/support_controller/controller_support.h"
#include "infra/crash/guarded_scope.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/navigation_service/navigation_service.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/project/project_editor_open_helper.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/dashboard_view/dashboard_profile_menu_neighbours.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/dashboard_view/project_invitations_dialog_widget.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "view/dashboard_view/ide_settings_dialog_app_neighbours.h"

#include <QWidget>

#include <chrono>

namespace {

ControllerNavigator& navigator()
{
    return appContainer().read(navigatorController);
}

ControllerProjectCollaboration& collaboration()
{
    return appContainer().read(projectCollaborationController);
}

// Where the dashboard's dialogs open: the application's window.
QWidget* dialogContext()
{
    // The cast yields null when there is no current context or it is not a widget, so the dialogs
    // below can receive a null parent.
    return qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
}

class AppDashboardAccount final : public DashboardAccount {
public:
    Viewer viewer() override
    {
        // A snapshot for this call: with no user it keeps the defaults of Viewer, and later
        // account changes show only when viewer() is called again.
        Viewer viewer;
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (user) {
            viewer.uid = user->uid();
            viewer.displayName = user->userProvider ? user->userProvider->displayName : QString();
            viewer.role = user->userRole;
            viewer.isBanned = user->isBanned;
        }
        return viewer;
    }
    // More than a query: when setup is needed it has already asked for the route change by the
    // time it returns true.
    bool needsProfileSetup() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (!AccountProfileSetupHelper::needsProfileSetup(user))
            return false;
        AccountHomeRoute::routeSignedInHome(&navigator());
        return true;
    }
    QWidget* makeBannedPage() override { return AccountBannedView::create(); }
};

class AppDashboardRoutes final : public DashboardRoutes {
public:
    // Both parameters are held by value because the coroutine suspends; a reference to the
    // caller's project could dangle before the opening ends.
    QCoro::Task<void> openProject(QPointer<QObject> context, ProjectModel project) override
    {
        auto opening = ProjectEditorOpenHelper::open(ProjectApplicationNeighbours::editorOpen(), context, project,
                                                     ProjectEditorOpenEntry::dashboard);
        const ProjectEditorOpenOutcome outcome = co_await opening;
        // The context may be destroyed during the await. The QPointer then reads null, and the
        // outcome is dropped without a message or navigation.
        if (!context)
            co_return;
        // The first match wins: an outcome with both a message and opened set shows the snack bar
        // and does not navigate. One with none of the three ends silently.
        if (outcome.message) {
            if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(qobject_cast<QWidget*>(context.data()))) {
                OrvaneSnackBar snackBar;
                snackBar.content = *outcome.message;
                snackBar.behavior = SnackBarBehavior::Floating;
                snackBar.duration = std::chrono::seconds(5);
                messenger->showSnackBar(snackBar);
            }
        } else if (outcome.resumeArgs) {
            navigator().goToCreateProjectView(context, QVariant::fromValue(*outcome.resumeArgs));
        } else if (outcome.opened) {
            navigator().goToProjectEditorView(context);
        }
    }
    void openCreateProject() override { navigator().goToCreateProjectView(&navigator()); }
    void openUsers() override { navigator().goToUserAdminView(&navigator()); }
    void openSales() override { navigator().goToSalesView(&navigator()); }
    // This one returns a task, which a void method cannot await, so it is handed to GuardedScope
    // to run.
    void openSupport() override { GuardedScope::start(navigator().openSupportView(&navigator())); }
    void openWallet() override { navigator().goToBillingView(&navigator()); }
    void openFeedback() override { navigator().goToFeedbackView(&navigator()); }
};

class AppDashboardDialogs final : public DashboardDialogs {
public:
    void showInvitations() override { ProjectInvitationsDialogWidget::open(dialogContext(), collaboration()); }
    void openSettings(std::optional<ProjectModel> project) override
    {
        // Read before the project is moved into the call below, so the flag never depends on a
        // moved-from object. It is true exactly when a project was supplied.
        const bool teamAccess = project.has_value();
        GuardedScope::start(
            showIdeSettingsDialog(dialogContext(), ideSettingsDialogAppNeighbours(), std::move(project), teamAccess));
    }
    QCoro::Task<void> deleteProject(QString projectId, bool deleteFirebase, bool deleteLocal) override
    {
        auto deletion = appContainer().read(dashboardController).deleteProject(projectId, deleteFirebase, deleteLocal);
        // The returned task finishes only after the controller's deletion does, so a caller can
        // await it before acting on the result.
        co_await deletion;
    }
};

class AppDashboardBadges final : public DashboardBadges {
public:
    bool hasPendingInvitation() override { return collaboration().hasPendingInvitationBadge(); }
    bool hasSupportUnread() override { return appContainer().read(supportController).hasSupportUnread(); }
    void start() override
    {
        collaboration().watchPendingInvitationBadge();
        appContainer().read(dashboardController).watchMembership();
    }
    // Cancels in the reverse order of start(). Neither call takes a handle, and nothing here
    // records whether start() ran.
    void stop() override
    {
        appContainer().read(dashboardController).cancelStream();
        collaboration().cancelStreams();
    }
};

} // namespace

// Each call makes new adapters, shared by whoever copies the result. The store goes in as a plain
// address without ownership, so it must outlive the view that uses it.
DashboardViewNeighbours applicationDashboardViewNeighbours()
{
    return {std::make_shared<AppDashboardAccount>(), std::make_shared<AppDashboardRoutes>(),
            std::make_shared<AppDashboardDialogs>(), std::make_shared<AppDashboardBadges>(),
            applicationProfileMenuNeighbours(), &appContainer().read(localKeyValueStore)};
}
