/*
 * Gives the collaboration controller its view of the signed-in user and the selected project, and
 * carries the results of collaboration back into the application. Project changes are applied to
 * both the dashboard and the open project. Joining a project prepares a local folder first, then
 * attaches source control to it and finally starts a fetch. Messages and the directory are served
 * by the backend classes, so only the session and project sides are implemented here.
 */
#include "controller/app_wiring/collaboration_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/project_collaboration_controller/collaboration_backend.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QUuid>

namespace {

class AppCollaborationSession final : public CollaborationSession {
public:
    // Always returns a caller, filled as far as the account allows: signed out leaves the
    // defaults, an account without a userProvider sets only the uid, and a missing email becomes
    // an empty string. Callers have to check uid rather than expect an optional.
    CollaborationCaller caller() override
    {
        CollaborationCaller caller;
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (user) {
            caller.uid = user->uid();
            if (user->userProvider) {
                caller.displayName = user->userProvider->displayName;
                caller.email = user->userProvider->email.value_or(QString());
                caller.emailVerified = user->userProvider->emailVerified;
            }
        }
        return caller;
    }
    std::optional<ProjectModel> selectedProject() override
    {
        return appContainer().read(projectController).selectedProject();
    }
    // The text form without braces has 36 characters, hyphens included, instead of 38.
    QString newInvitationId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

class AppCollaborationProjects final : public CollaborationProjects {
public:
    // The dashboard's entry and the open project are separate copies, so both are updated;
    // changing only one would leave the two showing different collaboration data.
    void upsertProjectLocally(const ProjectModel& project) override
    {
        appContainer().read(dashboardController).upsertProjectLocally(project);
        appContainer().read(projectController).applyRemoteCollaborationFields(project);
    }
    // Starts the loading and returns without waiting, so the dashboard may still show the old
    // projects when this call comes back.
    void reloadDashboard() override { GuardedScope::start(appContainer().read(dashboardController).loadProjects()); }
    // The arguments are taken by value because the coroutine suspends and still needs the project
    // afterwards; references could outlive what they point to.
    QCoro::Task<void> openJoinedWorkspace(QString uid, ProjectModel project) override
    {
        auto ensuring = ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(appContainer().read(localKeyValueStore),
            uid, project, true, ProjectApplicationNeighbours::taskProgress());
        const std::optional<QString> folder = co_await ensuring;
        // Without a folder there is nothing to attach, so joining ends quietly here: no exception
        // is thrown and the caller isn't told.
        if (!folder || folder->isEmpty())
            co_return;
        auto& git = appContainer().read(projectGitController);
        auto attaching = git.attachProject(project.uid, *folder);
        // Attaching has to be finished before the fetch, which takes no project or folder of its
        // own and so relies on the one attached.
        co_await attaching;
        // Source control's "get latest" runs in the background.
        git.fetchRemotesInBackground();
    }
};

} // namespace

CollaborationDependencies AppWiring::collaborationDependencies()
{
    return {std::make_shared<AppCollaborationSession>(), std::make_shared<AppCollaborationProjects>(),
            std::make_shared<BackendCollaborationMessages>(), std::make_shared<BackendCollaborationDirectory>(),
            nullptr};
}
