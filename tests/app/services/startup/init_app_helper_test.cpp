/*
 * Runs the start-up helper through whole runs and checks where they route, what they report and
 * what they leave for later. Each test builds a helper from the fixture's fakes, starts initApp,
 * completes the pending answers in the order under test and then finishes the run with runTask.
 * The argument is true for a run that belongs to the start view, which reports progress and holds
 * the navigation lock, and false for a restart. Results are read from the navigator's route stack,
 * the pages really built, the recorded progress, the fakes' counters and the shared list of steps.
 */
#include "controller/first_view_controller/controller_first_view.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "services/startup/init_app_helper.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/navigator_fakes.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/startup_fakes.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The start-up's surroundings, all fakes (support/startup_fakes.h): each answer
// is a flag or a pending result the test completes when it chooses; the start
// view and the navigator are the test's own controllers.
class InitAppHelperTest : public ::testing::Test {
protected:
    InitAppHelperTest()
    {
        // Every route builds a bare widget named after it, so the pages on screen can be compared
        // with the route names without building real screens.
        OrvaneNavigator::Options options;
        for (const QString& name : {AppRoutes::firstView, AppRoutes::signInView, AppRoutes::dashboardView,
                                    AppRoutes::oldAppVersionView, AppRoutes::accountBannedView,
                                    AppRoutes::completeProfileView, AppRoutes::maintenanceView}) {
            options.routes.insert(name, [this, name](const QVariant&) {
                auto* page = new QWidget();
                page->setObjectName(name);
                // The hook is looked up each time a page is built, so a test can set it long after
                // the navigator exists. It is still empty while the fixture is being set up, hence
                // the check.
                if (onPageBuilt)
                    onPageBuilt(name);
                return page;
            });
        }
        options.initialRoute = AppRoutes::firstView;
        options.key = &NavigationService::navigatorKey();
        screens = std::make_unique<OrvaneNavigator>(options);

        // Keeps each change of the loading value once: nothing until it first rises above zero,
        // then only values that differ from the last one kept. Signals at 0, 0.15, 0.15 and 0.55
        // leave 0.15 and 0.55.
        QObject::connect(&firstView, &ControllerFirstView::changed, [this] {
            const double value = firstView.loadingValue();
            if ((progress.isEmpty() && value > 0.0) || (!progress.isEmpty() && progress.last() != value))
                progress.append(firstView.loadingValue());
        });
    }

    // Called by the initialiser of navigator, before banned and needsProfile have been
    // initialised, so it may bind references to them but must not read them. Because of the
    // references, a test changes the answers by setting the fields at any time.
    NavigatorNeighbours neighbours()
    {
        // The ban and the profile follow the fixture's fields.
        class Account final : public NavigatorAccount {
        public:
            Account(const bool& banned, const bool& needsProfile) : m_banned(banned), m_needsProfile(needsProfile) {}
            bool isUserBanned() override { return m_banned; }
            bool needsProfileSetup() override { return m_needsProfile; }
            std::optional<UserRole> userRole() override { return std::nullopt; }

        private:
            const bool& m_banned;
            const bool& m_needsProfile;
        };
        return {std::make_shared<Account>(banned, needsProfile), std::make_shared<FakeNavigatorSupportAccess>(),
                std::make_shared<FakeNavigatorEvents>()};
    }

    // The shared fakes go in as pointers to the fixture's own objects, so a test can still change
    // flags and read counters after the helper is built. The start view is wrapped anew at each
    // call, around the same controller.
    InitAppHelper::Dependencies dependencies()
    {
        return InitAppHelper::Dependencies{network, account, config, features,
                                           std::make_shared<startup_test::ControllerStartUpView>(firstView),
                                           navigation};
    }

    // Completes the three answers a run awaits together. It may be called before initApp, so that
    // the run finds them done, or after it, to let a waiting run go on.
    void completeStartedWork()
    {
        network->connectivity.complete();
        account->signIn.complete();
        features->warmup.complete();
    }

    FakeClock clock;
    // Declared after the clock and before the controllers: members go in reverse order, so the
    // scope ends while its clock still exists and the controllers are gone before either.
    FakeClockScope clockScope{clock};
    ControllerFirstView firstView;
    ControllerNavigator navigator{neighbours()};
    std::unique_ptr<OrvaneNavigator> screens;
    std::function<void(const QString&)> onPageBuilt;

