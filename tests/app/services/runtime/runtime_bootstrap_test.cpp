// The bootstrap engine and the setup coordinator over scripted component
// drivers: what each run reports, pause, resume and cancel, and who waits for
// whom.

#include "controller/app_controllers/app_controllers.h"
#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/async/shared_future.h"
#include "services/runtime/orvane_runtime_bootstrap_helper.h"
#include "services/runtime/orvane_runtime_disk_usage_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "services/runtime/runtime_component_drivers.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;

// A driver whose install waits for the test: each attempt reports 0.5, then
// waits for `release` (a fresh one per attempt) and succeeds, or throws what
// the test put in `failWith`.
struct ScriptedDriver {
    // Read when audit runs, so a test may change it after the driver was registered. A successful
    // install clears it and an uninstall sets it again.
    bool needsWork = true;
    int attempts = 0;
    int uninstalls = 0;
    // Makes audit wait on a future that is never settled.
    bool hangAudit = false;
    // Empty means that install does not wait. A settled one lets later attempts straight through,
    // so a test must put in a fresh one to hold the next attempt.
    std::optional<SharedFuture<bool>> release;
    std::function<void()> failWith;
    // Kept so that a test can look at the token the engine or the coordinator passed in.
    std::shared_ptr<RuntimeInstallCancelToken> lastToken;

    // Builds the driver handed to the application code. Its functions capture `this`, so the
    // object must stay at its address for as long as the driver is registered.
    RuntimeComponentDriver driver()
    {
        RuntimeComponentDriver d;
        d.audit = [this]() -> QCoro::Task<RuntimeComponentAudit> {
            if (hangAudit) {
                SharedFuture<bool> never;
                auto waiting = never.wait();
                co_await waiting;
            }
            // A component needing work has no version; a ready one answers "1.0.0".
            co_return RuntimeComponentAudit{needsWork ? std::nullopt : std::optional<QString>(QStringLiteral("1.0.0")), needsWork,
                                            std::nullopt};
        };
        d.install = [this](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) -> QCoro::Task<void> {
            ++attempts;
            lastToken = token;
            // Reported ahead of the wait, so a test can see the half-way state while the attempt
            // is held.
            report(0.5, QStringLiteral("Half way"));
            if (release) {
                // The copy shares its state with the original, so this attempt still wakes from
                // the right future when a test replaces `release`.
                const SharedFuture<bool> gate = *release;
                auto waiting = gate.wait();
                co_await waiting;
            }
            // The token is looked at after the wait, so a pause or cancel made meanwhile takes
            // effect once the test settles `release`.
            RuntimeInstallCancelToken::check(token);
            // A throw here skips the line below, so the component still needs work afterwards.
            if (failWith)
                failWith();
            needsWork = false;
        };
        d.installedVersion = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.0.0"); };
        d.uninstall = [this]() -> QCoro::Task<void> {
            ++uninstalls;
            needsWork = true;
            co_return;
        };
        d.readyText = QStringLiteral("Done");
        return d;
    }
};

// Processes events until `condition` holds (bounded): the engine warms the
// real ripgrep and git lookups, which are child processes.
template <class Condition>
bool waitFor(Condition condition)
{
    // Bounded by real time, 20 seconds, also when a test has put the application on a fake clock.
    // The last evaluation is returned, so callers can assert on it.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Registers a scripted driver for each component and connects the process-wide coordinator to a
// lifecycle helper and a panel made of futures. Tests then mark the components that need work,
// start a run, and steer it through `release`, the token or the controller.
class RuntimeBootstrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every component starts out ready, so a test's run installs just what it asked for
        // through needs().
        for (C component : OrvaneRuntimeComponents::all()) {
            m_drivers[component].needsWork = false;
            RuntimeComponentDrivers::setDriverForTesting(component, m_drivers[component].driver());
        }
        RuntimeBootstrapCoordinator::resetForTesting();
        RuntimeBootstrapCoordinator::setInstallBinding(&appContainer().read(runtimeInstallController));
        RuntimeBootstrapCoordinator::setLifecycle(&m_lifecycle);
        // The first function shows a panel and ends when that panel closes; the second closes it
        // by settling the future the first is waiting for.
        RuntimeBootstrapCoordinator::setPanelPresenter({
            [this]() -> QCoro::Task<bool> {
                ++m_panelsShown;
                // Each panel gets its own future. The local copy keeps this wait tied to its panel
                // when a later one replaces the member.
                m_panelOpen = SharedFuture<bool>();
                const SharedFuture<bool> open = *m_panelOpen;
                auto waiting = open.wait();
                co_await waiting;
                co_return true;
            },
            [this] {
                // The panel may have been closed already, as when a test settles the future
                // itself, and then there is nothing left to settle.
                if (m_panelOpen && !m_panelOpen->isSettled())
                    m_panelOpen->settle(true);
            },
        });
    }
    void TearDown() override
    {
        // The drivers, the presenter and the lifecycle pointer all refer to this fixture, so they
        // are taken out before its members are destroyed.
        RuntimeComponentDrivers::resetForTesting();
        RuntimeBootstrapCoordinator::setPanelPresenter({});
        RuntimeBootstrapCoordinator::setInstallBinding(nullptr);
        RuntimeBootstrapCoordinator::setLifecycle(nullptr);
        RuntimeBootstrapCoordinator::resetForTesting();
    }
    void needs(C component) { m_drivers[component].needsWork = true; }

    // std::map does not move its elements, which keeps the pointers captured by driver() valid
    // while entries are added.
    std::map<C, ScriptedDriver> m_drivers;
    AppLifecycleHelper m_lifecycle;
    int m_panelsShown = 0;
    std::optional<SharedFuture<bool>> m_panelOpen;
};

