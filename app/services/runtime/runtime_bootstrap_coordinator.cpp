/*
 * Keeps one process-wide record of the components known to be ready and lets setup runs go one
 * after another. A caller whose components are all marked gets its answer at once; otherwise it
 * waits for the run in progress or starts its own, which audits, installs what is needed and ends
 * in finishRun. No call suspends between seeing installRunning false and calling startRun, and on
 * a single thread that makes the flag a lock. Components are marked after an audit or install has
 * succeeded, so a failed or cancelled run leaves them to the next caller.
 */
#include "services/runtime/runtime_bootstrap_coordinator.h"

#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/async/event_loop_yield.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "infra/crash/guarded_scope.h"
#include "infra/clock/app_clock.h"
#include "services/runtime/bundled_ripgrep_helper.h"
#include "services/runtime/runtime_component_drivers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <exception>

namespace {

using C = OrvaneRuntimeComponent;

struct CoordinatorState {
    // Lives in memory only, so each start of the program audits anew. A component absent from the
    // set is not known to be broken, just not yet confirmed.
    QSet<C> ready;
    bool installRunning = false;
    // The project type of the latest caller of either ensureReady method, including one that
    // merely waits for another run; onAppResumed reads it.
    QString activeProfileId;
    bool dialogVisible = false;
    bool resumeListenerAttached = false;
    // Holds a value while a run is in progress. completeInstallWait empties it when the run ends.
    std::optional<SharedFuture<bool>> installWaiter;
    std::shared_ptr<RuntimeInstallCancelToken> activeToken;
    RuntimeBootstrapCoordinator::PanelPresenter presenter;
    // Neither this nor the lifecycle pointer is owned here, and both may be null.
    RuntimeInstallBinding* binding = nullptr;
    AppLifecycleHelper* lifecycle = nullptr;
};

CoordinatorState& s()
{
    static CoordinatorState state;
    return state;
}

using Handler = RuntimeInstallBinding::Handler;

bool isBindingActive()
{
    return s().binding && s().binding->isActive();
}

// Shows `state` as the run in progress, keeping the binding's pause.
void bindRun(const OrvaneRuntimeBootstrapState& state, const Handler& onCancel, const Handler& onPause = {},
             const Handler& onResume = {})
{
    if (RuntimeInstallBinding* binding = s().binding)
        binding->bind(state, binding->isPaused(), onCancel, onPause, onResume);
}

// Keeps the order of the profile, and that is the order in which the audit and the install receive
// the components.
QList<C> missingComponents(const QString& id)
{
    QList<C> missing;
    for (C component : OrvaneRuntimeProfile::componentsFor(id))
        if (!s().ready.contains(component))
            missing << component;
    return missing;
}

// Gives the panel one row per component before the audit has answered.
OrvaneRuntimeBootstrapState placeholderState(const QList<C>& components)
{
    OrvaneRuntimeBootstrapState state;
    for (C component : components)
        state.items << OrvaneRuntimeTaskItem(component, OrvaneRuntimeTaskStatus::checking, QStringLiteral("…"));
    state.detail = QStringLiteral("Checking preview runtimes…");
    return state;
}

void completeInstallWait(bool result)
{
    // The slot is emptied before the future is settled. If settling resumes a waiter at once and
    // that waiter starts a run, the new run's future is then not wiped out by this one.
    std::optional<SharedFuture<bool>> waiter = std::exchange(s().installWaiter, std::nullopt);
    if (waiter && !waiter->isSettled())
        waiter->settle(result);
}

QCoro::Task<void> showPanel()
{
    if (s().dialogVisible || !s().presenter.show)
        co_return;
    // Raised before the first suspension, so a second call made while the panel is opening returns
    // at the top.
    s().dialogVisible = true;
    try {
        auto showing = s().presenter.show();
        co_await showing;
    } catch (...) {
    }
    s().dialogVisible = false;
}

void showBootstrapDialog()
{
    if (s().dialogVisible)
        return;
    // Nobody waits for the panel to close.
    GuardedScope::start(showPanel());
}

void dismissBootstrapDialog()
{
    if (!s().dialogVisible)
        return;
    // Lowered before the presenter is called, so a dismissal that leads back here returns at once.
    s().dialogVisible = false;
    if (s().presenter.dismiss)
        s().presenter.dismiss();
}

// Brings the panel back when a run is going, the latest requested project type still lacks
// something, no panel is up and the binding shows the run as active.
void onAppResumed()
{
    if (s().installRunning && !RuntimeBootstrapCoordinator::completedForProfile(s().activeProfileId) && !s().dialogVisible
        && isBindingActive())
        showBootstrapDialog();
}

// Adds the listener once for each installed lifecycle. setLifecycle lowers the flag, so the next
// blocking call registers with the new object.
void ensureResumeListener()
{
    if (s().resumeListenerAttached || !s().lifecycle)
        return;
    s().resumeListenerAttached = true;
    s().lifecycle->addOnResumeListener(onAppResumed);
}

void printFailure(const char* operation, std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("RuntimeBootstrapCoordinator.%1: ").arg(QLatin1String(operation)) +
                                ErrorText::of(error);
}

// An exception_ptr does not tell its type, so it is thrown again and caught here to tell a
// cancellation from a real failure.
bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeInstallCancelledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The handler shares ownership of the token, so it stays usable after the run has dropped
// activeToken. `closesPanel` is false for the inline and background runs, which open no panel
// themselves.
Handler cancelHandler(std::shared_ptr<RuntimeInstallCancelToken> token, bool closesPanel)
{
    return [token, closesPanel]() -> QCoro::Task<void> {
        token->cancel();
        if (closesPanel)
            dismissBootstrapDialog();
        co_return;
    };
}

// Call it with no suspension after installRunning was seen to be false; otherwise two callers
// could both start. Each run gets a fresh future for its own waiters.
void startRun(const std::shared_ptr<RuntimeInstallCancelToken>& token)
{
    s().installRunning = true;
    s().installWaiter = SharedFuture<bool>();
    s().activeToken = token;
}

void finishRun(bool result)
{
    dismissBootstrapDialog();
    if (s().binding)
        s().binding->clear();
    s().activeToken.reset();
    s().installRunning = false;
    // Waiters are released last, when installRunning is already false. Released earlier, their
    // loops would see a run in progress with an empty waiter slot and go round without suspending.
    completeInstallWait(result);
}

// Waits for the run in progress; its own answer is not the caller's.
QCoro::Task<void> waitForRunningRun()
{
    if (!s().installWaiter)
        co_return;
    // A copy held in this frame, because completeInstallWait empties the shared slot while this
    // coroutine is still suspended.
    const SharedFuture<bool> waiter = *s().installWaiter;
    auto waiting = waiter.wait();
    co_await waiting;
}

} // namespace

