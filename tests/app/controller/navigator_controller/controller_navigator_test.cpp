/*
 * Drives a real OrvaneNavigator through ControllerNavigator and compares two lists after each
 * move: the controller's own route names, called the mirror here, and the pages the navigator
 * really holds. The fixture builds the navigator with blank named widgets as pages and also
 * answers the controller's questions about the account, the support mode and the project from its
 * own fields. A test sets those fields, calls a goTo, open or pop method and then checks both
 * lists, the notifications and the logged events. Mostly the lists must agree; the cases where
 * they are expected to differ are the editor without a dashboard page and a page pushed behind the
 * controller's back.
 */
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/navigation/route_unavailable_notice.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include "support/coro_test.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Member order matters: the controller is built in the member initialisers, before the constructor
// body creates screens. That works because the neighbours only keep a reference to the fixture at
// that point. On destruction the controller goes first, while screens still exists.
class ControllerNavigatorTest : public ::testing::Test {
protected:
    ControllerNavigatorTest()
    {
        OrvaneNavigator::Options options;
        // The table leaves out the accounting, old app version and user admin routes, which the
        // test of unknown routes depends on. Adding one of them here would turn its refused move
        // into a real one.
        for (const QString& name :
             {AppRoutes::firstView, AppRoutes::signInView, AppRoutes::dashboardView, AppRoutes::billingView,
              AppRoutes::publishView, AppRoutes::supportView, AppRoutes::completeProfileView, AppRoutes::accountBannedView,
              AppRoutes::maintenanceView, AppRoutes::createProjectView, AppRoutes::salesView, AppRoutes::feedbackView}) {
            // The name is captured by value, since the builder runs long after the loop variable
            // is gone.
            options.routes.insert(name, [name](const QVariant&) {
                auto* page = new QWidget();
                page->setObjectName(name);
                return page;
            });
        }
        // Asked for names outside the table. Returning std::nullopt leaves the route unknown; only
        // the project editor gets a page this way.
        options.onGenerateRoute = [this](const QString& name, const QVariant&) -> std::optional<OrvaneNavigator::PageRoute> {
            if (name != AppRoutes::projectEditorView)
                return std::nullopt;
            return OrvaneNavigator::PageRoute{[this](const QVariant&) {
                                                  auto* page = new QWidget();
                                                  // guardEditor is read when the page is built, so a
                                                  // test has to set it before opening the editor.
                                                  // editorMayPop is read each time the guard is asked
                                                  // and can change while the page is open.
                                                  if (guardEditor)
                                                      OrvaneNavigator::setPopGuard(page, [this] {
                                                          ++guardAsked;
                                                          return editorMayPop;
                                                      });
                                                  return page;
                                              },
                                              std::chrono::milliseconds(0)};
        };
        options.initialRoute = AppRoutes::firstView;
        // The key comes from a static function, so it is shared by the whole process and not owned
        // by the fixture. Some moves below pass a null context and still have to reach this
        // navigator.
        options.key = &NavigationService::navigatorKey();
        screens = std::make_unique<OrvaneNavigator>(options);
        OrvaneNavigator::setPopScope(screens->topPage(), false); // the start view blocks the back action
    }

    // Answers from the fixture's fields and records what the navigator tells.
    class Neighbours final : public NavigatorAccount, public NavigatorSupportAccess, public NavigatorEvents {
    public:
        // Keeps a reference, not a copy, so a field changed in the middle of a test counts from
        // the next question on. The object must not be used after the fixture is gone.
        explicit Neighbours(ControllerNavigatorTest& test) : m_test(test) {}

        bool isUserBanned() override { return m_test.banned; }
        bool needsProfileSetup() override { return m_test.needsProfile; }
        std::optional<UserRole> userRole() override { return m_test.role; }
        QCoro::Task<std::optional<SupportAccessMode>> chooseSupportAccessMode(QObject*) override
        {
            // Counted before the first suspension. As a QCoro task runs at once up to that point,
            // a test can check the count right after the call, while the answer is still pending.
            ++m_test.dialogsShown;
            auto getTask = m_test.chosenMode.get();
            co_return co_await getTask;
        }
        void setSupportAccessMode(SupportAccessMode mode) override { m_test.accessModes.append(mode); }
        std::optional<QString> selectedProjectTypeId() override { return m_test.projectTypeId; }
        void logProjectOpened(const QString& typeId) override
        {
            // Records the mirror and the pages at the moment of logging, which lets a test see
            // whether the event falls before or after each of the two changes.
            m_test.events << "project_opened:" + typeId + " mirror=" + m_test.navigator.routeStack().join(',')
                                 + " pages=" + m_test.screens->pageNames().join(',');
        }
        void logBillingViewed() override
        {
            m_test.events << "billing_viewed pages=" + m_test.screens->pageNames().join(',');
        }
        void logPublishOpened(const QString& action) override { m_test.events << "publish_opened:" + action; }

