/*
 * Connects the project flows to the application: small adapters implement the flows' interfaces,
 * and the functions at the end bundle them for opening a project, creating one or warming up its
 * folder. The adapters look their controller up in the application container when called and keep
 * nothing between calls, apart from the flag that tells the warm-up whether to follow the open
 * editor folder. Most asynchronous methods hand the underlying task straight to the caller, who
 * has to await it; those that adapt a result or own a local helper are coroutines themselves.
 */
#include "controller/app_wiring/project_application_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/skills/ai_project_skills.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/ide/editor_workspace_readiness_helper.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/create_project_resume_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "controller/app_wiring/project_deletion_app_neighbours.h"
#include "services/project/project_deletion_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "infra/locale/get_storage_helper.h"

namespace {

class ApplicationMember final : public ProjectMember {
public:
    QString memberUid() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // Signed out is reported as an empty uid, not as an error, so callers must test for empty
        // before they use it as a key.
        return user ? user->uid() : QString();
    }
    std::optional<UserRole> userRole() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // Unlike the uid, a missing role has a value of its own: nullopt means there is no user,
        // while a signed-in user yields a role.
        return user ? std::optional(user->userRole) : std::nullopt;
    }
};

class IdeTaskPanelProgress final : public ProjectTaskProgress {
public:
    QCoro::Task<void> run(QString title, std::optional<QString> detail,
                          std::function<QCoro::Task<void>()> task) override
    {
        // The panel's run is used here with an int result, although the flows' tasks return
        // nothing; the wrapper below bridges the two.
        IdeTaskProgressHelper::Options<int> options;
        // Without a detail the option keeps the helper's own default instead of being overwritten
        // with an empty text.
        if (detail)
            options.detail = *detail;
        // The lambda holds its own copy of the task, so it does not depend on this method's
        // parameter.
        auto running = IdeTaskProgressHelper::run<int>(
            [task]() -> QCoro::Task<int> {
                auto body = task();
                co_await body;
                // The 0 merely satisfies the int result; nobody reads it. An exception from the
                // body skips this line and travels on through the awaited task.
                co_return 0;
            },
            title, options);
        // Awaited here, so the caller resumes after the task has ended and not when the panel
        // shows it.
        co_await running;
    }
    void report(const QString& detail, double fraction) override
    {
        // The update carries no task of its own, so it is meant to be called from inside a body
        // that run() has started.
        IdeTaskProgressHelper::updateProgress(detail, fraction);
    }
};

// Used in two ways: with the flag set for the warm-up behind an opening editor, and without it
// through warmupTargets(), where the folder need not be the one open in the editor.
class ApplicationWarmupTargets final : public ProjectWarmupTargets {
public:
    // onlyWhileOpen: a folder the editor session has left (or never took) is
    // no longer wanted.
    explicit ApplicationWarmupTargets(bool onlyWhileOpen) : m_onlyWhileOpen(onlyWhileOpen) {}
    bool stillWanted(const QString& root) override
    {
        // Without the flag any folder stays wanted and the session is not consulted.
        if (!m_onlyWhileOpen)
            return true;
        const std::optional<QString>& open = appContainer().read(ideSessionController).lastExportPath();
        // Both paths are normalised before comparing, so two spellings that normalise to the same
        // path count as the same folder. With no open folder the answer is false, so a warm-up
        // that started before the session took its folder is told that it is not wanted.
        return open && ProjectDiskSyncHelper::normalizePath(*open) == ProjectDiskSyncHelper::normalizePath(root);
    }
    void attachCodebaseIndex(const QString& root) override
    {
        appContainer().read(cursorWorkspaceController).attachProject(root);
    }
    QCoro::Task<void> refreshCodebaseIndex() override
    {
        return appContainer().read(cursorWorkspaceController).refreshStatus();
    }
    void attachLanguageServices(const QString& root, const QString& typeId) override
    {
        // The services attach to the root the readiness helper returns, which need not be the one
        // passed in; if it returns none, nothing is attached. The attachment is started and not
        // awaited, so this method returns while it may still be running, and the caller cannot
        // tell from here when it is done.
        if (const auto analysisRoot = EditorWorkspaceReadinessHelper::ensureReadyForAnalysisRoot(root))
            GuardedScope::start(appContainer().read(editorLanguageController).attachProject(*analysisRoot, typeId));
    }

private:
    bool m_onlyWhileOpen;
};

