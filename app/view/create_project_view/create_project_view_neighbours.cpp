// The create screen's neighbours in the running application.

#include "view/create_project_view/create_project_view_state.h"
#include "view/create_project_view/create_project_view_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/firebase_project_setup_helper.h"
#include "widgets/popup/firebase_setup_dialog_neighbours.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/git/git_workflow_helper.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "services/project/project_import_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QApplication>
#include <QPointer>

namespace {

// The messenger of the screen's window, or of the application's window once
// the screen is gone (a notice may outlive the screen).
OrvaneScaffoldMessenger* messengerFor(const QPointer<QWidget>& screen)
{
    // data() is null once the widget is destroyed. Both callers test the result as well, because
    // no messenger may be found.
    return OrvaneScaffoldMessenger::ofOrAnyWindow(screen.data());
}

// Forwards to the runtime coordinator. The screen is held only through a QPointer, so an install
// that outlasts the widget finds null here instead of a dangling pointer.
class ApplicationRuntimes final : public CreateProjectRuntimes {
public:
    explicit ApplicationRuntimes(QPointer<QWidget> screen) : m_screen(std::move(screen)) {}

    bool completedForProfile(const QString& typeId) override
    {
        return RuntimeBootstrapCoordinator::completedForProfile(typeId);
    }
    QCoro::Task<bool> ensureRuntimesInline(std::function<void(const OrvaneRuntimeBootstrapState&)> onState,
                                           QString typeId) override
    {
        // The QPointer itself is handed over, not the raw widget, so the coordinator can notice
        // that the screen went away while the install was running.
        return RuntimeBootstrapCoordinator::ensureReadyInline(QPointer<QObject>(m_screen.data()), std::move(onState),
                                                              typeId);
    }
    // The interface is void but the coordinator returns a task, so the task is started here
    // without being awaited. A caller can't assume that the install has stopped when this returns;
    // the running flow notices that through its own await.
    void cancelActiveInstall() override { GuardedScope::start(RuntimeBootstrapCoordinator::cancelActiveInstall()); }

private:
    QPointer<QWidget> m_screen;
};

// Holds no state. The controllers are read from the application container at the moment of the
// call and not stored, so one instance can be shared by several copies of the neighbours.
class ApplicationProjects final : public CreateProjectProjects {
public:
    QCoro::Task<std::optional<ProjectModel>> createProject(QString name, QString description, QString typeId) override
    {
        // This is not a coroutine itself: the controller's task is passed straight on and the
        // caller awaits it.
        return appContainer().read(dashboardController).createProject(name, description, typeId);
    }
    QCoro::Task<CreateProjectProvisionResult> provision(ProjectModel project,
                                                        std::shared_ptr<CreateProjectFlowCancelToken> token,
                                                        CreateProjectFlowHelper::Progress onProgress,
                                                        std::optional<QString> iconPath,
                                                        CreateProjectProvisionOptions options) override
    {
        // The flow's own neighbours are fetched for this call. The shared token is what lets the
        // state cancel a provisioning that is already under way.
        return CreateProjectFlowHelper::provisionNewProject(ProjectApplicationNeighbours::createFlow(),
                                                            std::move(project), std::move(token),
                                                            std::move(onProgress), std::move(iconPath),
                                                            std::move(options));
    }
    QCoro::Task<void> abortProvisioning(ProjectModel project, std::function<void(const QString&)> onProgress,
                                        std::shared_ptr<CreateProjectFlowCancelToken> token) override
    {
        return CreateProjectFlowHelper::abortProvisioning(ProjectApplicationNeighbours::createFlow(), std::move(project),
                                                          std::move(onProgress), std::move(token));
    }
    QCoro::Task<std::optional<ProjectModel>> importProjectFromDisk(QString description, QString folder,
                                                                   std::optional<QString> name,
                                                                   QString typeId) override
    {
        return appContainer().read(dashboardController).importProjectFromDisk(description, folder, name, typeId);
    }
    // Answers only whether provisioning is possible here. The "coming soon" flag of a type is
    // checked separately, in CreateProjectViewState::isTypeAvailable.
    bool canCreate(const QString& typeId) override { return CreateProjectFlowHelper::canProvision(typeId); }
    void upsertProjectLocally(const ProjectModel& project) override
    {
        appContainer().read(dashboardController).upsertProjectLocally(project);
    }
};

// Begin and end enclose the stretch in which a new project is being set up. Both are keyed by the
// project's id, so the end must be given the same id as the begin.
class ApplicationCloudSync final : public CreateProjectCloudSync {
public:
    void beginProvisioningCloudInit(const QString& projectId) override
    {
        appContainer().read(projectSyncController).beginProvisioningCloudInit(projectId);
    }
    void endProvisioningCloudInit(const QString& projectId) override
    {
        appContainer().read(projectSyncController).endProvisioningCloudInit(projectId);
    }
    bool wasEverSynced(const QString& projectId) override
    {
        // Only the presence of a stored sync time counts, not its value. A resumed project that
        // has one doesn't begin a provisioning cloud init again.
        return appContainer().read(projectSyncController).loadPersistedLastSyncedAt(projectId).has_value();
    }
    void markUncleanEditorSession(const QString& projectId) override
    {
        appContainer().read(projectSyncController).markUncleanEditorSession(projectId);
    }
};

class ApplicationSourceControl final : public CreateProjectSourceControl {
public:
    void deleteProjectGitDir(const QString& folder) override { GitWorkflowHelper::deleteProjectGitDir(folder); }
    QCoro::Task<std::optional<QString>> shareFirstVersion(QString projectId, QString folder) override
    {
        return appContainer().read(projectGitController).shareFirstVersion(projectId, folder);
    }
    void attachGit(const QString& projectId, const QString& folder) override
    {
        // Started without waiting, since the interface is void. The state calls this just before
        // it goes to the editor, so attaching may still be running when the editor appears.
        GuardedScope::start(appContainer().read(projectGitController).attachProject(projectId, folder));
    }
};

// Brings together the calls that openEditor makes in turn: check the folder, select the project,
// warm up, then bind the session to the disk.
class ApplicationEditor final : public CreateProjectEditor {
public:
    bool ensureReadyForEditor(const QString& folder, const QString& typeId) override
    {
        return ProjectOpenReadinessHelper::ensureReadyForEditor(folder, typeId);
    }
    QCoro::Task<void> selectProject(ProjectModel project, bool watchDisk) override
    {
        // The second argument is fixed at false for this screen; only watchDisk is left to the
        // caller.
        return appContainer().read(projectController).selectProject(std::move(project), false, watchDisk);
    }
    QCoro::Task<void> warmupForEditor(ProjectModel project, QString folder,
                                      std::function<void(double, const QString&)> onProgress) override
    {
        // The project is copied here, not moved, because project.uid is read in the same call. The
        // order in which arguments are evaluated is unspecified, so a move could empty the project
        // before its uid is read.
        return ProjectOpenWarmupHelper::warmupForEditor(ProjectApplicationNeighbours::warmupTargets(), 0,
                                                        std::move(onProgress), project, project.uid, folder);
    }
    void enableDiskSourceOfTruth(const QString& folder) override
    {
        appContainer().read(ideSessionController).enableDiskSourceOfTruth(folder);
    }
};

class ApplicationFirebase final : public CreateProjectFirebase {
public:
    // The project root is left unnamed because it isn't used: the connection is looked up by
    // project id alone.
    QCoro::Task<bool> isFirebaseConnected(QString projectId, QString) override
    {
        return FirebaseProjectSetupHelper::isFirebaseConnected(std::move(projectId));
    }
    QCoro::Task<void> cancelFirebaseLogin() override { return FirebaseCliHelper::cancelActiveLogin(); }
    std::shared_ptr<FirebaseSetupDialogNeighbours> setupDialog() override
    {
        return applicationFirebaseSetupDialogNeighbours();
    }
};

class ApplicationAccount final : public CreateProjectAccount {
public:
    // Signed in means that the account controller holds a user model.
    bool isSignedIn() override { return appContainer().read(controllerAccount).userModel().has_value(); }
    bool canLoadExistingProject() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // Without a user the expression stops at the first operand, so the role isn't read and the
        // answer is false.
        return user && DashboardView::canLoadExistingProject(user->userRole);
    }
};