TEST(RuntimeProfile, ComponentsPerProjectType)
{
    const QList<C> web{C::nodeJs, C::npm, C::npx, C::nextJs, C::threeJs, C::cursorSidecar, C::ripgrep, C::git};
    const QList<C> flutter{C::flutterSdk, C::flutterDoctor, C::androidSdk, C::firebaseCli, C::gcloudSdk, C::cursorSidecar, C::ripgrep, C::git};
    EXPECT_EQ(OrvaneRuntimeProfile::componentsFor(QStringLiteral("web_basic")), web);
    EXPECT_EQ(OrvaneRuntimeProfile::componentsFor(QStringLiteral("web_scroll")), web);
    EXPECT_EQ(OrvaneRuntimeProfile::componentsFor(QStringLiteral("flutter_game")), flutter);
    // An empty or unknown project type falls back to the Flutter list.
    EXPECT_EQ(OrvaneRuntimeProfile::componentsFor(QString()), flutter);
    EXPECT_EQ(OrvaneRuntimeProfile::componentsFor(QStringLiteral("nonsense")), flutter);
    EXPECT_EQ(OrvaneRuntimeComponents::textForm(C::nodeJs), QStringLiteral("OrvaneRuntimeComponent.nodeJs"));
}

TEST(RuntimeTaskItem, LabelsAndSizes)
{
    using Item = OrvaneRuntimeTaskItem;
    EXPECT_EQ(Item(C::git, S::pending, QStringLiteral("2.0")).statusLabel(), QStringLiteral("Checking…"));
    EXPECT_EQ(Item(C::git, S::running, QStringLiteral("2.0")).statusLabel(), QStringLiteral("Installing…"));
    // 0.425 is 42.5 percent, rounded up to 43.
    EXPECT_EQ(Item(C::git, S::running, QStringLiteral("2.0"), std::nullopt, 0.425).statusLabel(), QStringLiteral("43%"));
    EXPECT_EQ(Item(C::git, S::failed, QStringLiteral("2.0")).statusLabel(), QStringLiteral("Failed"));
    EXPECT_EQ(Item(C::git, S::pending, QStringLiteral("22.13.1")).versionLabel(), QStringLiteral("Target: 22.13.1"));
    // With an installed version both ends of the update are shown; a ready item, next, shows the
    // installed one alone.
    EXPECT_EQ(Item(C::git, S::pending, QStringLiteral("22.13.1"), QStringLiteral("20.1.0")).versionLabel(),
              QStringLiteral("v20.1.0 → 22.13.1"));
    EXPECT_EQ(Item(C::git, S::ready, QStringLiteral("22.13.1"), QStringLiteral("20.1.0")).versionLabel(), QStringLiteral("v20.1.0"));

    struct Row {
        std::optional<qint64> bytes;
        const char* label;
    };
    // One MB counts as 1,048,576 bytes. 52,428 bytes are just under 0.05 MB and would print as
    // 0.0, hence the "<0.1" form. 100 MB is written without a decimal and 5 MB with one. Zero
    // bytes look the same as an unknown size.
    const Row rows[] = {{std::nullopt, "—"}, {0, "—"}, {52428, "<0.1 MB"}, {104857600, "100 MB"}, {5242880, "5.0 MB"}};
    for (const Row& row : rows)
        EXPECT_EQ(OrvaneRuntimeDiskUsageHelper::formatBytes(row.bytes), QString::fromUtf8(row.label));

    OrvaneRuntimeBootstrapState empty;
    EXPECT_EQ(empty.overallStatusLabel(), QString());
    // An empty list counts as finished, while the label of an empty state stays blank.
    EXPECT_DOUBLE_EQ(OrvaneRuntimeBootstrapState::overallProgressOf({}), 1.0);
}

