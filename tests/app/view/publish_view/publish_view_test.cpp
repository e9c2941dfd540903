/*
 * Runs the whole application widget in a window, goes to the publishing screen and back through
 * the navigator controller, and checks the page stack, the visible texts and the controllers
 * behind the screen. Moves take effect as events are processed, so each one is followed by
 * drainEvents before the top page is read.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/publish_controller/controller_publish.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/window/launch_screen_holder.h"
#include "main/orvane_builder_app.h"
#include "view/publish_view/publish_view.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include "support/fake_clock.h"
#include "support/fake_window_manager.h"

#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// Visibility is judged relative to root, so labels inside a hidden part of the screen are left out
// even though findChildren returns them.
QStringList texts(const QWidget& root)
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
    LaunchScreenHolder::instance().hold();
    FakeWindowManager manager;
    QMainWindow window;
    // The window is the parent and deletes the widget, so the test does not.
    auto* root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::multiAccountView),
                                      &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    drainEvents();
    ControllerNavigator& navigator = appContainer().read(navigatorController);

    navigator.goToPublishView(root->navigator()->topPage());
    drainEvents();
    auto* view = qobject_cast<PublishView*>(root->navigator()->topPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(root->navigator()->pageNames().last(), AppRoutes::publishView);
    EXPECT_EQ(navigator.routeStack().last(), AppRoutes::publishView);
    EXPECT_TRUE(texts(*view).contains("Publish"));
    EXPECT_TRUE(texts(*view).contains("Publishing is not available with the embedded backend"));
    EXPECT_EQ(view->publishController().tab(), PublishTab::site);
    // Compares addresses: the screen must use the container's own controller, since a second one
    // would hold a separate state.
    EXPECT_EQ(&view->publishController(), &appContainer().read(publishController));
    EXPECT_EQ(&view->hostingController(), &appContainer().read(hostingController));

    navigator.popView(view);
    drainEvents();
    EXPECT_EQ(root->navigator()->pageNames().last(), AppRoutes::multiAccountView);
}

} // namespace