    // Must stand above account and features, which are handed this list in their initialisers and
    // write to it in common. That is what lets a test check the order of steps across both.
    QStringList steps;
    std::shared_ptr<startup_test::FakeStartUpNetwork> network = std::make_shared<startup_test::FakeStartUpNetwork>();
    std::shared_ptr<startup_test::FakeStartUpAccount> account = std::make_shared<startup_test::FakeStartUpAccount>(steps);
    std::shared_ptr<startup_test::FakeStartUpConfig> config = std::make_shared<startup_test::FakeStartUpConfig>();
    std::shared_ptr<startup_test::FakeStartUpFeatures> features =
        std::make_shared<startup_test::FakeStartUpFeatures>(steps);
    std::shared_ptr<startup_test::NavigatorStartUpNavigation> navigation =
        std::make_shared<startup_test::NavigatorStartUpNavigation>(navigator);
    bool banned = false, needsProfile = false;
    QList<double> progress;
};

TEST_F(InitAppHelperTest, OfflineStartShowsThreeStepsAndStillRoutes)
{
    network->online = false;
    // With the intro already over, the run has nothing but its own checks to wait for before it
    // routes.
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    auto run = helper.initApp(true);
    completeStartedWork();
    runTask(std::move(run));

    // An offline run passes over 0.85, the step an online signed-in run reports while it restores
    // the session.
    EXPECT_EQ(progress, (QList<double>{0.15, 0.55, 1.0}));
    EXPECT_EQ(config->configLoads, 0);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(features->homePreparations, 0);
    EXPECT_EQ(features->signInPreparations, 1) << "the sign-in screen's styles, while the checks run";
    // One check is made by the run before it routes, the other by the clock check after it. The
    // same count of 2 serves in later tests to show that no further run did any checking.
    EXPECT_EQ(network->internetChecks, 2);
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::signInView});
    EXPECT_FALSE(helper.startViewRunActive());
    EXPECT_FALSE(helper.navigationLocked());
}

TEST_F(InitAppHelperTest, OnlineSignedInStartRestoresTheSessionAndGoesHome)
{
    account->signedIn = true;
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    auto run = helper.initApp(true);
    EXPECT_EQ(progress, QList<double>{0.15}); // waits for connectivity, sign-in and warm-up together
    EXPECT_EQ(features->homePreparations, 1); // while the sign-in is restored
    EXPECT_EQ(features->signInPreparations, 0);
    // Two of the three answers are not enough: the progress has to stay at 0.15 until the warm-up
    // is done as well.
    network->connectivity.complete();
    account->signIn.complete();
    EXPECT_EQ(progress, QList<double>{0.15});
    features->warmup.complete();
    runTask(std::move(run));

    EXPECT_EQ(progress, (QList<double>{0.15, 0.55, 0.85, 1.0}));
    EXPECT_EQ(config->configLoads, 1);
    EXPECT_EQ(features->reconciles, 1);
    EXPECT_EQ(features->lifecycleChecks, 1);
    // The order matters: the first four steps come before the route, while listening and saving
    // the profile belong to the background work that follows it.
    EXPECT_EQ(steps, (QStringList{"session", "ide settings", "projects", "profile sync", "listening", "profile saved"}));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
}

TEST_F(InitAppHelperTest, RoutesByTheFirstMatchingStateAndReplacesTheWholeStack)
{
    struct Row {
        bool update, maintenance, signedIn, banned, needsProfile;
        QString route;
    };
    // Each row switches off one more condition and leaves the later ones on, so it shows which
    // state wins and not merely that a state is noticed. With all five set the update screen wins;
    // in the last row the ban and the missing profile count for nothing because nobody is signed
    // in.
    const Row rows[] = {
        {true, true, true, true, true, AppRoutes::oldAppVersionView},
        {false, true, true, true, true, AppRoutes::maintenanceView},
        {false, false, true, true, true, AppRoutes::accountBannedView},
        {false, false, true, false, true, AppRoutes::completeProfileView},
        {false, false, true, false, false, AppRoutes::dashboardView},
        {false, false, false, true, true, AppRoutes::signInView},
    };
    InitAppHelper helper(dependencies());
    // Completed once for all six runs: the answers stay completed, so no run in the loop has to
    // wait.
    completeStartedWork();
    for (const Row& row : rows) {
        config->updateRequired = row.update;
        config->maintenance = row.maintenance;
        account->signedIn = row.signedIn;
        banned = row.banned;
        needsProfile = row.needsProfile;
        // Each row starts from the first view again, so the route of the row before cannot pass
        // for this one's result.
        navigator.goToFirstView(nullptr);
        screens->pushNamed(AppRoutes::dashboardView); // a screen above, outside the mirror
        runTask(helper.initApp(false));
        EXPECT_EQ(navigator.routeStack(), QStringList{row.route}) << row.route.toStdString();
        // The pushed dashboard is unknown to the route stack, so only the page names can show that
        // it was removed too.
        EXPECT_EQ(screens->pageNames(), QStringList{row.route}) << row.route.toStdString();
    }
    EXPECT_TRUE(progress.isEmpty()); // restarts report no progress
}