void RuntimeBootstrapCoordinator::setPanelPresenter(PanelPresenter presenter)
{
    s().presenter = std::move(presenter);
}

void RuntimeBootstrapCoordinator::setInstallBinding(RuntimeInstallBinding* binding)
{
    s().binding = binding;
}

void RuntimeBootstrapCoordinator::setLifecycle(AppLifecycleHelper* lifecycle)
{
    s().lifecycle = lifecycle;
    // The listener was added to the previous object, so the new one needs its own.
    s().resumeListenerAttached = false;
}

// Readiness is kept per component, not per project type, so a run for one type can complete
// another type that needs the same components.
bool RuntimeBootstrapCoordinator::completedForProfile(const QString& projectTypeId)
{
    return missingComponents(projectTypeId).isEmpty();
}

void RuntimeBootstrapCoordinator::markCompletedForProfile(const QString& projectTypeId)
{
    for (C component : OrvaneRuntimeProfile::componentsFor(projectTypeId))
        s().ready.insert(component);
}

void RuntimeBootstrapCoordinator::markComponentReady(OrvaneRuntimeComponent component)
{
    s().ready.insert(component);
}

// The next ensureReady call for a type that needs this component finds it missing and audits it
// again.
void RuntimeBootstrapCoordinator::invalidateComponent(OrvaneRuntimeComponent component)
{
    s().ready.remove(component);
}

bool RuntimeBootstrapCoordinator::isInstallRunning()
{
    return s().installRunning;
}

bool RuntimeBootstrapCoordinator::isPanelVisible()
{
    return s().dialogVisible;
}

// Clears the marks and the state of the run but keeps the presenter, binding and lifecycle that
// were installed from outside.
void RuntimeBootstrapCoordinator::resetForTesting()
{
    const PanelPresenter presenter = s().presenter;
    RuntimeInstallBinding* const binding = s().binding;
    AppLifecycleHelper* const lifecycle = s().lifecycle;
    s() = CoordinatorState{};
    s().presenter = presenter;
    s().binding = binding;
    s().lifecycle = lifecycle;
}

