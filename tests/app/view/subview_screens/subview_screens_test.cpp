/*
 * Opens the screens below the dashboard in two ways: built from the route table on their own, or
 * pushed by the navigator controller in a running application window. The tests check which texts
 * are visible, which controllers stand behind a screen and where its back button leads. The
 * controllers come from one container shared by the tests of the process, so what a test puts into
 * them it takes out again. Events are drained after each move, because pages and dialogs appear as
 * events are processed.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/publish_controller/controller_publish.h"
#include "controller/support_controller/controller_support.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/window/launch_screen_holder.h"
#include "main/app_route_table.h"
#include "main/orvane_builder_app.h"
#include "view/publish_view/publish_view.h"
#include "view/support_view/support_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/popup/support_access_mode_dialog.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/fake_window_manager.h"
#include "support/start_task.h"

#include <QLabel>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Asks for visibility relative to root, so a label in a hidden section does not count as shown
// even though it exists in the tree.
QStringList subviewTexts(const QWidget& root)
{
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            found << label->text();
    return found;
}

// The navigator's move to the publishing screen opens the application's own
// screen on the site tab; its back action returns to where it came from.
TEST(PublishScreen, OpensThroughTheNavigatorOnTheSiteTabAndSaysPublishingIsUnavailable)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    appContainer().read(launchScreenHolder).hold();
    FakeWindowManager manager;
    QMainWindow window;
    // Created with the window as parent, which then deletes it.
    auto* root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::multiAccountView),
                                      &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    drainEvents();
    ControllerNavigator& navigator = appContainer().read(navigatorController);

    // The page on top at this moment is passed as the starting point, and the new page is on top
    // once the events have run.
    navigator.goToPublishView(root->navigator()->topPage());
    drainEvents();
    auto* view = qobject_cast<PublishView*>(root->navigator()->topPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(root->navigator()->pageNames().last(), AppRoutes::publishView);
    EXPECT_EQ(navigator.routeStack().last(), AppRoutes::publishView);
    EXPECT_TRUE(subviewTexts(*view).contains("Publish"));
    EXPECT_TRUE(subviewTexts(*view).contains("Publishing is not available with the embedded backend"));
    EXPECT_EQ(view->publish().tab(), PublishTab::site);
    // Equal addresses show that the screen works on the container's controller and not on one of
    // its own.
    EXPECT_EQ(&view->publish(), &appContainer().read(publishController));
    EXPECT_EQ(&view->hosting(), &appContainer().read(hostingController));

    navigator.popView(view);
    drainEvents();
    EXPECT_EQ(root->navigator()->pageNames().last(), AppRoutes::multiAccountView);
}

// The support desk opened with a project selects it once its first frame is
// up, and its heading names the project, never by its id.
TEST(SupportScreen, OpenedWithAProjectSelectsItAfterTheFirstFrame)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    ProjectModel shop;
    shop.uid = QStringLiteral("p1");
    shop.name = QStringLiteral("Corner Shop");
    // Shared with other tests, so the shop added here is removed again at the end.
    ControllerDashboard& dashboard = appContainer().read(dashboardController);
    dashboard.upsertProjectLocally(shop);
    // The second id is not known to the dashboard. The heading then falls back to "this project"
    // rather than showing the id.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("p1"), QStringLiteral("Your tickets \u00b7 Corner Shop")},
        {QStringLiteral("p-unknown"), QStringLiteral("Your tickets \u00b7 this project")},
    };
    for (const auto& [projectId, heading] : cases) {
        // Built by the route table as the application does, with the project id as the route's
        // argument. The pointer owns the screen and deletes it at the end of the round, before the
        // next one is built.
        std::unique_ptr<QWidget> screen(AppRouteTable::routes().value(AppRoutes::supportView)(projectId));
        auto* view = qobject_cast<SupportView*>(screen.get());
        ASSERT_NE(view, nullptr);
        ControllerSupport& controller = appContainer().read(supportController);
        // Building the screen must not select anything yet; that happens after it is shown. In the
        // second round this also relies on the selection having been cleared below.
        EXPECT_FALSE(controller.selectedProjectId());
        view->show();
        drainEvents();
        EXPECT_EQ(controller.selectedProjectId(), projectId);
        const QStringList shown = subviewTexts(*view);
        EXPECT_TRUE(shown.contains(SupportView::newTicketsUnavailableText()));
        EXPECT_TRUE(shown.contains(heading)) << shown.join(" | ").toStdString();
        // Looks at the joined texts, so an id inside a longer sentence is found as well.
        EXPECT_FALSE(shown.join(" ").contains(projectId)) << projectId.toStdString();
        // The controller outlives the screen. Without this the second round would start with p1
        // still selected.
        controller.selectProject(std::nullopt);
    }
    dashboard.removeProjectLocally(QStringLiteral("p1"));
}

// A staff user's choice of access; closing the dialog chooses nothing.
TEST(SupportAccessModeDialog, GivesTheChosenModeOrNothing)
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    // The dialog is laid over this window and its button is clicked for real, so the window has to
    // be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    // The first value is the object name by which the button is found, not its label. Cancelling
    // gives an empty optional, which is an answer too.
    const std::pair<const char*, std::optional<SupportAccessMode>> cases[] = {
        {"staff", SupportAccessMode::staff}, {"client", SupportAccessMode::client}, {"cancel", std::nullopt}};
    for (const auto& [button, mode] : cases) {
        // The task stays open until a button is pressed, so it is started here and its result is
        // read after the click.
        auto answer = startTask(showSupportAccessModeDialog(&window));
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        ASSERT_NE(route, nullptr) << button;
        auto* press = route->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(press, nullptr) << button;
        press->click();
        drainEvents();
        // There are two levels: the outer optional says that the task has finished, the inner one
        // holds the choice. After "cancel" the outer one is set and contains an empty inner one,
        // so a dialog that never answered is not mistaken for a cancelled one.
        ASSERT_TRUE(answer->has_value()) << button;
        EXPECT_EQ(**answer, mode) << button;
    }
}

// Each screen below the dashboard, opened over another screen, leads back to
// that screen with its own back button (the one the button names), not to the
// dashboard.
TEST(SubviewScreens, TheBackButtonLeadsToTheScreenBelow)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    appContainer().read(launchScreenHolder).hold();
    FakeWindowManager manager;
    QMainWindow window;
    auto* root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::multiAccountView),
                                      &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    drainEvents();
    ControllerNavigator& navigator = appContainer().read(navigatorController);
    // The page stack before any screen is opened. Each round must return to exactly this, so the
    // rounds do not build on one another.
    const QStringList below = root->navigator()->pageNames();
    ASSERT_EQ(below, QStringList{AppRoutes::multiAccountView});
    // The navigator controller keeps its own list of routes beside the real pages. Going back has
    // to shorten both, or the two would drift apart.
    const QStringList mirror = navigator.routeStack();

    // Pairs a route with the controller call that should open it. The page to start from is a
    // parameter because it is looked up anew in each round.
    const std::pair<QString, std::function<void(QObject*)>> screens[] = {
        {AppRoutes::publishView, [&](QObject* at) { navigator.goToPublishView(at); }},
        {AppRoutes::supportView, [&](QObject* at) { navigator.goToSupportView(at); }},
        {AppRoutes::feedbackView, [&](QObject* at) { navigator.goToFeedbackView(at); }},
        {AppRoutes::billingView, [&](QObject* at) { navigator.goToBillingView(at); }},
        {AppRoutes::accountingView, [&](QObject* at) { navigator.goToAccountingView(at); }},
        {AppRoutes::salesView, [&](QObject* at) { navigator.goToSalesView(at); }},
        {AppRoutes::salesTeamView, [&](QObject* at) { navigator.goToSalesTeamView(at); }},
        {AppRoutes::salesAdminView, [&](QObject* at) { navigator.goToSalesAdminView(at); }},
        {AppRoutes::userAdminView, [&](QObject* at) { navigator.goToUserAdminView(at); }},
    };
    for (const auto& [route, open] : screens) {
        SCOPED_TRACE(route.toStdString());
        open(root->navigator()->topPage());
        drainEvents();
        // Exactly one page was added: for the first row the stack is the account view followed by
        // the publishing view. The check must stop the test, as the toolbar is then taken from the
        // top page.
        ASSERT_EQ(root->navigator()->pageNames(), below + QStringList{route});
        auto* toolbar = root->navigator()->topPage()->findChild<OrvaneDashboardSubviewToolbar*>();
        ASSERT_NE(toolbar, nullptr);
        // Presses the screen's own button instead of calling the navigator, so the button's
        // connection is tested too.
        toolbar->backButton()->click();
        drainEvents();
        EXPECT_EQ(root->navigator()->pageNames(), below);
        // Equal to the list taken at the start, so the route was removed there as well and not
        // only from the visible pages.
        EXPECT_EQ(navigator.routeStack(), mirror);
    }
}

} // namespace
