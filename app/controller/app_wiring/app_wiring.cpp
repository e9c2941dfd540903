/*
 * Registers with the container a factory for each provider listed in install(). A factory either
 * hands a controller the neighbours built by the functions of this folder or reads other providers
 * from the container and passes them on, so a read inside a factory is a dependency at creation
 * time. Links between controllers that concern neither one's own logic, such as dropping sales
 * figures on an account change, are made as signal connections in the factory of the dependent
 * object. Two factories must not read each other while creating, since neither could finish.
 */
#include "controller/app_wiring/app_wiring.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_controllers/app_release_provider.h"
#include "controller/accounting_controller/controller_accounting.h"
#include "controller/app_wiring/account_app_dependencies.h"
#include "controller/billing_controller/controller_billing.h"
#include "controller/app_wiring/accounting_wiring.h"
#include "controller/app_wiring/user_admin_wiring.h"
#include "controller/app_wiring/app_release_wiring.h"
#include "controller/app_wiring/app_update_wiring.h"
#include "controller/app_release_controller/controller_app_release.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/app_wiring/collaboration_wiring.h"
#include "controller/app_wiring/config_wiring.h"
#include "controller/app_wiring/controller_project_git_app_neighbours.h"
#include "controller/app_wiring/current_project_wiring.h"
#include "controller/app_wiring/dashboard_wiring.h"
#include "controller/app_wiring/debug_controller_app_neighbours.h"
#include "controller/app_wiring/ide_session_app_neighbours.h"
#include "controller/app_wiring/integration_wiring.h"
#include "controller/app_wiring/navigator_wiring.h"
#include "controller/app_wiring/network_wiring.h"
#include "controller/app_wiring/project_sync_app_neighbours.h"
#include "controller/app_wiring/support_wiring.h"
#include "controller/config_controller/controller_config.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "controller/integration_controller/controller_integration.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/network_controller/controller_network.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "controller/sales_controller/controller_sales.h"
#include "services/ai/tools/ai_shell_executor.h"
#include "services/git/git_diff_baseline_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/ide/ide_command_registry.h"
#include "services/ide/orvane_extension_host.h"
#include "services/orvane/orvane_verify_bridge_server.h"
#include "services/runtime/git_baseline_runner_of_toolchain.h"
#include "services/runtime/git_process_launcher_of_toolchain.h"
#include "controller/support_controller/controller_support.h"
#include "controller/user_admin_controller/controller_user_admin.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/agent/cursor_agent_runtime.h"

#include <QCoreApplication>

#include <memory>