QCoro::Task<void> RuntimeBootstrapCoordinator::runExclusive(std::function<QCoro::Task<void>()> work)
{
    // A loop, since several waiters can wake from the same run. The first to continue takes the
    // lock and the others have to wait again.
    while (s().installRunning) {
        auto waiting = waitForRunningRun();
        co_await waiting;
    }
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    startRun(token);
    std::exception_ptr failure;
    try {
        auto running = work();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // The lock is given back before the failure is thrown on, so work that throws does not block
    // later runs.
    s().activeToken.reset();
    s().installRunning = false;
    completeInstallWait(true);
    if (failure)
        std::rethrow_exception(failure);
}

// Returns true when nothing was missing or when the audit and any install went through with the
// view still alive. Failures and cancellations thrown by those steps come back as false, not as
// exceptions.
QCoro::Task<bool> RuntimeBootstrapCoordinator::ensureReadyBlocking(QPointer<QObject> context, QString projectTypeId)
{
    while (true) {
        // Tested in every round, because the view can be destroyed during the wait below; the
        // QPointer is then null.
        if (!context)
            co_return false;
        s().activeProfileId = projectTypeId;
        const QList<C> missing = missingComponents(projectTypeId);
        if (missing.isEmpty()) {
            auto warming = BundledRipgrepHelper::warmResolvedExecutable();
            co_await warming;
            co_return true;
        }
        if (!s().installRunning)
            break;
        // Another run is in progress: show its panel and wait for it, then
        // look again at what this project type still lacks.
        ensureResumeListener();
        if (isBindingActive())
            showBootstrapDialog();
        auto waiting = waitForRunningRun();
        co_await waiting;
    }

    const QList<C> missing = missingComponents(projectTypeId);
    ensureResumeListener();
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    startRun(token);
    Handler onCancel = cancelHandler(token, true);
    Handler onPause = [token]() -> QCoro::Task<void> {
        token->pause();
        co_return;
    };
    Handler onResume = [token]() -> QCoro::Task<void> {
        token->resume();
        co_return;
    };
    // Each report binds the state again with the same three handlers, so the controls keep
    // steering this run's token.
    auto bindInstall = [=](const OrvaneRuntimeBootstrapState& state) { bindRun(state, onCancel, onPause, onResume); };
    bindInstall(placeholderState(missing));
    showBootstrapDialog();
    // One turn of the event loop: what the current frame queued runs first.
    auto frame = yieldToEventLoop();
    co_await frame;

    bool ok = false;
    std::exception_ptr failure;
    try {
        auto auditing = OrvaneRuntimeBootstrapHelper::audit(missing);
        const OrvaneRuntimeBootstrapState audited = co_await auditing;
        // The view may have gone during the audit. Then nothing is installed, `ok` stays false,
        // and finishRun below still frees the lock.
        if (context) {
            if (audited.needsWork()) {
                bindInstall(audited);
                auto installing = OrvaneRuntimeBootstrapHelper::ensureReady(
                    missing,
                    [=](const OrvaneRuntimeBootstrapState& state) {
                        bindInstall(state);
                        // A panel closed during the run returns with the next report. The token is
                        // tested because the cancel handler closes the panel while a step may
                        // still report, and that report must not reopen it.
                        if (!s().dialogVisible && s().installRunning && !token->isCancelled())
                            showBootstrapDialog();
                    },
                    token);
                co_await installing;
                // Reached only when the install did not throw, so a cancelled run marks nothing
                // here.
                markCompletedForProfile(projectTypeId);
                // Keeps the finished panel in view for 700 ms before finishRun closes it; the
                // branch with nothing to install holds for 400 ms.
                auto hold = AppClock::instance().delay(doneHold);
                co_await hold;
            } else {
                markCompletedForProfile(projectTypeId);
                auto warming = BundledRipgrepHelper::warmResolvedExecutable();
                co_await warming;
                bindInstall(audited.copyWith({.overallProgress = 1.0,
                                              .detail = QStringLiteral("All preview runtimes are up to date."),
                                              .clearActive = true}));
                auto hold = AppClock::instance().delay(upToDateHold);
                co_await hold;
            }
            ok = true;
        }
    } catch (...) {
        // Kept instead of handled here, so that success, failure and cancellation all pass through
        // the same finishRun.
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure))
        printFailure("ensureReadyBlocking", failure);
    // Waiters are settled with whether this project type is now complete, while the caller gets
    // `ok`, which also depends on its view.
    finishRun(completedForProfile(projectTypeId));
    co_return ok;
}