TEST(RuntimeDiskUsage, WalkSkipsLinksAndKeepsExactPaths)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, int size) {
        QFile file(dir.path() + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
    };
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    // The two names differ only in case, so a walk that folded case would count one of them and
    // miss the total of 100 + 10.
    write(QStringLiteral("sub/File"), 100);
    write(QStringLiteral("sub/file"), 10);
    QFile::link(dir.path() + QStringLiteral("/sub"), dir.path() + QStringLiteral("/loop"));
    QFile::link(dir.path() + QStringLiteral("/sub/File"), dir.path() + QStringLiteral("/alias"));
    // Following the links would add the folder's 110 bytes and the aliased file's 100 once more.
    EXPECT_EQ(OrvaneRuntimeDiskUsageHelper::directorySize(dir.path()), 110);
    // The rule holds for the starting folder too: a link given as the root counts as 0.
    EXPECT_EQ(OrvaneRuntimeDiskUsageHelper::directorySize(dir.path() + QStringLiteral("/loop")), 0);
}

TEST_F(RuntimeBootstrap, NothingToDoReportsTwoStates)
{
    QList<OrvaneRuntimeBootstrapState> states;
    runTask(OrvaneRuntimeBootstrapHelper::ensureReady({C::nodeJs, C::git},
                                                      [&](const OrvaneRuntimeBootstrapState& s) { states << s; }));
    // One state from the audit stage and one at the end; with no work to do there are no step
    // reports between them.
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[1].detail, QStringLiteral("All preview runtimes are up to date."));
    EXPECT_DOUBLE_EQ(states[1].overallProgress, 1.0);
    EXPECT_EQ(states[1].overallStatusLabel(), QStringLiteral("100% overall"));
}

TEST_F(RuntimeBootstrap, PauseResumeRestartsOnlyThatComponentAndCancelWhilePausedFails)
{
    needs(C::nodeJs);
    needs(C::ripgrep);
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    QList<OrvaneRuntimeBootstrapState> states;
    std::exception_ptr failure;
    bool done = false;
    // Used for both runs below. It captures `token` by reference, so the second run takes the new
    // token assigned before it.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto ensuring = OrvaneRuntimeBootstrapHelper::ensureReady(
                {C::nodeJs, C::ripgrep}, [&](const OrvaneRuntimeBootstrapState& s) { states << s; }, token);
            co_await ensuring;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = run();
    drainEvents();
    ASSERT_EQ(m_drivers[C::nodeJs].attempts, 1);
    EXPECT_EQ(states.last().itemFor(C::nodeJs)->detail, QStringLiteral("Half way"));
    // Node.js stands at 0.5 and ripgrep at 0, and the mean of the two is 0.25.
    EXPECT_EQ(states.last().overallStatusLabel(), QStringLiteral("25% overall"));

    // The pause has to come before the settle. The attempt wakes, finds the token paused and
    // throws; the other way round it could finish first.
    token->pause();
    m_drivers[C::nodeJs].release->settle(true);
    drainEvents();
    // A pause is no failure: the item returns to pending and the run stays alive, waiting for the
    // token.
    EXPECT_EQ(states.last().itemFor(C::nodeJs)->status, S::pending);
    EXPECT_EQ(states.last().itemFor(C::nodeJs)->detail, QStringLiteral("Paused"));
    EXPECT_EQ(states.last().detail, QStringLiteral("Paused — tap Resume to continue setup."));

    // Resume: node's step starts again from its beginning; ripgrep follows.
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    token->resume();
    drainEvents();
    EXPECT_EQ(m_drivers[C::nodeJs].attempts, 2);
    // Components are installed one after another in the order given, so ripgrep waits for Node.js.
    EXPECT_EQ(m_drivers[C::ripgrep].attempts, 0);
    m_drivers[C::nodeJs].release->settle(true);
    EXPECT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(m_drivers[C::ripgrep].attempts, 1);
    EXPECT_FALSE(failure);
    EXPECT_EQ(states.last().detail, QStringLiteral("Setup complete."));

    // Cancel while paused: the run wakes, resumes, then fails cancelled.
    needs(C::nodeJs);
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    token = std::make_shared<RuntimeInstallCancelToken>();
    states.clear();
    done = false;
    auto again = run();
    drainEvents();
    token->pause();
    m_drivers[C::nodeJs].release->settle(true);
    drainEvents();
    // No gate is left to settle: the run is waiting on the token itself, and the cancel must wake
    // it.
    token->cancel();
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), RuntimeInstallCancelledException);
    EXPECT_EQ(states.last().itemFor(C::nodeJs)->status, S::failed);
    EXPECT_EQ(states.last().itemFor(C::nodeJs)->detail, QStringLiteral("Runtime download cancelled."));
}

