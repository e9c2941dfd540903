/*
 * Connects the start-up sequence to the running application through six small adapters, one for
 * each interface that InitAppHelper is given. They hold no state: each call is forwarded to a
 * controller or service read from the provider container, or to a static helper. Work the sequence
 * may wait for comes back as a task, while some work is started and left to run on its own.
 * dependencies() bundles the adapters and helper() keeps the one InitAppHelper built from them.
 */
#include "controller/startup_controller/controller_startup_dependencies.h"

#include "infra/crash/guarded_scope.h"
#include "controller/app_wiring/account_home_route.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/config_controller/controller_config.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/first_view_controller/controller_first_view.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/network_controller/controller_network.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/app_version/app_version.h"
#include "infra/network_time/network_time_helper.h"
#include "infra/theme_helper/text_style_warmup.h"
#include "infra/window/next_frame.h"
#include "remote/services/services.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ide/scrivel_editor_warmup_helper.h"
#include "infra/locale/get_storage_helper.h"

namespace {

// The container is read inside each method, not in a constructor, so creating the adapters does
// not touch any controller yet.
class ApplicationNetwork final : public StartUpNetwork {
public:
    QCoro::Task<void> initConnectivity() override { return appContainer().read(networkController).initConnectivity(); }
    QCoro::Task<bool> checkInternetConnection() override { return appContainer().read(backendServices).checkInternetConnection(); }
    bool isConnected() override { return appContainer().read(networkController).isConnected(); }
    QCoro::Task<QDateTime> networkNowUtc() override { return NetworkTimeHelper::nowUtc(); }
};

class ApplicationAccount final : public StartUpAccount {
public:
    QCoro::Task<void> initSignIn(std::function<QCoro::Task<void>()> beforeWrites) override
    {
        // The hook is moved on to initSignIn(), which decides when it runs; this adapter never
        // calls it.
        auto initSignInTask = appContainer().read(controllerAccount).initSignIn(false, std::move(beforeWrites));
        co_await initSignInTask;
    }
    // Asks hasAuthUser(), a separate question from isUserSignedIn() below; the two must not be
    // swapped.
    bool hasSignInToRestore() override { return appContainer().read(controllerAccount).hasAuthUser(); }
    bool isUserSignedIn() override { return appContainer().read(controllerAccount).isUserSignedIn(); }
    QCoro::Task<void> initSession(std::function<QCoro::Task<void>()> beforeListening) override
    {
        // The task is returned as it is, without a coroutine of its own here, so the caller awaits
        // the controller's work directly and receives its failures.
        return appContainer().read(controllerAccount).initSession(std::move(beforeListening));
    }
    QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) override
    {
        return AccountProfileSetupHelper::syncUserModelFromAuth(std::move(beforeSave));
    }
};

class ApplicationConfig final : public StartUpConfig {
public:
    QCoro::Task<void> initConfig() override { return appContainer().read(configController).initConfig(); }
    // Read from the remote config at the moment of the call and not kept here, so the answer
    // follows whatever the controller holds by then.
    bool isMaintenance() override { return appContainer().read(configController).remoteConfig().isMaintenance; }
    QCoro::Task<bool> shouldUpdate() override
    {
        // Nothing is awaited: co_return only wraps the answer in the task that the interface asks
        // for. The version compared is the macOS one.
        co_return AppVersion::instance().shouldUpdate(appContainer().read(configController).remoteConfig().appVersionMacOS);
    }
};

class ApplicationFeatures final : public StartUpFeatures {
public:
    void checkAppLifeCycle() override { appContainer().read(appLifecycleHelper).checkAppLifeCycle(); }
    QCoro::Task<void> warmupEditor() override { return ScrivelEditorWarmupHelper::warmup(); }
    void prepareSignedInHome() override { TextStyleWarmup::beginSignedInHome(); }
    void prepareSignIn() override { TextStyleWarmup::beginSignIn(); }
    void reconcileAiRuntime() override
    {
        // The task is handed to GuardedScope because this method returns void and cannot await it:
        // start-up goes on without its result.
        GuardedScope::start(AiRuntimeLaunchHelper::reconcileAfterAppStart(appContainer().read(cursorAgentRuntime).sidecar(),
                                                                          appContainer().read(localKeyValueStore)));
    }
    void beginBackgroundWrites() override
    {
        // Both calls only begin work and give nothing back to wait for, the seeder's first.
        OrvaneSkillPackSeeder::beginPending();
        AfterFirstScreen::begin();
    }
    QCoro::Task<void> hydrateIdeSettings() override
    {
        // Unlike loadProjects() below, this hands its task back, so the caller chooses whether to
        // wait for the settings.
        return appContainer().read(ideSettingsController).hydrateFromServer();
    }
    // Started without waiting, so the caller learns neither when the projects are there nor
    // whether loading failed.
    void loadProjects() override { GuardedScope::start(appContainer().read(dashboardController).loadProjects()); }
};

class ApplicationStartView final : public StartUpView {
public:
    // Both methods use the same first view controller, so the progress is written to the object
    // that reports the end of the video.
    bool isVideoFinished() override { return appContainer().read(firstViewController).isVideoFinished(); }
    void setLoadingValue(double value) override { appContainer().read(firstViewController).setLoadingValue(value); }
};

class ApplicationNavigation final : public StartUpNavigation {
public:
    QString currentRoute() override { return navigator().currentRoute(); }
    void goToOldAppVersionView(QObject* context) override { navigator().goToOldAppVersionView(context); }
    void goToMaintenanceView(QObject* context) override { navigator().goToMaintenanceView(context); }
    void goToSignInView(QObject* context) override { navigator().goToSignInView(context); }
    // The signed-in home goes through AccountHomeRoute and not straight to the navigator like the
    // three views above, so a change to where users land belongs there.
    void routeSignedInHome(QObject* context) override { AccountHomeRoute::routeSignedInHome(context); }
    // The wait is for a frame, not for the navigator: call it after routing, with the context
    // whose drawing matters.
    QCoro::Task<void> routedScreenDrawn(QObject* context) override { return NextFrame::after(context); }

private:
    // Looked up on each call, so no reference to the navigator is kept between calls.
    static ControllerNavigator& navigator() { return appContainer().read(navigatorController); }
};

} // namespace

InitAppHelper::Dependencies ApplicationStartUp::dependencies()
{
    // The adapters are passed by position, so their order must match what Dependencies expects.
    // Each call creates a new set, which makes no difference as they hold no state.
    return InitAppHelper::Dependencies{std::make_shared<ApplicationNetwork>(),  std::make_shared<ApplicationAccount>(),
                                       std::make_shared<ApplicationConfig>(),   std::make_shared<ApplicationFeatures>(),
                                       std::make_shared<ApplicationStartView>(), std::make_shared<ApplicationNavigation>()};
}

InitAppHelper& ApplicationStartUp::helper()
{
    // Built on the first call and shared by later ones. Only the pointer is static and the object
    // is never deleted, so no destructor runs at program exit, when the objects it relies on may
    // already be gone.
    static InitAppHelper* helper = new InitAppHelper(dependencies());
    return *helper;
}