TEST_F(InitAppHelperTest, StartViewRunWaitsForTheIntroBeforeRouting)
{
    InitAppHelper helper(dependencies());
    completeStartedWork();
    auto run = helper.initApp(true);
    drainEvents();
    // The checks are finished and the bar is full, yet the lock is still held: only the intro
    // keeps the run from routing.
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(helper.navigationLocked());
    clock.advance(500ms);
    EXPECT_EQ(navigator.currentRoute(), AppRoutes::firstView);

    firstView.onVideoFinished();
    // Time moves only when the test moves it, so the run is given 100 ms after the intro ends to
    // go on.
    clock.advance(100ms);
    runTask(std::move(run));
    EXPECT_EQ(navigator.currentRoute(), AppRoutes::signInView);
    EXPECT_FALSE(helper.navigationLocked());
}

TEST_F(InitAppHelperTest, RestartDuringAStartViewRunIsDropped)
{
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    auto startView = helper.initApp(true);
    // Kept to show below that a dropped restart does not take a run id of its own, which would
    // make the start view's run look outdated.
    const qint64 startViewRun = helper.currentRunId();

    // None of the pending answers is complete yet, so this can only finish because the restart
    // leaves before awaiting anything.
    runTask(helper.initApp(false)); // returns at once
    EXPECT_EQ(helper.currentRunId(), startViewRun);
    EXPECT_TRUE(helper.startViewRunActive());
    EXPECT_EQ(features->lifecycleChecks, 1);

    completeStartedWork();
    runTask(std::move(startView));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(network->internetChecks, 2); // the dropped restart checked nothing
}

TEST_F(InitAppHelperTest, OfTwoRestartsInTheSameMillisecondOnlyTheNewerRoutes)
{
    PendingResult<bool> firstCheck;
    InitAppHelper helper(dependencies());
    completeStartedWork();

    // The gate is in place only while the older run starts and is taken away before the newer one
    // does. The older run therefore hangs in its internet check and the newer one passes straight
    // through.
    network->internetGate = &firstCheck;
    auto older = helper.initApp(false);
    network->internetGate = nullptr;
    const qint64 olderId = helper.currentRunId();
    auto newer = helper.initApp(false); // the clock has not moved
    // The fake clock shows the same time for both runs, so an id made of the time alone would be
    // equal and the older run could not be told from the newer.
    EXPECT_GT(helper.currentRunId(), olderId);
    runTask(std::move(newer));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});

    // The older run comes back after a change of state and must not route.
    config->maintenance = true;
    // Maintenance is on by now, so an outdated run that still routed would show the maintenance
    // screen and fail both checks below.
    firstCheck.complete(true);
    runTask(std::move(older));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::signInView});
}

TEST_F(InitAppHelperTest, FailureIsPrintedAfterAllStartedWorkAndNothingRoutes)
{
    MessageCapture messages;
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    account->signInFails = true;
    auto run = helper.initApp(true);
    // The sign-in fails here, with the warm-up still open. The failure has to be held back until
    // that work has ended too, so that nothing of the failed run is left going when it is
    // reported.
    account->signIn.complete();
    network->connectivity.complete();
    drainEvents();
    EXPECT_TRUE(messages.startingWith("InitAppHelper.initApp: ").isEmpty()); // the warm-up still runs
    features->warmup.complete();
    runTask(std::move(run));

    EXPECT_EQ(messages.startingWith("InitAppHelper.initApp: "), QStringList{"InitAppHelper.initApp: auth exploded"});
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::firstView});
    // The progress stops where the failure struck, and the two flags below must be released all
    // the same, or every later restart would be dropped.
    EXPECT_EQ(progress, QList<double>{0.15});
    EXPECT_FALSE(helper.startViewRunActive());
    EXPECT_FALSE(helper.navigationLocked());

    // A later run starts normally.
    account->signInFails = false;
    runTask(helper.initApp(false));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
}