// Many of the factories capture `container` by reference, and some pass that reference on into
// signal handlers. The container must therefore stay at the same address and outlive whatever may
// still call them.
void AppWiring::install(ProviderContainer& container)
{
    // The container never destroys it: the quit signal writes what is pending.
    container.define(localKeyValueStore, [] {
        auto storage = std::make_unique<GetStorageHelper>();
        // Without a QCoreApplication at the moment the store is made, no quit handler is
        // connected, so the first read of this provider belongs after the application object
        // exists. The raw pointer in the handler stays valid when the unique_ptr is returned,
        // because moving it doesn't move the object.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [made = storage.get()] { made->flush(); });
        return storage;
    });
    container.define(cursorAgentRuntime,
                     [&container] { return std::make_unique<CursorAgentRuntime>(container.read(localKeyValueStore)); });
    container.define(controllerAccount, [] { return ControllerAccount::forApplication(accountAppDependencies()); });
    container.define(accountingController,
                     [] { return std::make_unique<ControllerAccounting>(accountingNeighbours()); });
    // The wallet reads the same billing collections as the accounting screen.
    container.define(billingController, [] { return std::make_unique<ControllerBilling>(accountingNeighbours().documents); });
    container.define(supportController, [] { return std::make_unique<ControllerSupport>(supportNeighbours()); });
    container.define(feedbackController, [] { return std::make_unique<ControllerRoadmap>(supportNeighbours()); });
    container.define(userAdminController,
                     [] { return std::make_unique<ControllerUserAdmin>(userAdminNeighbours()); });
    // The sales figures belong to the account they were loaded for: a
    // sign-out or another account's sign-in drops them.
    container.define(salesController, [&container] {
        auto sales = std::make_unique<ControllerSales>();
        ControllerAccount& account = container.read(controllerAccount);
        // No signed-in user becomes an empty string, so signed out can be compared like one more
        // account and the handler needs no separate case for it.
        const auto uidOf = [&account] {
            const std::optional<UserModel>& user = account.userModel();
            return user ? user->uid() : QString();
        };
        // `held` remembers the uid last seen, starting with the one at creation, and the lambda is
        // mutable so that it can be updated between signals. Starting signed in as A: a profile
        // change leaves the uid at A and returns early; a sign-out makes it empty and drops the
        // figures; a sign-in as B drops them again. With `sales` as the context object, the
        // connection ends when it is destroyed, so the raw pointer isn't used afterwards.
        QObject::connect(&account, &ControllerAccount::changed, sales.get(),
                         [uidOf, held = uidOf(), sales = sales.get()]() mutable {
                             const QString uid = uidOf();
                             // ControllerAccount::changed may fire without a change of user;
                             // without this comparison such a signal would throw away figures that
                             // still belong to the account.
                             if (uid == held)
                                 return;
                             held = uid;
                             sales->forgetAccount();
                         });
        return sales;
    });
    // Git runs with the toolchain's git; the committed-text cache and the
    // assistant's command bridge run it through the one runner.
    container.define(gitWorkflow, [] {
        return std::make_unique<GitWorkflowHelper>(std::make_shared<GitProcessLauncherOfToolchain>());
    });
    // Baselines reach git through a chain: helper, runner, then the container's gitWorkflow, which
    // owns the toolchain launcher. The runner is built on the shared workflow object rather than a
    // second one, so reading this provider needs gitWorkflow as well.
    container.define(gitDiffBaselines, [&container] {
        return std::make_unique<GitDiffBaselineHelper>(
            std::make_shared<GitBaselineRunnerOfToolchain>(container.read(gitWorkflow)));
    });
    container.define(verifyBridgeServer,
                     [&container] { return std::make_unique<OrvaneVerifyBridgeServer>(container.read(gitWorkflow)); });
    container.define(cloudFileStorage,
                     [&container] { return std::make_unique<CRUDFirebaseStorage>(container.read(remoteErrorLog)); });
    container.define(navigatorController, [] { return std::make_unique<ControllerNavigator>(navigatorNeighbours()); });
    container.define(configController, [] { return std::make_unique<ControllerConfig>(configNeighbours()); });
    container.define(networkController, [] { return std::make_unique<ControllerNetwork>(networkNeighbours()); });
    container.define(appReleaseController, [] { return std::make_unique<ControllerAppRelease>(appReleaseNeighbours()); });
    // Default options are passed, so at this point only the embedded backend rule inside
    // appUpdateNeighbours can alter them.
    container.define(appUpdateController, [] { return std::make_unique<ControllerAppUpdate>(appUpdateNeighbours()); });
    container.define(projectController,
                     [] { return std::make_unique<ControllerProject>(currentProjectNeighbours()); });
    container.define(dashboardController,
                     [] { return std::make_unique<ControllerDashboard>(dashboardDependencies()); });
    container.define(projectCollaborationController,
                     [] { return std::make_unique<ControllerProjectCollaboration>(collaborationDependencies()); });
    container.define(projectEditorLockController, [&container] {
        auto lock = std::make_unique<ControllerProjectEditorLock>();
        // The open project and the dashboard follow what its owner changed elsewhere.
        QObject::connect(lock.get(), &ControllerProjectEditorLock::projectChangedRemotely, lock.get(),
                         [&container](const ProjectModel& project) {
                             container.read(projectController).applyRemoteCollaborationFields(project);
                         });
        // Here only an id arrives, because the user no longer has access to the project; the
        // dashboard entry is dropped locally and nothing is deleted in the store by this handler.
        QObject::connect(lock.get(), &ControllerProjectEditorLock::accessLost, lock.get(),
                         [&container](const QString& projectId) {
                             container.read(dashboardController).forgetProjectLocally(projectId);
                         });
        return lock;
    });
    container.define(integrationController,
                     [] { return std::make_unique<ControllerIntegration>(integrationNeighbours()); });
    container.define(ideSessionController,
                     [] { return ControllerIdeSession::forApplication(ideSessionAppDependencies()); });
    container.define(projectSyncController,
                     [] { return std::make_unique<ControllerProjectSync>(projectSyncAppNeighbours()); });
    // The controller takes two separate collaborators: the first answers for session, user and
    // storage, the second is the editor side of its version operations.
    container.define(projectGitController, [] {
        return std::make_unique<ControllerProjectGit>(projectGitAppNeighbours(), projectGitVersionsAppEditor());
    });
    // The editor's terminal runs what the shell executor of the terminal allows.
    container.define(ideTerminalController, [&container] {
        return std::make_unique<ControllerIdeTerminal>(
            std::make_shared<IdeTerminalShellRunner>(AiShellExecutor::makeForTerminal(container.read(gitWorkflow))));
    });
    container.define(orvaneExtensionHost, [&container] {
        return std::make_unique<OrvaneExtensionHost>(container.read(ideCommandRegistry), container.read(localKeyValueStore));
    });
    // The preview performance controller is handed over as a plain pointer: it stays the
    // container's object, and the debug controller must not delete it.
    container.define(debugController, [&container] {
        return std::make_unique<ControllerDebug>(appDebugControllerDependencies(),
                                                 &container.read(previewPerformanceController));
    });
}