class ApplicationOpenSelection final : public ProjectOpenSelection {
public:
    QCoro::Task<CreateProjectResumeDecision> resolveResume(QString uid, ProjectModel project) override
    {
        // The decision is worked out over the local key-value store. Both arguments are moved on,
        // so nothing here may read uid or project after this call.
        return CreateProjectResumeHelper::resolve(appContainer().read(localKeyValueStore),
                                                  std::move(uid), std::move(project));
    }
    QCoro::Task<void> selectProject(ProjectModel project, bool openedAsSupport) override
    {
        // Selecting is asynchronous: the project counts as selected once the returned task has
        // been awaited, not when this method returns.
        return appContainer().read(projectController).selectProject(std::move(project), openedAsSupport);
    }
    void markUncleanEditorSession(const QString& projectId) override
    {
        appContainer().read(projectSyncController).markUncleanEditorSession(projectId);
    }
};

class ApplicationOpenWorkspace final : public ProjectOpenWorkspace {
public:
    QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString uid, ProjectModel project,
                                                             bool requireMembership) override
    {
        // requireMembership is passed through, so the opening flow decides about it. The sync
        // adapter in this folder calls the same helper with a fixed true instead.
        return ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(appContainer().read(localKeyValueStore),
                                                                        std::move(uid), std::move(project),
                                                                        requireMembership);
    }
    void enableDiskSourceOfTruth(const QString& folder) override
    {
        appContainer().read(ideSessionController).enableDiskSourceOfTruth(folder);
    }
    // The same session value that stillWanted() compares against, so the flow and its warm-up
    // agree on which folder is open. It is nullopt while the session has none.
    std::optional<QString> sessionFolder() override { return appContainer().read(ideSessionController).lastExportPath(); }
    int diskRevision() override { return appContainer().read(ideSessionController).diskRevision(); }
    QCoro::Task<std::optional<QString>> resolveManagedProjectPath(std::optional<QString> localDiskPath,
                                                                  QString projectId) override
    {
        return ProjectExportHelper::resolveManagedProjectPath(localDiskPath, projectId);
    }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localDiskPath, QString projectId) override
    {
        return appContainer().read(ideSessionController).restoreProjectPathIfExists(localDiskPath, projectId);
    }
};

class ApplicationOpenSourceControl final : public ProjectOpenSourceControl {
public:
    QCoro::Task<void> attachGit(QString projectId, std::optional<QString> folder) override
    {
        return appContainer().read(projectGitController).attachProject(projectId, folder);
    }
    void fetchRemotesInBackground() override { appContainer().read(projectGitController).fetchRemotesInBackground(); }
};

class ApplicationOpenPreparation final : public ProjectOpenPreparation {
public:
    // The context is a QPointer, which turns null when the object is destroyed, so a window closed
    // during the wait does not leave a dangling pointer.
    QCoro::Task<bool> ensureToolchain(QPointer<QObject> context, QString typeId) override
    {
        return RuntimeBootstrapCoordinator::ensureReadyBlocking(context, std::move(typeId));
    }
    // The assistant's Orvane skill is on unless the project turned it off.
    bool skillsEnabled(const QString& projectId) override
    {
        return AiProjectSkills::orvaneSkillEnabledFor(projectId);
    }
    QCoro::Task<bool> waitForSkills(QString projectId, QString typeId) override
    {
        // The bool comes from the loader's wait unchanged; whether to wait at all is a separate
        // question, answered by skillsEnabled().
        return appContainer().read(orvaneSkillRuntime).projectLoader().waitForEditorOpen(std::move(projectId),
                                                                                std::move(typeId));
    }
    // The targets are made with the flag set, so stillWanted() turns false once the session's
    // folder is no longer this one. The warm-up shares ownership of them, as nobody else keeps
    // them alive. Project and folder are by-value parameters, so the flow's own variables are not
    // tied to this call.
    QCoro::Task<void> warmupForEditor(int diskRevision, std::function<void(double, const QString&)> onProgress,
                                      ProjectModel project, QString folder) override
    {
        // It runs on behind the editor, which the user may leave first.
        return ProjectOpenWarmupHelper::warmupForEditor(std::make_shared<ApplicationWarmupTargets>(true), diskRevision,
                                                        std::move(onProgress), project, project.uid, folder);
    }
};