TEST_F(InitAppHelperTest, ClockCheckPrintsOnlyASkewAbove120Seconds)
{
    struct Row {
        qint64 skew;
        bool fails;
        QString line;
    };
    // The limit itself is silent: 120 seconds either way prints nothing and 121 does. The sign is
    // dropped, so -121 and 121 give the same line. A failed lookup prints its own line, whatever
    // the skew.
    const Row rows[] = {
        {121, false, "InitAppHelper: clock skew 121s"},
        {-121, false, "InitAppHelper: clock skew 121s"},
        {120, false, ""},
        {-120, false, ""},
        {0, true, "InitAppHelper: NTP check skipped — lookup failed"},
    };
    InitAppHelper helper(dependencies());
    completeStartedWork();
    for (const Row& row : rows) {
        // A new capture for each row keeps the lines of earlier runs out of the comparison.
        MessageCapture messages;
        network->skewSeconds = row.skew;
        network->clockFails = row.fails;
        runTask(helper.initApp(false));
        const QStringList lines = messages.startingWith("InitAppHelper: ");
        EXPECT_EQ(lines, row.line.isEmpty() ? QStringList() : QStringList{row.line}) << row.skew;
        EXPECT_EQ(navigator.currentRoute(), AppRoutes::signInView);
    }
}

// The sign-in screen needs no editor: a start that is not signed in routes
// while the editor's warm-up still runs, and its run ends with the warm-up.
// A signed-in start waits for it (above).
TEST_F(InitAppHelperTest, AStartThatIsNotSignedInRoutesBeforeTheEditorWarmUpEnds)
{
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    network->connectivity.complete();
    account->signIn.complete();
    auto run = helper.initApp(true);
    drainEvents();
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(progress, (QList<double>{0.15, 0.55, 1.0}));
    EXPECT_FALSE(helper.navigationLocked());
    // The user is already on the sign-in screen with the lock released, but the task stays open
    // because it also covers the warm-up. Whoever awaits it waits longer than the routing takes.
    EXPECT_FALSE(run.isReady());

    features->warmup.complete();
    runTask(std::move(run));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
}

// The clock check only warns: the run routes before its round trips, and a
// skew is still reported once the network clock answers.
TEST_F(InitAppHelperTest, TheRunRoutesBeforeTheClockCheckAnswers)
{
    PendingVoid clockAnswer;
    network->clockGate = &clockAnswer;
    network->skewSeconds = 300;
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    completeStartedWork();
    MessageCapture messages;
    auto run = helper.initApp(true);
    drainEvents();
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(progress.last(), 1.0);
    // The run counts as active only up to its route, not until its task ends, so a restart asked
    // for while the clock check is pending is not dropped.
    EXPECT_FALSE(helper.startViewRunActive());
    EXPECT_FALSE(helper.navigationLocked());
    EXPECT_TRUE(messages.startingWith("InitAppHelper: ").isEmpty());

    clockAnswer.complete();
    runTask(std::move(run));
    EXPECT_EQ(messages.startingWith("InitAppHelper: "), QStringList{"InitAppHelper: clock skew 300s"});
    EXPECT_EQ(network->internetChecks, 2);
}

