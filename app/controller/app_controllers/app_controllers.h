#pragma once
// The application's providers: one line per long-lived controller, named after
// it. The controller's header is needed only where the provider is read:
//
//   inline constexpr ChangeNotifierProvider<class ControllerNavigator> navigatorController{"navigatorController"};
//   inline constexpr ValueProvider<class ControllerAppRelease> appReleaseController{"appReleaseController"};
//
// ("class X" in the template argument declares the controller type here.)
// Read them through appContainer(): appContainer().read(navigatorController).

#include "controller/app_controllers/provider_container.h"

inline constexpr ChangeNotifierProvider<class ControllerNavigator> navigatorController{"navigatorController"};
inline constexpr ChangeNotifierProvider<class ControllerFirstView> firstViewController{"firstViewController"};
inline constexpr ChangeNotifierProvider<class ControllerConfig> configController{"configController"};
inline constexpr ChangeNotifierProvider<class ControllerNetwork> networkController{"networkController"};
// The remote error log (remote/firebase): one for the application, so its
// dedup covers every report.
inline constexpr ValueProvider<class FirestoreErrorLog> remoteErrorLog{"remoteErrorLog"};
// The cloud file store client (remote/firebase): one for the application, so
// fetches of one path are shared.
inline constexpr ValueProvider<class CRUDFirebaseStorage> cloudFileStorage{"cloudFileStorage"};
// The local key-value store (infra/locale): one for the program run, so every
// store's keys share its two containers; it is opened by the program's start.
inline constexpr ValueProvider<class GetStorageHelper> localKeyValueStore{"localKeyValueStore"};
// The backend's callable endpoints, the internet probe and the plain download.
inline constexpr ValueProvider<class Services> backendServices{"backendServices"};
// The git runner (services/git): one for the application, so that the runs in
// one repository queue behind each other and the stale-lock recovery sees them.
inline constexpr ValueProvider<class GitWorkflowHelper> gitWorkflow{"gitWorkflow"};
// The committed texts of files (services/git), cached for every diff view.
inline constexpr ValueProvider<class GitDiffBaselineHelper> gitDiffBaselines{"gitDiffBaselines"};
inline constexpr ChangeNotifierProvider<class ControllerAccount> controllerAccount{"controllerAccount"};
inline constexpr ChangeNotifierProvider<class ControllerProject> projectController{"projectController"};
inline constexpr ChangeNotifierProvider<class ControllerDashboard> dashboardController{"dashboardController"};
inline constexpr ChangeNotifierProvider<class ControllerProjectEditorPresence> projectEditorPresenceController{"projectEditorPresenceController"};
inline constexpr ChangeNotifierProvider<class ControllerProjectEditorLock> projectEditorLockController{"projectEditorLockController"};
inline constexpr ChangeNotifierProvider<class ControllerIdeSettings> ideSettingsController{"ideSettingsController"};
inline constexpr ChangeNotifierProvider<class ControllerAiAssistant> aiAssistantController{"aiAssistantController"};
inline constexpr ChangeNotifierProvider<class ControllerSupport> supportController{"supportController"};
inline constexpr ChangeNotifierProvider<class ControllerBilling> billingController{"billingController"};
inline constexpr ChangeNotifierProvider<class ControllerMarketplace> marketplaceController{"marketplaceController"};
inline constexpr ChangeNotifierProvider<class ControllerHosting> hostingController{"hostingController"};
inline constexpr ChangeNotifierProvider<class ControllerPublish> publishController{"publishController"};
inline constexpr ChangeNotifierProvider<class ControllerAccounting> accountingController{"accountingController"};
inline constexpr ChangeNotifierProvider<class ControllerSales> salesController{"salesController"};
inline constexpr ChangeNotifierProvider<class ControllerUserAdmin> userAdminController{"userAdminController"};
inline constexpr ChangeNotifierProvider<class ControllerAppUpdate> appUpdateController{"appUpdateController"};
inline constexpr ChangeNotifierProvider<class ControllerProjectCollaboration> projectCollaborationController{"projectCollaborationController"};
inline constexpr ChangeNotifierProvider<class ControllerRoadmap> feedbackController{"feedbackController"};
inline constexpr ChangeNotifierProvider<class ControllerProjectSync> projectSyncController{"projectSyncController"};
inline constexpr ChangeNotifierProvider<class ControllerRuntimeInstall> runtimeInstallController{"runtimeInstallController"};
inline constexpr ChangeNotifierProvider<class ControllerCursorWorkspace> cursorWorkspaceController{"cursorWorkspaceController"};
// The agent side of the program run: the sidecar, its clients and the agent service.
inline constexpr ValueProvider<class CursorAgentRuntime> cursorAgentRuntime{"cursorAgentRuntime"};
// The skills side of the program run: token estimates, skill texts in RAM, their
// section index, the open project's preload and the skills' instruction.
inline constexpr ValueProvider<class OrvaneSkillRuntime> orvaneSkillRuntime{"orvaneSkillRuntime"};
inline constexpr ChangeNotifierProvider<class ControllerEditorLanguage> editorLanguageController{"editorLanguageController"};
inline constexpr ChangeNotifierProvider<class ControllerAnalyzer> analyzerController{"analyzerController"};
inline constexpr ChangeNotifierProvider<class ControllerIdeSession> ideSessionController{"ideSessionController"};
inline constexpr ChangeNotifierProvider<class ControllerDebug> debugController{"debugController"};
inline constexpr ChangeNotifierProvider<class ControllerPreviewPerformance> previewPerformanceController{"previewPerformanceController"};
inline constexpr ChangeNotifierProvider<class ControllerIntegration> integrationController{"integrationController"};
inline constexpr ChangeNotifierProvider<class ControllerProjectGit> projectGitController{"projectGitController"};
inline constexpr ChangeNotifierProvider<class ControllerIdeTask> ideTaskController{"ideTaskController"};
inline constexpr ChangeNotifierProvider<class ControllerFindInFiles> findInFilesController{"findInFilesController"};
inline constexpr ChangeNotifierProvider<class ControllerFindInFile> findInFileController{"findInFileController"};

// Objects there is one of in a run of the program that are not controllers:
// the container makes and keeps them for main, the controllers' wiring and
// the screens, which hand them down to the parts below.
inline constexpr ValueProvider<class LaunchScreenHolder> launchScreenHolder{"launchScreenHolder"};
inline constexpr ValueProvider<class NavigationModalObserver> navigationModalObserver{"navigationModalObserver"};
inline constexpr ValueProvider<class AnalyticsRouteObserver> analyticsRouteObserver{"analyticsRouteObserver"};
inline constexpr ValueProvider<class AppLifecycleHelper> appLifecycleHelper{"appLifecycleHelper"};
inline constexpr ChangeNotifierProvider<class ControllerIdeTerminal> ideTerminalController{"ideTerminalController"};

// Services the program holds one of, made on first read.
inline constexpr ValueProvider<class GoogleSignInHelper> googleSignInHelper{"googleSignInHelper"};
inline constexpr ValueProvider<class OrvaneVerifyBridgeServer> verifyBridgeServer{"verifyBridgeServer"};
inline constexpr ValueProvider<class ProjectExplorerClipboard> projectExplorerClipboard{"projectExplorerClipboard"};
inline constexpr ValueProvider<class IdeCommandRegistry> ideCommandRegistry{"ideCommandRegistry"};
inline constexpr ValueProvider<class OrvaneExtensionHost> orvaneExtensionHost{"orvaneExtensionHost"};
inline constexpr ValueProvider<class AudioHelper> audioHelper{"audioHelper"};
