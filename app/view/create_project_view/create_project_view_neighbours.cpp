// The create screen's neighbours in the running application.

#include "view/create_project_view/create_project_view_state.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/crash/guarded_scope.h"
#include "services/firebase/firebase_project_setup_helper.h"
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
    return OrvaneScaffoldMessenger::ofOrAnyWindow(screen.data());
}

} // namespace

CreateProjectViewState::Neighbours CreateProjectViewState::applicationNeighbours(QObject* screenObject)
{
    const QPointer<QWidget> screen(qobject_cast<QWidget*>(screenObject));
    Neighbours n;
    n.completedForProfile = &RuntimeBootstrapCoordinator::completedForProfile;
    n.ensureRuntimesInline = [screen](std::function<void(const OrvaneRuntimeBootstrapState&)> onState, QString typeId) {
        return RuntimeBootstrapCoordinator::ensureReadyInline(QPointer<QObject>(screen.data()), std::move(onState),
                                                              typeId);
    };
    n.cancelActiveInstall = [] { GuardedScope::start(RuntimeBootstrapCoordinator::cancelActiveInstall()); };
    n.createProject = [](QString name, QString description, QString typeId) {
        return appContainer().read(dashboardController).createProject(name, description, typeId);
    };
    n.beginProvisioningCloudInit = [](const QString& id) {
        appContainer().read(projectSyncController).beginProvisioningCloudInit(id);
    };
    n.endProvisioningCloudInit = [](const QString& id) {
        appContainer().read(projectSyncController).endProvisioningCloudInit(id);
    };
    n.wasEverSynced = [](const QString& id) {
        return appContainer().read(projectSyncController).loadPersistedLastSyncedAt(id).has_value();
    };
    n.markUncleanEditorSession = [](const QString& id) {
        appContainer().read(projectSyncController).markUncleanEditorSession(id);
    };
    n.provision = &CreateProjectFlowHelper::provisionNewProject;
    n.abortProvisioning = [](ProjectModel project, std::function<void(const QString&)> onProgress,
                             std::shared_ptr<CreateProjectFlowCancelToken> token) {
        return CreateProjectFlowHelper::abortProvisioning(std::move(project), std::move(onProgress), std::move(token));
    };
    n.deleteProjectGitDir = &GitWorkflowHelper::deleteProjectGitDir;
    n.shareFirstVersion = [](QString id, QString folder) {
        return appContainer().read(projectGitController).shareFirstVersion(id, folder);
    };
    n.ensureReadyForEditor = &ProjectOpenReadinessHelper::ensureReadyForEditor;
    n.selectProject = [](ProjectModel project, bool watchDisk) {
        return appContainer().read(projectController).selectProject(std::move(project), false, watchDisk);
    };
    n.warmupForEditor = [](ProjectModel project, QString folder, std::function<void(double, const QString&)> onProgress) {
        return ProjectOpenWarmupHelper::warmupForEditor(0, std::move(onProgress), project, project.uid, folder);
    };
    n.isSignedIn = [] { return appContainer().read(controllerAccount).userModel().has_value(); };
    n.enableDiskSourceOfTruth = [](const QString& folder) {
        appContainer().read(ideSessionController).enableDiskSourceOfTruth(folder);
    };
    n.attachGit = [](const QString& id, const QString& folder) {
        GuardedScope::start(appContainer().read(projectGitController).attachProject(id, folder));
    };
    n.upsertProjectLocally = [](const ProjectModel& project) {
        appContainer().read(dashboardController).upsertProjectLocally(project);
    };
    n.goToEditor = [screen] {
        auto& navigator = appContainer().read(navigatorController);
        navigator.goToProjectEditorView(screen ? static_cast<QObject*>(screen.data()) : &navigator);
    };
    n.leaveScreen = [screen] {
        if (screen)
            appContainer().read(navigatorController).popView(screen);
    };
    n.showSnackBar = [screen](const QString& text, std::optional<std::chrono::milliseconds> duration) {
        if (OrvaneScaffoldMessenger* messenger = messengerFor(screen)) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            snackBar.duration = duration;
            messenger->showSnackBar(snackBar);
        }
    };
    n.showNotice = [screen](const QString& text, std::function<void()> retry) {
        if (OrvaneScaffoldMessenger* messenger = messengerFor(screen)) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            snackBar.persist = true;
            snackBar.showCloseIcon = true;
            if (retry)
                snackBar.action = SnackBarAction{QStringLiteral("Retry"), std::move(retry)};
            messenger->showSnackBar(snackBar);
        }
    };
    n.isFirebaseConnected = &FirebaseProjectSetupHelper::isFirebaseConnected;
    n.cancelFirebaseLogin = &FirebaseCliHelper::cancelActiveLogin;
    n.canLoadExistingProject = [] {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user && DashboardView::canLoadExistingProject(user->userRole);
    };
    n.pickProjectDirectory = &ProjectImportHelper::pickProjectDirectory;
    n.importProjectFromDisk = [](QString description, QString folder, std::optional<QString> name, QString typeId) {
        return appContainer().read(dashboardController).importProjectFromDisk(description, folder, name, typeId);
    };
    n.pickImageFile = &NativeFilePickerHelper::pickImageFile;
    return n;
}
