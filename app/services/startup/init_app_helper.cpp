#include "services/startup/init_app_helper.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/config_controller/controller_config.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/first_view_controller/controller_first_view.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/network_controller/controller_network.h"
#include "remote/services/services.h"
#include "infra/app_version/app_version.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/ai/ai_runtime_launch_helper.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/network_time/network_time_helper.h"
#include "services/ide/scrivel_editor_warmup_helper.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// Waits for every task; the first failure is raised once all have finished.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>>& tasks)
{
    std::exception_ptr firstError;
    for (QCoro::Task<void>& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

QObject* navigatorContext()
{
    return NavigationService::navigatorKey().currentContext();
}

} // namespace

InitAppHelper::Dependencies InitAppHelper::applicationDependencies()
{
    Dependencies d;
    d.checkAppLifeCycle = [] { AppLifecycleHelper::instance().checkAppLifeCycle(); };
    d.initConnectivity = [] { return appContainer().read(networkController).initConnectivity(); };
    d.initSignIn = []() -> QCoro::Task<void> {
        auto initSignInTask = appContainer().read(controllerAccount).initSignIn();
        co_await initSignInTask;
    };
    d.warmupEditor = [] { return ScrivelEditorWarmupHelper::warmup(); };
    d.checkInternetConnection = [] { return Services::instance().checkInternetConnection(); };
    d.initConfig = [] { return appContainer().read(configController).initConfig(); };
    d.reconcileAiRuntime = [] { AiRuntimeLaunchHelper::reconcileAfterAppStart(); };
    d.isUserSignedIn = [] { return appContainer().read(controllerAccount).isUserSignedIn(); };
    d.isNetworkConnected = [] { return appContainer().read(networkController).isConnected(); };
    d.initSession = [] { return appContainer().read(controllerAccount).initSession(); };
    d.hydrateIdeSettings = [] { return appContainer().read(ideSettingsController).hydrateFromServer(); };
    d.loadProjects = [] { appContainer().read(dashboardController).loadProjects(); };
    d.networkNowUtc = [] { return NetworkTimeHelper::nowUtc(); };
    d.shouldUpdate = [] { return AppVersion::instance().shouldUpdate(); };
    d.isMaintenance = [] { return appContainer().read(configController).remoteConfig().isMaintenance; };
    d.syncUserModelFromAuth = [] { return AccountProfileSetupHelper::syncUserModelFromAuth(); };
    d.routeSignedInHome = [](QObject* context) { AccountProfileSetupHelper::routeSignedInHome(context); };
    d.firstView = []() -> ControllerFirstView& { return appContainer().read(firstViewController); };
    d.navigator = []() -> ControllerNavigator& { return appContainer().read(navigatorController); };
    return d;
}

InitAppHelper& InitAppHelper::instance()
{
    static InitAppHelper* helper = new InitAppHelper(applicationDependencies());
    return *helper;
}

InitAppHelper::InitAppHelper(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

QCoro::Task<void> InitAppHelper::initApp(bool fromStartView)
{
    if (m_startViewRunActive)
        co_return;
    // The start time in milliseconds, but always above the last id: two runs
    // started within one millisecond are still told apart.
    const qint64 runId = std::max(AppClock::instance().nowUtc().toMSecsSinceEpoch(), m_currentRunId + 1);
    m_currentRunId = runId;
    if (fromStartView)
        m_startViewRunActive = true;

    try {
        auto runStartUpTask = runStartUp(runId, fromStartView);
        co_await runStartUpTask;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("InitAppHelper.initApp: ") + ErrorText::of(std::current_exception());
        unlockNavigation(runId);
    }

    if (fromStartView) {
        m_startViewRunActive = false;
        restartIfLeftOnMaintenance();
    }
}

QCoro::Task<void> InitAppHelper::runStartUp(qint64 runId, bool fromStartView)
{
    auto initTask = init(runId, fromStartView);
    co_await initTask;
    if (!isCurrent(runId))
        co_return;

    if (!fromStartView) {
        if (QObject* context = navigatorContext()) {
            auto routeByAppStateTask = routeByAppState(context, runId);
            co_await routeByAppStateTask;
        }
        co_return;
    }

    if (!lockNavigationIfCurrent(runId))
        co_return;
    for (;;) {
        if (!m_deps.firstView().isVideoFinished()) {
            auto delayTask = AppClock::instance().delay(videoPollInterval);
            co_await delayTask;
            if (isCurrent(runId))
                continue;
            break;
        }
        if (QObject* context = navigatorContext()) {
            auto routeByAppStateTask2 = routeByAppState(context, runId);
            co_await routeByAppStateTask2;
        }
        break;
    }
    unlockNavigation(runId);
}

QCoro::Task<void> InitAppHelper::init(qint64 runId, bool fromStartView)
{
    if (!isCurrent(runId))
        co_return;
    m_deps.checkAppLifeCycle();
    setProgress(fromStartView, 0.15);

    std::vector<QCoro::Task<void>> started;
    started.push_back(m_deps.initConnectivity());
    started.push_back(m_deps.initSignIn());
    started.push_back(m_deps.warmupEditor());
    auto checkInternetConnectionTask = m_deps.checkInternetConnection();
    if (co_await checkInternetConnectionTask)
        started.push_back(m_deps.initConfig());
    auto awaitAllTask = awaitAll(started);
    co_await awaitAllTask;

    if (!isCurrent(runId))
        co_return;
    m_deps.reconcileAiRuntime();
    setProgress(fromStartView, 0.55);

    if (m_deps.isUserSignedIn() && m_deps.isNetworkConnected()) {
        auto initSessionTask = m_deps.initSession();
        co_await initSessionTask;
        if (!isCurrent(runId))
            co_return;
        auto hydrateIdeSettingsTask = m_deps.hydrateIdeSettings();
        co_await hydrateIdeSettingsTask;
        if (!isCurrent(runId))
            co_return;
        setProgress(fromStartView, 0.85);
        m_deps.loadProjects();
        if (!isCurrent(runId))
            co_return;
    }

    auto checkInternetConnectionTask2 = m_deps.checkInternetConnection();
    if (co_await checkInternetConnectionTask2) {
        auto checkClockTask = checkClock();
        co_await checkClockTask;
    }
    if (isCurrent(runId))
        setProgress(fromStartView, 1.0);
}

QCoro::Task<void> InitAppHelper::checkClock()
{
    const QDateTime local = AppClock::instance().nowUtc();
    try {
        auto networkNowUtcTask = m_deps.networkNowUtc();
        const QDateTime network = co_await networkNowUtcTask;
        const qint64 skewSeconds = (local.toMSecsSinceEpoch() - network.toMSecsSinceEpoch()) / 1000;
        if (std::llabs(skewSeconds) > maxClockSkewSeconds)
            qInfo().noquote() << QStringLiteral("InitAppHelper: clock skew %1s").arg(std::llabs(skewSeconds));
    } catch (...) {
        qInfo().noquote() << QStringLiteral("InitAppHelper: NTP check skipped — ")
                                 + ErrorText::of(std::current_exception());
    }
}

QCoro::Task<void> InitAppHelper::routeByAppState(QObject* context, qint64 runId)
{
    QPointer<QObject> mounted = context;
    ControllerNavigator& navigator = m_deps.navigator();
    auto shouldUpdateTask = m_deps.shouldUpdate();
    const bool updateRequired = co_await shouldUpdateTask;
    // A newer run routes instead of this one.
    if (!mounted || !isCurrent(runId))
        co_return;
    if (updateRequired) {
        navigator.goToOldAppVersionView(mounted);
        co_return;
    }
    if (m_deps.isMaintenance()) {
        navigator.goToMaintenanceView(mounted);
        co_return;
    }
    if (m_deps.isUserSignedIn()) {
        auto syncUserModelFromAuthTask = m_deps.syncUserModelFromAuth();
        co_await syncUserModelFromAuthTask;
        if (mounted && isCurrent(runId))
            m_deps.routeSignedInHome(mounted);
        co_return;
    }
    navigator.goToSignInView(mounted);
}

bool InitAppHelper::lockNavigationIfCurrent(qint64 runId)
{
    if (!isCurrent(runId) || m_navigationLocked)
        return false;
    m_navigationLocked = true;
    m_lockOwner = runId;
    return true;
}

void InitAppHelper::unlockNavigation(qint64 runId)
{
    // Only the run that holds the lock lets it go.
    if (m_navigationLocked && m_lockOwner == runId) {
        m_navigationLocked = false;
        m_lockOwner = 0;
    }
}

void InitAppHelper::setProgress(bool fromStartView, double value)
{
    if (fromStartView)
        m_deps.firstView().setLoadingValue(value);
}

void InitAppHelper::restartIfLeftOnMaintenance()
{
    if (m_deps.navigator().currentRoute() != AppRoutes::maintenanceView || m_deps.isMaintenance())
        return;
    if (!navigatorContext())
        return;
    qInfo().noquote() << QStringLiteral("InitAppHelper: maintenance ended during start-up; starting over");
    GuardedScope::start(initApp(false));
}