// Navigation and messages behave differently once the widget is gone: leaving does nothing,
// messages move to another window of the application, and opening the editor uses the navigator as
// its context object.
class ApplicationScreen final : public CreateProjectScreen {
public:
    explicit ApplicationScreen(QPointer<QWidget> screen) : m_screen(std::move(screen)) {}

    void goToEditor() override
    {
        auto& navigator = appContainer().read(navigatorController);
        // The cast gives both branches of the conditional one type, QObject*. The navigator stands
        // in as the context when the widget no longer exists.
        navigator.goToProjectEditorView(m_screen ? static_cast<QObject*>(m_screen.data()) : &navigator);
    }
    void leaveScreen() override
    {
        // With the widget destroyed there is no view of this screen left to pop.
        if (m_screen)
            appContainer().read(navigatorController).popView(m_screen);
    }
    void showSnackBar(const QString& text, std::optional<std::chrono::milliseconds> duration) override
    {
        // Without a messenger the text is dropped silently; the same holds for showNotice.
        if (OrvaneScaffoldMessenger* messenger = messengerFor(m_screen)) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            snackBar.duration = duration;
            messenger->showSnackBar(snackBar);
        }
    }
    void showNotice(const QString& text, std::function<void()> retry) override
    {
        if (OrvaneScaffoldMessenger* messenger = messengerFor(m_screen)) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            // The notice doesn't time out, so the close icon gives the user a way to dismiss it.
            snackBar.persist = true;
            snackBar.showCloseIcon = true;
            // An empty function means no action button. The state uses that for a second failed
            // share: its notice is shown with {} and so offers no further Retry.
            if (retry)
                snackBar.action = SnackBarAction{QStringLiteral("Retry"), std::move(retry)};
            messenger->showSnackBar(snackBar);
        }
    }
    QCoro::Task<std::optional<QString>> pickProjectDirectory() override
    {
        return ProjectImportHelper::pickProjectDirectory();
    }
    QCoro::Task<std::optional<QString>> pickImageFile() override { return NativeFilePickerHelper::pickImageFile(); }

private:
    QPointer<QWidget> m_screen;
};

} // namespace

// The values are matched by position, so their order must follow the members of Neighbours. If
// screenObject is null or not a widget, the cast gives null and the two parts that hold the screen
// act as if it were already gone. Shared pointers let a copy of the neighbours outlive the state,
// which pushInitToCloud relies on.
CreateProjectViewState::Neighbours CreateProjectViewState::applicationNeighbours(QObject* screenObject)
{
    const QPointer<QWidget> screen(qobject_cast<QWidget*>(screenObject));
    return {std::make_shared<ApplicationRuntimes>(screen),  std::make_shared<ApplicationProjects>(),
            std::make_shared<ApplicationCloudSync>(),       std::make_shared<ApplicationSourceControl>(),
            std::make_shared<ApplicationEditor>(),          std::make_shared<ApplicationFirebase>(),
            std::make_shared<ApplicationAccount>(),         std::make_shared<ApplicationScreen>(screen)};
}
