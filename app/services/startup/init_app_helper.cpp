// The start-up work and the routing by application state.
#include "services/startup/init_app_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/logging/log_categories.h"
#include "infra/logging/start_trace.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// The first failure of some tasks (none when all succeeded).
struct FirstFailure {
    std::exception_ptr error;
};

// Waits for every task; the first failure, once all have finished.
QCoro::Task<FirstFailure> firstFailureOf(std::vector<QCoro::Task<void>>& tasks)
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
    co_return FirstFailure{firstError};
}

QObject* navigatorContext()
{
    return NavigationService::navigatorKey().currentContext();
}

QCoro::Task<void> settled(SharedFuture<bool> future)
{
    auto waiting = future.wait();
    co_await waiting;
}

} // namespace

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

    bool ranThrough = false;
    AfterRoute afterRoute;
    try {
        auto runStartUpTask = runStartUp(runId, fromStartView, afterRoute);
        co_await runStartUpTask;
        ranThrough = true;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("InitAppHelper.initApp: ") + ErrorText::of(std::current_exception());
        unlockNavigation(runId);
    }

    if (fromStartView) {
        m_startViewRunActive = false;
        restartIfLeftOnMaintenance();
    }
    // What only runs in the background waits for the routed screen's first
    // frame, so that it does not hold that frame back.
    if (afterRoute.profileSave || afterRoute.reconcileDue || (ranThrough && isCurrent(runId))) {
        auto drawnTask = m_deps.navigation->routedScreenDrawn(navigatorContext());
        co_await drawnTask;
    }
    afterRoute.drawn.settle(true);
    m_deps.features->beginBackgroundWrites();
    if (afterRoute.reconcileDue)
        m_deps.features->reconcileAiRuntime();
    if (afterRoute.profileSave) {
        try {
            co_await *afterRoute.profileSave;
        } catch (...) {
            qWarning().noquote() << QStringLiteral("InitAppHelper.initApp: ") + ErrorText::of(std::current_exception());
        }
    }
    // The sign-in screen needs no editor: its warm-up ends after the route.
    if (afterRoute.lateWarmup) {
        try {
            co_await *afterRoute.lateWarmup;
        } catch (...) {
            qWarning().noquote() << QStringLiteral("InitAppHelper.initApp: ") + ErrorText::of(std::current_exception());
        }
    }
    // The clock check only warns, so no screen waits for its round trips.
    if (ranThrough && isCurrent(runId)) {
        auto checkClockTask = checkClockWhenOnline();
        co_await checkClockTask;
    }
}

QCoro::Task<void> InitAppHelper::runStartUp(qint64 runId, bool fromStartView, AfterRoute& afterRoute)
{
    auto initTask = init(runId, fromStartView, afterRoute);
    co_await initTask;
    if (!isCurrent(runId))
        co_return;

    if (!fromStartView) {
        if (QObject* context = navigatorContext()) {
            auto routeByAppStateTask = routeByAppState(context, runId, afterRoute);
            co_await routeByAppStateTask;
        }
        co_return;
    }

    if (!lockNavigationIfCurrent(runId))
        co_return;
    for (;;) {
        if (!m_deps.startView->isVideoFinished()) {
            auto delayTask = AppClock::instance().delay(videoPollInterval);
            co_await delayTask;
            if (isCurrent(runId))
                continue;
            break;
        }
        if (QObject* context = navigatorContext()) {
            auto routeByAppStateTask2 = routeByAppState(context, runId, afterRoute);
            co_await routeByAppStateTask2;
        }
        break;
    }
    unlockNavigation(runId);
}