TEST_F(RuntimeBootstrap, AuditThatHangsIsBoundedAndFailuresStopTheRun)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    m_drivers[C::git].hangAudit = true;
    RuntimeComponentDrivers::setDriverForTesting(C::git, m_drivers[C::git].driver());
    std::optional<OrvaneRuntimeBootstrapState> audited;
    auto auditing = [&]() -> QCoro::Task<void> {
        auto task = OrvaneRuntimeBootstrapHelper::audit({C::nodeJs, C::git});
        audited = co_await task;
    };
    auto running = auditing();
    drainEvents();
    EXPECT_FALSE(audited);
    // The bound on a hanging audit is reached within 12 seconds. The result is read directly after
    // the advance, so the clock completes the audit without a turn of the event loop.
    clock.advance(std::chrono::seconds(12));
    ASSERT_TRUE(audited);
    // Items keep the order of the request, so index 1 is git. The hanging check leaves it pending,
    // not failed, and does not hold back the result for Node.js.
    EXPECT_EQ(audited->items[1].status, S::pending);
    EXPECT_EQ(audited->items[1].detail, QStringLiteral("Could not check this runtime."));
    EXPECT_EQ(audited->items[0].status, S::ready);

    // A failing step marks its item failed and stops: later ones stay audited.
    needs(C::npm);
    needs(C::npx);
    // Thrown without a prefix; the item's detail below shows the text with "Bad state: " in front.
    m_drivers[C::npm].failWith = [] { throw RuntimeInstallException(QStringLiteral("npm is not available.")); };
    QList<OrvaneRuntimeBootstrapState> states;
    EXPECT_THROW(runTask(OrvaneRuntimeBootstrapHelper::ensureReady(
                     {C::npm, C::npx}, [&](const OrvaneRuntimeBootstrapState& s) { states << s; })),
                 RuntimeInstallException);
    EXPECT_EQ(states.last().itemFor(C::npm)->detail, QStringLiteral("Bad state: npm is not available."));
    EXPECT_EQ(states.last().itemFor(C::npx)->status, S::pending);
    // The exception ended the run before npx was tried, although it needed work too.
    EXPECT_EQ(m_drivers[C::npx].attempts, 0);
}

