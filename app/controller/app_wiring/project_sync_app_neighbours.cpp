/*
 * Supplies project sync with the editor session, the signed-in user, the known projects and the
 * workspaces pinned in the assistant's composer. The adapters keep no state and ask the
 * container's controllers on each call, so an answer can change between two calls, for instance
 * after a sign-out or a switch of project. Lookups that find nothing return nullopt or an empty
 * value and do not fail.
 */
#include "controller/app_wiring/project_sync_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_composer_context_history_app.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "services/project/member_projects_firestore_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "infra/locale/get_storage_helper.h"

namespace {

class AppProjectSyncEditorSession final : public ProjectSyncEditorSession {
public:
    std::optional<QString> resolveEditorRelativePath(const QString& path) const override
    {
        return session().resolveEditorRelativePath(path);
    }
    bool isPathDirty(const QString& path) const override { return session().isPathDirty(path); }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        return session().syncedCleanContentForPath(path);
    }
    // A session without a folder gives an empty string, which callers must not join with a
    // relative path: the result would no longer lie inside a project.
    QString projectFolder() const override { return session().projectFolder().root().value_or(QString()); }
    bool hasVisibleUnsavedEdits() const override { return session().hasVisibleUnsavedEdits(); }
    void flushPendingDiskRevisionNotify() override { session().flushPendingDiskRevisionNotify(); }

private:
    static ControllerIdeSession& session() { return appContainer().read(ideSessionController); }
};

class AppProjectSyncAccount final : public ProjectSyncAccount {
public:
    std::optional<QString> signedInUserId() const override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // A user whose uid is still empty counts as signed out, so a returned id is never empty.
        if (!user || user->uid().isEmpty())
            return std::nullopt;
        return user->uid();
    }
    std::optional<ProjectModel> findProject(const QString& projectId) const override
    {
        const std::optional<ProjectModel>& open = appContainer().read(projectController).selectedProject();
        // The open project is tried first and wins over the dashboard's entry with the same uid.
        // If both hold project A, the open copy is returned, and an open project missing from the
        // dashboard is found as well.
        if (open && open->uid == projectId)
            return open;
        // Searches only the list the dashboard has loaded and asks no server, so nullopt means not
        // known here, not that the project does not exist.
        for (const ProjectModel& project : appContainer().read(dashboardController).projectModels())
            if (project.uid == projectId)
                return project;
        return std::nullopt;
    }
};

class AppProjectSyncComposerWorkspaces final : public ProjectSyncComposerWorkspaces {
public:
    QStringList pinnedProjectIds() const override { return signedInComposerContextHistory().pinnedProjectIds(); }
    QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString uid, QStringList ids) override
    {
        return MemberProjectsFirestoreHelper::fetchProjectsByIds(std::move(uid), std::move(ids));
    }
    QCoro::Task<void> ensureLocalWorkspace(QString uid, ProjectModel project) override
    {
        // Membership is required here without exception, where the opening flow leaves it to its
        // caller.
        auto preparing = ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(appContainer().read(localKeyValueStore),
                                                                                  uid, project, true, nullptr);
        // The resulting folder is dropped: the interface returns nothing, so the caller learns
        // that the attempt has ended but not whether a folder came of it.
        co_await preparing;
    }
};

} // namespace

ProjectSyncNeighbours projectSyncAppNeighbours()
{
    // Filled by position: session, account, composer workspaces. The new objects share their data
    // through the controllers.
    return {std::make_shared<AppProjectSyncEditorSession>(), std::make_shared<AppProjectSyncAccount>(),
            std::make_shared<AppProjectSyncComposerWorkspaces>()};
}