// The AI runtime's reconciliation, the clock check, the signed-in profile's
// save, what the restore writes and the session's listeners run in the background: they begin once the
// screen the run routed to has drawn its first frame.
TEST_F(InitAppHelperTest, BackgroundWorkBeginsOnceTheRoutedScreenIsDrawn)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        account->signedIn = signedIn;
        // Both passes share the fixture's fakes, so the steps and counters are cleared to let the
        // second pass expect the same numbers as the first.
        steps.clear();
        features->reconciles = 0;
        features->backgroundWrites = 0;
        network->internetChecks = 0;
        PendingVoid drawn;
        // Holds back the news that the routed screen has been drawn, which opens a gap between
        // routing and background work where both can be checked.
        navigation->drawnGate = &drawn;
        firstView.onVideoFinished();
        InitAppHelper helper(dependencies());
        completeStartedWork();
        auto run = helper.initApp(true);
        drainEvents();
        EXPECT_EQ(navigator.routeStack(),
                  QStringList{signedIn ? AppRoutes::dashboardView : AppRoutes::signInView});
        EXPECT_EQ(features->reconciles, 0);
        EXPECT_EQ(features->backgroundWrites, 0);
        EXPECT_EQ(network->internetChecks, 1) << "the clock check's own internet check waits too";
        EXPECT_EQ(steps.contains("profile sync"), signedIn) << "the route follows the profile's change";
        EXPECT_EQ(steps.contains("session"), signedIn);
        EXPECT_FALSE(steps.contains("profile saved"));
        EXPECT_FALSE(steps.contains("listening"));
        EXPECT_FALSE(run.isReady());
        ASSERT_TRUE(account->restoreWritesGate);
        // The account holds a gate for its restore's writes by now. Calling it gives a task that
        // must stay open until the screen is drawn, just like the run's own background work.
        QCoro::Task<void> restoreWrites = account->restoreWritesGate();
        drainEvents();
        EXPECT_FALSE(restoreWrites.isReady()) << "what the restore writes waits as well";

        drawn.complete();
        runTask(std::move(run));
        EXPECT_TRUE(restoreWrites.isReady());
        EXPECT_EQ(features->reconciles, 1);
        EXPECT_EQ(features->backgroundWrites, 1);
        EXPECT_EQ(network->internetChecks, 2);
        EXPECT_EQ(steps.contains("profile saved"), signedIn);
        EXPECT_EQ(steps.contains("listening"), signedIn);
        // The gate points to a local of this pass and must be cleared before that local goes out
        // of scope.
        navigation->drawnGate = nullptr;
    }
}

// A profile save that fails after the route leaves the user on the routed
// screen; the failure is printed and the clock check still runs.
TEST_F(InitAppHelperTest, AFailedProfileSaveIsPrintedAfterTheRoute)
{
    account->signedIn = true;
    account->profileSaveFails = true;
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    completeStartedWork();
    MessageCapture messages;
    runTask(helper.initApp(true));

    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(messages.startingWith("InitAppHelper.initApp: "), QStringList{"InitAppHelper.initApp: save exploded"});
    // The second check comes from the clock check, which shows that the failed save did not end
    // the rest of the background work.
    EXPECT_EQ(network->internetChecks, 2);
    EXPECT_FALSE(helper.startViewRunActive());
    EXPECT_FALSE(helper.navigationLocked());
}

// The maintenance screen asks for a restart as soon as maintenance ends; when
// that happens while the start view's run still holds the start-up, the request
// is dropped. The run must not leave the user on the maintenance screen.
TEST_F(InitAppHelperTest, MaintenanceEndingDuringTheStartViewRunStillLeadsOn)
{
    firstView.onVideoFinished();
    InitAppHelper helper(dependencies());
    completeStartedWork();
    config->maintenance = true;
    int droppedRestarts = 0;
    onPageBuilt = [&](const QString& name) {
        // Acts only on the first maintenance page: the flag is cleared just below, so a second
        // build of the page would ask for nothing.
        if (name != AppRoutes::maintenanceView || !config->maintenance)
            return;
        config->maintenance = false;          // switched off as the screen comes up
        auto restart = helper.initApp(false); // what the screen does
        // Counted only if the start view's run is still active at this moment; otherwise the
        // restart would have been carried out and the test would prove nothing.
        droppedRestarts += helper.startViewRunActive() ? 1 : 0;
    };

    runTask(helper.initApp(true));
    drainEvents();
    EXPECT_EQ(droppedRestarts, 1);
    // The restart was dropped, so the move to the sign-in screen can only come from the start
    // view's run looking at maintenance again after it routed.
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::signInView});
}

TEST_F(InitAppHelperTest, MaintenanceStillOnAtTheEndOfTheRunKeepsTheScreen)
{
    firstView.onVideoFinished();
    config->maintenance = true;
    InitAppHelper helper(dependencies());
    completeStartedWork();
    runTask(helper.initApp(true));
    drainEvents();
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::maintenanceView});
    // Still the two checks of a single run: looking at maintenance again must not set off another
    // start while it is on.
    EXPECT_EQ(network->internetChecks, 2);
}

} // namespace