class ApplicationFlowCurrentProject final : public CreateProjectFlowCurrentProject {
public:
    QCoro::Task<std::pair<std::optional<QString>, QString>> scaffoldNewProject(QString description,
                                                                              QString packageName, QString projectId,
                                                                              QString projectName,
                                                                              QString typeId) override
    {
        // The interface knows nothing of the controller's outcome type, so this method awaits the
        // result and unpacks it instead of returning the task.
        auto scaffolding = appContainer().read(projectController).scaffoldNewProject(description, packageName,
                                                                                     projectId, projectName, typeId);
        const ControllerProject::ScaffoldOutcome outcome = co_await scaffolding;
        // The root comes first and the failure text second. Both are handed over, so the flow
        // judges for itself whether the scaffolding succeeded.
        co_return std::pair{outcome.root, outcome.failure};
    }
    QCoro::Task<void> linkProjectFromDisk(QString description, QString root, QString name, QString projectId,
                                          QString typeId, bool watchDisk) override
    {
        return appContainer().read(projectController).linkProjectFromDisk(description, root, name, projectId, typeId,
                                                                          QString(), watchDisk);
    }
    void clearProjectIfCurrent(const QString& projectId) override
    {
        auto& controller = appContainer().read(projectController);
        // Cleared on a matching uid alone. If creating project A is undone after the user has
        // switched to B, the ids differ and B stays open; with nothing selected there is nothing
        // to do.
        if (controller.selectedProject() && controller.selectedProject()->uid == projectId)
            controller.clearProject();
    }
    void setLastExportPath(const QString& folder, bool watchDisk) override
    {
        appContainer().read(ideSessionController).setLastExportPath(folder, watchDisk);
    }
};

class ApplicationFlowProjectList final : public CreateProjectFlowProjectList {
public:
    void upsertProjectLocally(const ProjectModel& project) override
    {
        // Changes the dashboard's own list and no remote document; deleteRemoteProject() below is
        // the remote counterpart for removal.
        appContainer().read(dashboardController).upsertProjectLocally(project);
    }
    void removeProjectLocally(const QString& projectId) override
    {
        appContainer().read(dashboardController).removeProjectLocally(projectId);
    }
    QCoro::Task<bool> deleteRemoteProject(QString projectId) override
    {
        // Uses the same cloud and local traces as deleting from the dashboard, so a project given
        // up during creation is removed by the same helper.
        const ProjectDeletionNeighbours neighbours = applicationProjectDeletionNeighbours();
        // The helper lives in this coroutine's frame, which is why the method awaits the deletion
        // itself. Returning the task directly would destroy the helper while its work could still
        // be going on.
        ProjectDeletionHelper helper(neighbours.cloud, neighbours.localTraces, appContainer().read(localKeyValueStore));
        const auto& user = appContainer().read(controllerAccount).userModel();
        // The uid is read before the first suspension, so signing out while the deletion runs does
        // not change whose uid was passed. Without a user it is empty.
        auto deleting = helper.deleteRemoteProject(user ? user->uid() : QString(), std::move(projectId));
        co_return co_await deleting;
    }
};

} // namespace

namespace ProjectApplicationNeighbours {

std::shared_ptr<ProjectMember> member()
{
    // A fresh object on each call is fine, as the adapter has no state: two of them give the same
    // answers.
    return std::make_shared<ApplicationMember>();
}

std::shared_ptr<ProjectTaskProgress> taskProgress()
{
    return std::make_shared<IdeTaskPanelProgress>();
}

std::shared_ptr<ProjectWarmupTargets> warmupTargets()
{
    // False, because this warm-up is asked for by the caller and not tied to the editor session's
    // folder; it goes on even if another folder is open.
    return std::make_shared<ApplicationWarmupTargets>(false);
}

ProjectEditorOpenHelper::Neighbours editorOpen()
{
    // Filled by position, so the order has to follow the members of Neighbours.
    return {member(),
            std::make_shared<ApplicationOpenSelection>(),
            std::make_shared<ApplicationOpenWorkspace>(),
            std::make_shared<ApplicationOpenSourceControl>(),
            std::make_shared<ApplicationOpenPreparation>(),
            taskProgress()};
}

CreateProjectFlowHelper::Neighbours createFlow()
{
    // The last member is a plain pointer to the container's store. The flow does not own it and
    // must neither delete it nor outlive the container.
    return {member(), std::make_shared<ApplicationFlowCurrentProject>(), std::make_shared<ApplicationFlowProjectList>(),
            &appContainer().read(localKeyValueStore)};
}

} // namespace ProjectApplicationNeighbours