// The same course as ensureReadyBlocking, but the caller's view shows the progress through
// `onState`: no panel is opened, no pause or resume handler is bound, and the result is not held
// on screen.
QCoro::Task<bool> RuntimeBootstrapCoordinator::ensureReadyInline(QPointer<QObject> context, RuntimeStateCallback onState,
                                                                 QString projectTypeId)
{
    auto report = [onState](const OrvaneRuntimeBootstrapState& state) {
        if (onState)
            onState(state);
    };
    while (true) {
        if (!context)
            co_return false;
        s().activeProfileId = projectTypeId;
        if (missingComponents(projectTypeId).isEmpty()) {
            auto warming = BundledRipgrepHelper::warmResolvedExecutable();
            co_await warming;
            // The caller still gets one final state at progress 1.0, so a view that waits for
            // reports can finish although no run took place.
            OrvaneRuntimeBootstrapState done;
            done.overallProgress = 1.0;
            done.detail = QStringLiteral("All preview runtimes are up to date.");
            report(done);
            co_return true;
        }
        if (!s().installRunning)
            break;
        auto waiting = waitForRunningRun();
        co_await waiting;
    }

    const QList<C> missing = missingComponents(projectTypeId);
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    startRun(token);
    Handler onCancel = cancelHandler(token, false);
    auto bindInstall = [=](const OrvaneRuntimeBootstrapState& state) { bindRun(state, onCancel); };
    const OrvaneRuntimeBootstrapState placeholder = placeholderState(missing);
    // Reported before the audit starts, so the view has its rows while the versions are being
    // read.
    report(placeholder);
    bindInstall(placeholder);

    bool ok = false;
    std::exception_ptr failure;
    try {
        auto auditing = OrvaneRuntimeBootstrapHelper::audit(missing);
        const OrvaneRuntimeBootstrapState audited = co_await auditing;
        if (context) {
            if (audited.needsWork()) {
                report(audited);
                bindInstall(audited);
                auto installing = OrvaneRuntimeBootstrapHelper::ensureReady(
                    missing,
                    [=](const OrvaneRuntimeBootstrapState& state) {
                        report(state);
                        bindInstall(state);
                    },
                    token);
                co_await installing;
                markCompletedForProfile(projectTypeId);
            } else {
                markCompletedForProfile(projectTypeId);
                auto warming = BundledRipgrepHelper::warmResolvedExecutable();
                co_await warming;
                const OrvaneRuntimeBootstrapState done = audited.copyWith(
                    {.overallProgress = 1.0, .detail = QStringLiteral("All preview runtimes are up to date."), .clearActive = true});
                report(done);
                bindInstall(done);
            }
            ok = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure))
        printFailure("ensureReadyInline", failure);
    finishRun(completedForProfile(projectTypeId));
    co_return ok;
}

// Audits before it looks at the lock, so an SDK that is already installed gives true even while
// another run is in progress.
QCoro::Task<bool> RuntimeBootstrapCoordinator::ensureAndroidSdkInBackground()
{
    const QList<C> android{C::androidSdk};
    const RuntimeComponentDriver& driver = RuntimeComponentDrivers::driverFor(C::androidSdk);
    auto auditingFirst = driver.audit();
    const RuntimeComponentAudit first = co_await auditingFirst;
    // The "skipped" marker stands in the version field too, so it is excluded here: this shortcut
    // is for an SDK that is really there.
    if (!first.needsWork && first.installedVersion && *first.installedVersion != RuntimeComponentDrivers::skippedVersion) {
        markComponentReady(C::androidSdk);
        co_return true;
    }
    if (s().installRunning) {
        if (!s().installWaiter)
            co_return false;
        // Unlike the ensureReady methods, this takes the other run's result as its own answer and
        // starts no run afterwards. A wait that yields no value counts as false.
        const SharedFuture<bool> waiter = *s().installWaiter;
        auto waiting = waiter.wait();
        const std::optional<bool> result = co_await waiting;
        co_return result.value_or(false);
    }
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    startRun(token);
    Handler onCancel = cancelHandler(token, false);
    auto bindInstall = [=](const OrvaneRuntimeBootstrapState& state) { bindRun(state, onCancel); };
    bindInstall(placeholderState(android));
    bool result = false;
    std::exception_ptr failure;
    try {
        auto auditing = OrvaneRuntimeBootstrapHelper::audit(android);
        const OrvaneRuntimeBootstrapState audited = co_await auditing;
        if (!audited.needsWork()) {
            markComponentReady(C::androidSdk);
            result = true;
        } else {
            bindInstall(audited);
            auto installing = OrvaneRuntimeBootstrapHelper::ensureReady(android, bindInstall, token);
            co_await installing;
            markComponentReady(C::androidSdk);
            // The result comes from a new audit and not from the install having returned, so an
            // SDK that still needs work gives false.
            auto checking = driver.audit();
            result = !(co_await checking).needsWork;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure))
        printFailure("ensureAndroidSdkInBackground", failure);
    finishRun(result);
    co_return result;
}

// Requests the stop and lets the binding react, but does not wait for the run, which ends through
// its own finishRun. The token is cancelled even when no binding is installed.
QCoro::Task<void> RuntimeBootstrapCoordinator::cancelActiveInstall()
{
    if (s().activeToken && !s().activeToken->isCancelled())
        s().activeToken->cancel();
    if (!s().binding)
        co_return;
    auto cancelling = s().binding->cancel();
    co_await cancelling;
}