QCoro::Task<void> InitAppHelper::init(qint64 runId, bool fromStartView, AfterRoute& afterRoute)
{
    if (!isCurrent(runId))
        co_return;
    StartTrace::mark("init");
    m_deps.features->checkAppLifeCycle();
    setProgress(fromStartView, 0.15);

    std::vector<QCoro::Task<void>> started;
    started.push_back(m_deps.network->initConnectivity());
    // What the restore writes waits for the routed screen's first frame.
    started.push_back(m_deps.account->initSignIn([drawn = afterRoute.drawn] { return settled(drawn); }));
    // The restore's round trips, or the connection and configuration checks,
    // leave the UI thread turns to spare.
    if (m_deps.account->hasSignInToRestore())
        m_deps.features->prepareSignedInHome();
    else
        m_deps.features->prepareSignIn();
    QCoro::Task<void> warmup = m_deps.features->warmupEditor();
    auto checkInternetConnectionTask = m_deps.network->checkInternetConnection();
    if (co_await checkInternetConnectionTask)
        started.push_back(m_deps.config->initConfig());
    StartTrace::mark("init-internet-checked");
    auto waitingForStarted = firstFailureOf(started);
    const std::exception_ptr failure = (co_await waitingForStarted).error;
    // A signed-in start waits for the editor's warm-up with the rest, as does a
    // failed one (its first failure is raised once all started work is done);
    // the sign-in screen does not.
    if (failure || m_deps.account->isUserSignedIn()) {
        std::vector<QCoro::Task<void>> rest;
        rest.push_back(std::move(warmup));
        auto waitingForWarmup = firstFailureOf(rest);
        const std::exception_ptr warmupFailure = (co_await waitingForWarmup).error;
        if (failure || warmupFailure)
            std::rethrow_exception(failure ? failure : warmupFailure);
    } else {
        afterRoute.lateWarmup.emplace(std::move(warmup));
    }
    StartTrace::mark("init-started-work-done");

    if (!isCurrent(runId))
        co_return;
    afterRoute.reconcileDue = true;
    setProgress(fromStartView, 0.55);

    if (m_deps.account->isUserSignedIn() && m_deps.network->isConnected()) {
        // The session's listeners begin after the routed screen's first
        // frame, with the rest of the background work (initApp).
        auto initSessionTask = m_deps.account->initSession([drawn = afterRoute.drawn] { return settled(drawn); });
        co_await initSessionTask;
        StartTrace::mark("init-session");
        if (!isCurrent(runId))
            co_return;
        auto hydrateIdeSettingsTask = m_deps.features->hydrateIdeSettings();
        co_await hydrateIdeSettingsTask;
        StartTrace::mark("init-ide-settings");
        if (!isCurrent(runId))
            co_return;
        setProgress(fromStartView, 0.85);
        m_deps.features->loadProjects();
        if (!isCurrent(runId))
            co_return;
    }

    if (isCurrent(runId))
        setProgress(fromStartView, 1.0);
}

QCoro::Task<void> InitAppHelper::checkClockWhenOnline()
{
    auto checkInternetConnectionTask = m_deps.network->checkInternetConnection();
    if (co_await checkInternetConnectionTask) {
        auto checkClockTask = checkClock();
        co_await checkClockTask;
    }
}

QCoro::Task<void> InitAppHelper::checkClock()
{
    const QDateTime local = AppClock::instance().nowUtc();
    try {
        auto networkNowUtcTask = m_deps.network->networkNowUtc();
        const QDateTime network = co_await networkNowUtcTask;
        const qint64 skewSeconds = (local.toMSecsSinceEpoch() - network.toMSecsSinceEpoch()) / 1000;
        if (std::llabs(skewSeconds) > maxClockSkewSeconds)
            qCWarning(lcApp).noquote() << QStringLiteral("InitAppHelper: clock skew %1s").arg(std::llabs(skewSeconds));
    } catch (...) {
        qCDebug(lcApp).noquote() << QStringLiteral("InitAppHelper: NTP check skipped — ")
                                 + ErrorText::of(std::current_exception());
    }
}

QCoro::Task<void> InitAppHelper::routeByAppState(QObject* context, qint64 runId, AfterRoute& afterRoute)
{
    QPointer<QObject> mounted = context;
    StartUpNavigation& navigation = *m_deps.navigation;
    auto shouldUpdateTask = m_deps.config->shouldUpdate();
    const bool updateRequired = co_await shouldUpdateTask;
    // A newer run routes instead of this one.
    if (!mounted || !isCurrent(runId))
        co_return;
    if (updateRequired) {
        navigation.goToOldAppVersionView(mounted);
        co_return;
    }
    if (m_deps.config->isMaintenance()) {
        navigation.goToMaintenanceView(mounted);
        co_return;
    }
    if (m_deps.account->isUserSignedIn()) {
        // The sync changes the held profile at once, and the route reads no
        // more of it; its save waits until the routed screen has drawn its
        // first frame (initApp).
        afterRoute.profileSave.emplace(
            m_deps.account->syncUserModelFromAuth([drawn = afterRoute.drawn] { return settled(drawn); }));
        StartTrace::mark("user-synced");
        if (mounted && isCurrent(runId))
            m_deps.navigation->routeSignedInHome(mounted);
        StartTrace::mark("routed-home");
        co_return;
    }
    navigation.goToSignInView(mounted);
    StartTrace::mark("routed-sign-in");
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
        m_deps.startView->setLoadingValue(value);
}

void InitAppHelper::restartIfLeftOnMaintenance()
{
    if (m_deps.navigation->currentRoute() != AppRoutes::maintenanceView || m_deps.config->isMaintenance())
        return;
    if (!navigatorContext())
        return;
    qCDebug(lcApp).noquote() << QStringLiteral("InitAppHelper: maintenance ended during start-up; starting over");
    GuardedScope::start(initApp(false));
}