    private:
        ControllerNavigatorTest& m_test;
    };

    NavigatorNeighbours neighbours()
    {
        // One object plays all three roles, and the three pointers share its ownership.
        auto n = std::make_shared<Neighbours>(*this);
        return {n, n, n};
    }

    // Looked up anew on each call, because a move replaces the top page; a pointer kept from
    // before may belong to a page that is gone.
    QWidget* top() const { return screens->topPage(); }

    bool banned = false, needsProfile = false;
    bool guardEditor = false, editorMayPop = false;
    int guardAsked = 0;
    std::optional<UserRole> role;
    std::optional<QString> projectTypeId;
    PendingResult<std::optional<SupportAccessMode>> chosenMode;
    int dialogsShown = 0;
    QList<SupportAccessMode> accessModes;
    QStringList events;
    std::unique_ptr<OrvaneNavigator> screens;
    ControllerNavigator navigator{neighbours()};
};

TEST_F(ControllerNavigatorTest, ReplacementsClearTheStackAndPushesAddToIt)
{
    QSignalSpy changed(&navigator, &ControllerNavigator::changed);
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::firstView});

    navigator.goToDashboardView(top());
    navigator.goToBillingView(top());
    navigator.goToSalesView(top());
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::billingView, AppRoutes::salesView}));
    EXPECT_EQ(screens->pageNames(), navigator.routeStack());
    EXPECT_EQ(navigator.currentRoute(), AppRoutes::salesView);
    // The event is logged after the mirror changed and before the navigator moved.
    EXPECT_EQ(events, QStringList{"billing_viewed pages=/DashboardView"});

    navigator.goToSignInView(top());
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::signInView});
    // One notification per move: dashboard, billing, sales and sign-in make four.
    EXPECT_EQ(changed.count(), 4);

    navigator.goToPublishView(top());
    EXPECT_EQ(events.last(), "publish_opened:page");
}

// A route the table does not have moves nothing: the mirror and the stack
// stay as they were, nothing is notified, and the navigator tells the window
// once per move (which says the screen is not available yet).
TEST_F(ControllerNavigatorTest, AnUnknownRouteMovesNeitherTheMirrorNorTheStack)
{
    // These moves pass no context, unlike those in the other tests, which start from the top page.
    navigator.goToDashboardView(nullptr);
    navigator.goToBillingView(nullptr);
    events.clear();
    const QStringList mirror = navigator.routeStack();
    const QStringList pages = screens->pageNames();
    // The comparisons further down mean something only if both lists start out equal, so the test
    // stops here if they do not.
    ASSERT_EQ(mirror, pages);
    QSignalSpy changes(&navigator, &ControllerNavigator::changed);
    QSignalSpy unavailable(&navigator, &ControllerNavigator::routeUnavailable);

    navigator.goToAccountingView(nullptr);             // a push
    navigator.goToOldAppVersionView(nullptr);          // a replacement
    navigator.goToUserAdminView(nullptr);              // another push
    EXPECT_EQ(navigator.routeStack(), mirror);
    EXPECT_EQ(screens->pageNames(), pages);
    EXPECT_EQ(changes.count(), 0);
    // Each entry of the spy is the argument list of one signal; the first argument is the route
    // name. Three moves must give three names, in the order of the calls.
    QStringList told;
    for (const QList<QVariant>& each : unavailable)
        told << each.at(0).toString();
    EXPECT_EQ(told, (QStringList{AppRoutes::accountingView, AppRoutes::oldAppVersionView, AppRoutes::userAdminView}));
    // The notice names the screen for some routes and falls back to a general sentence for others;
    // one of each is checked.
    EXPECT_EQ(RouteUnavailableNotice::text(AppRoutes::userAdminView), "Users is not available yet.");
    EXPECT_EQ(RouteUnavailableNotice::text(AppRoutes::accountingView),
              "This screen is not available yet.");
    EXPECT_TRUE(events.isEmpty());

    // Known routes go on as before, mirror and stack together.
    navigator.goToSalesView(nullptr);
    EXPECT_EQ(navigator.routeStack(), screens->pageNames());
    EXPECT_EQ(navigator.currentRoute(), AppRoutes::salesView);
}