TEST_F(RuntimeBootstrap, CoordinatorRunsOneSetupAtATimeAndAnswersEachProfile)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    needs(C::nodeJs);
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    QObject view;
    std::optional<bool> first;
    std::optional<bool> second;
    // `type` is taken by value, so the coroutine keeps its own copy; `out` is a reference, and the
    // caller's variable has to outlive the run.
    auto blocking = [&](std::optional<bool>& out, QString type) -> QCoro::Task<void> {
        auto task = RuntimeBootstrapCoordinator::ensureReadyBlocking(&view, type);
        out = co_await task;
    };
    auto a = blocking(first, QStringLiteral("web_basic"));
    drainEvents();
    // The driver holds at its gate, so the first run is surely still in progress for the second
    // request.
    EXPECT_TRUE(RuntimeBootstrapCoordinator::isInstallRunning());
    EXPECT_EQ(m_panelsShown, 1);
    auto& controller = appContainer().read(runtimeInstallController);
    EXPECT_TRUE(controller.isActive());

    // A second request while the run installs: no second panel; it waits,
    // then gets the answer for its own type (the Flutter profile is not
    // covered by the web run, so it runs its own audit afterwards).
    auto b = blocking(second, QStringLiteral("flutter_app"));
    drainEvents();
    EXPECT_EQ(m_panelsShown, 1);
    EXPECT_FALSE(second);

    // Lets the web run finish; the second request can be answered after that.
    m_drivers[C::nodeJs].release->settle(true);
    // The runs hold their last state for a moment on the application clock.
    auto ticking = [&](const std::optional<bool>& result) {
        return waitFor([&] {
            clock.advance(std::chrono::milliseconds(50));
            return result.has_value();
        });
    };
    EXPECT_TRUE(ticking(first));
    // Compared as an optional, so an unset result fails as well as a false one.
    EXPECT_EQ(first, true);
    EXPECT_TRUE(ticking(second));
    EXPECT_EQ(second, true);
    EXPECT_TRUE(RuntimeBootstrapCoordinator::completedForProfile(QStringLiteral("web_basic")));
    EXPECT_TRUE(RuntimeBootstrapCoordinator::completedForProfile(QStringLiteral("flutter_app")));
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(RuntimeBootstrapCoordinator::isPanelVisible());

    // Now ready: true at once, with no panel and no controller change.
    const int shown = m_panelsShown;
    // The web profile is already marked complete, so no clock has to be advanced for this call to
    // return.
    EXPECT_TRUE(runTask(RuntimeBootstrapCoordinator::ensureReadyBlocking(&view, QStringLiteral("web_basic"))));
    EXPECT_EQ(m_panelsShown, shown);
    drainEvents();
}

TEST_F(RuntimeBootstrap, CancelClosesThePanelAndPausingAnInlineRunCancelsIt)
{
    needs(C::nodeJs);
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    QObject view;
    std::optional<bool> result;
    auto blocking = [&]() -> QCoro::Task<void> {
        auto task = RuntimeBootstrapCoordinator::ensureReadyBlocking(&view, QStringLiteral("web_basic"));
        result = co_await task;
    };
    auto running = blocking();
    drainEvents();
    auto& controller = appContainer().read(runtimeInstallController);
    // The panel closes as soon as the cancel returns, while the driver is still held at its gate.
    runTask(controller.cancel());
    EXPECT_FALSE(RuntimeBootstrapCoordinator::isPanelVisible());
    // The held attempt wakes, finds its token cancelled and throws, which gives the caller false
    // instead of an exception.
    m_drivers[C::nodeJs].release->settle(true);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);

    // The resume callback brings a hidden panel back while a run is in progress.
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    result.reset();
    auto again = blocking();
    drainEvents();
    ASSERT_TRUE(m_panelOpen);
    m_panelOpen->settle(true); // the user closed it some other way
    drainEvents();
    // Counted after the panel was closed and before the application resumes, so the difference is
    // the panel brought back.
    const int shown = m_panelsShown;
    m_lifecycle.checkAppLifeCycle();
    m_lifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
    drainEvents();
    EXPECT_EQ(m_panelsShown, shown + 1);
    // The same outcome as cancelling through the controller, reached here by the coordinator's own
    // call.
    runTask(RuntimeBootstrapCoordinator::cancelActiveInstall());
    m_drivers[C::nodeJs].release->settle(true);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);

    // Inline: pausing through the controller cancels.
    m_drivers[C::nodeJs].release = SharedFuture<bool>();
    std::optional<bool> inlineResult;
    QList<OrvaneRuntimeBootstrapState> states;
    // The inline run hands its states to the caller's callback, where the blocking runs above used
    // a panel.
    auto inlineRun = [&]() -> QCoro::Task<void> {
        auto task = RuntimeBootstrapCoordinator::ensureReadyInline(
            &view, [&](const OrvaneRuntimeBootstrapState& s) { states << s; }, QStringLiteral("web_basic"));
        inlineResult = co_await task;
    };
    auto inlining = inlineRun();
    drainEvents();
    // The first state arrives before the audit has answered, so its items are still being checked.
    EXPECT_EQ(states.first().items.first().status, S::checking);
    runTask(controller.pause());
    m_drivers[C::nodeJs].release->settle(true);
    EXPECT_TRUE(waitFor([&] { return inlineResult.has_value(); }));
    EXPECT_EQ(inlineResult, false);
    // Tells a cancelled token from a paused one: a paused run would have gone on waiting and given
    // no result.
    EXPECT_TRUE(m_drivers[C::nodeJs].lastToken->isCancelled());
}

} // namespace