TEST_F(ControllerNavigatorTest, CompleteProfileAndCreateProjectCarryTheirArguments)
{
    navigator.goToDashboardView(top());
    // The arguments decide the kind of move: with them the profile view is pushed and the
    // dashboard stays below it.
    navigator.goToCompleteProfileView(top(), QVariant(QStringLiteral("resume-at-phone")));
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::completeProfileView}));
    EXPECT_EQ(screens->topRoute()->arguments.toString(), "resume-at-phone");

    navigator.goToCompleteProfileView(top()); // without arguments: a replacement
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::completeProfileView});

    navigator.goToDashboardView(top());
    navigator.goToCreateProjectView(top(), QVariant(QStringLiteral("project-7")));
    EXPECT_EQ(screens->topRoute()->name, AppRoutes::createProjectView);
    EXPECT_EQ(screens->topRoute()->arguments.toString(), "project-7");
}

TEST_F(ControllerNavigatorTest, DashboardSendsBannedAndIncompleteUsersElsewhere)
{
    struct Row {
        bool banned, needsProfile;
        QString route;
    };
    // The first row sets both flags and expects the ban screen, so a ban outranks an incomplete
    // profile. The rows share one navigator, and the single entry expected after each shows that
    // the move replaces what the row before left.
    for (const Row& row : {Row{true, true, AppRoutes::accountBannedView}, Row{false, true, AppRoutes::completeProfileView},
                           Row{false, false, AppRoutes::dashboardView}}) {
        banned = row.banned;
        needsProfile = row.needsProfile;
        navigator.goToDashboardView(top());
        EXPECT_EQ(navigator.routeStack(), QStringList{row.route});
        EXPECT_EQ(screens->pageNames(), QStringList{row.route});
    }
}

TEST_F(ControllerNavigatorTest, PopViewPopsOrFallsBackToTheDashboard)
{
    // A screen that blocks the back action is replaced by the dashboard.
    navigator.popView(top());
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::dashboardView});

    navigator.goToBillingView(top());
    // Here a real pop happens: [dashboard, billing] becomes [dashboard] in the mirror and in the
    // pages.
    navigator.popView(top());
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::dashboardView});

    // The first route cannot pop: the dashboard again, with its checks.
    banned = true;
    navigator.popView(top());
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::accountBannedView});
    banned = false;

    // A mirror of one entry while the navigator can pop (a screen pushed
    // outside the controller) leaves the dashboard as the only entry.
    navigator.goToSignInView(top());
    // Pushed directly on the navigator, so the mirror still reads [sign-in] while the pages are
    // [sign-in, feedback].
    screens->pushNamed(AppRoutes::feedbackView);
    navigator.popView(top());
    // The lists differ on purpose. The navigator popped feedback and shows sign-in, while the
    // mirror, with no second entry to drop, was set to the dashboard.
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::signInView});

    // A context outside every page (the navigator's own) goes to the dashboard.
    navigator.popView(screens.get());
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::dashboardView});
}

TEST_F(ControllerNavigatorTest, ProjectEditorKeepsTheDashboardBelowIt)
{
    QSignalSpy changed(&navigator, &ControllerNavigator::changed);
    navigator.goToDashboardView(top());
    navigator.goToBillingView(top());
    // Both records are emptied so that what follows counts the editor's move alone.
    changed.clear();
    events.clear();

    navigator.goToProjectEditorView(top());
    // Billing is removed and the editor added, yet listeners hear of it once, not once per step.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::projectEditorView}));
    EXPECT_EQ(screens->pageNames(), (QStringList{AppRoutes::dashboardView, AppRoutes::projectEditorView}));
    // The zero duration is the one given by onGenerateRoute, so this also shows that the generated
    // route was used as it is.
    EXPECT_EQ(screens->transitionDurationOf(screens->topRoute()->id), std::chrono::milliseconds(0));
    // Without a project type the event says "unknown". It is logged between the two changes: the
    // mirror already ends in the editor, the pages still end in billing.
    EXPECT_EQ(events, QStringList{"project_opened:unknown mirror=/DashboardView,/ProjectEditorView "
                                  "pages=/DashboardView,/BillingView"});

    // Without a dashboard or editor below, every route goes.
    projectTypeId = QStringLiteral("web_basic");
    navigator.goToSignInView(top());
    navigator.goToProjectEditorView(top());
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::projectEditorView});
    // The mirror puts the dashboard below the editor even though no such page exists, so it has
    // two entries against the navigator's one.
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::projectEditorView}));
    EXPECT_TRUE(events.last().startsWith("project_opened:web_basic"));
}

TEST_F(ControllerNavigatorTest, SupportOpensByRole)
{
    navigator.goToDashboardView(top());

    // A member (or nobody signed in) never sees the dialog and gets client access.
    runTask(navigator.openSupportView(top(), std::nullopt, QStringLiteral("p1")));
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(accessModes, QList<SupportAccessMode>{SupportAccessMode::client});
    EXPECT_EQ(screens->topRoute()->name, AppRoutes::supportView);
    EXPECT_EQ(screens->topRoute()->arguments.toString(), "p1");
    navigator.popView(top());

    // Staff choose; dismissing the dialog opens nothing.
    role = UserRole::admin;
    // Not run to its end yet: the task waits for chosenMode, which is completed two lines below.
    // Passing it to runTask first would leave it waiting for an answer that comes later.
    auto dismissed = navigator.openSupportView(top());
    EXPECT_EQ(dialogsShown, 1);
    chosenMode.complete(std::nullopt);
    runTask(std::move(dismissed));
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
    // The one entry is the client access from the first part; the dismissed dialog added none.
    EXPECT_EQ(accessModes.size(), 1);

    // A given mode skips the dialog, also for staff.
    role = UserRole::dev;
    runTask(navigator.openSupportView(top(), SupportAccessMode::staff));
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(accessModes.last(), SupportAccessMode::staff);
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::supportView}));
    // No project was given, so the route carries an invalid QVariant and not an empty string.
    EXPECT_FALSE(screens->topRoute()->arguments.isValid());
}

TEST_F(ControllerNavigatorTest, StaffChoiceIsDroppedWhenTheCallerWentAway)
{
    navigator.goToDashboardView(top());
    role = UserRole::superAdmin;
    // A plain QObject can be deleted while the dialog is open, without touching any page.
    auto* caller = new QObject();
    auto pending = navigator.openSupportView(caller);
    delete caller;
    PendingResult<std::optional<SupportAccessMode>>& mode = chosenMode;
    // The answer arrives after the caller is gone. Had it been followed, the staff mode would be
    // recorded and the support view pushed; neither may happen.
    mode.complete(SupportAccessMode::staff);
    runTask(std::move(pending));
    EXPECT_TRUE(accessModes.isEmpty());
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
}

TEST_F(ControllerNavigatorTest, OfflineOverlayIsNeverPopped)
{
    QSignalSpy changed(&navigator, &ControllerNavigator::changed);
    // The return value says that nothing was popped, and listeners are not notified.
    EXPECT_FALSE(navigator.popNoInternetOverlay());
    EXPECT_EQ(changed.count(), 0);
}

} // namespace

TEST_F(ControllerNavigatorTest, AGuardedScreenDecidesItsOwnPops)
{
    // Has to come before the editor is opened, as its page takes the guard only while being built.
    guardEditor = true;
    navigator.goToDashboardView(top());
    navigator.goToProjectEditorView(top());
    QWidget* editor = top();

    // Refused: the screen stays and no dashboard replaces it; the guard was asked once.
    navigator.popView(editor);
    EXPECT_EQ(guardAsked, 1);
    EXPECT_EQ(screens->pageNames(), (QStringList{AppRoutes::dashboardView, AppRoutes::projectEditorView}));
    EXPECT_EQ(navigator.routeStack(), (QStringList{AppRoutes::dashboardView, AppRoutes::projectEditorView}));

    // The guard on the open page reads the field afresh, so the same page now lets itself be
    // popped. The pointer in editor is not used after that pop.
    editorMayPop = true;
    navigator.popView(editor);
    // One more question for the second attempt, so the guard is asked once per pop.
    EXPECT_EQ(guardAsked, 2);
    EXPECT_EQ(screens->pageNames(), QStringList{AppRoutes::dashboardView});
    EXPECT_EQ(navigator.routeStack(), QStringList{AppRoutes::dashboardView});
}
