/*
 * Drives an AnalyticsRouteObserver through an OrvaneNavigator and checks which screen names reach
 * its sink. The observer has two outputs: the sink given to its constructor, and the RouteAware
 * subscribers, each registered for one route id. The second test leaves the navigator out and
 * checks the sink made by afterNextFrame, which holds names back until a shown window draws.
 */
#include "infra/analytics/analytics_route_observer.h"

#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct AwareRecorder : RouteAware {
    QStringList heard;
    void didPush() override { heard << "push"; }
    void didPop() override { heard << "pop"; }
    void didPushNext() override { heard << "pushNext"; }
    void didPopNext() override { heard << "popNext"; }
};

} // namespace

TEST(AnalyticsRouteObserver, ReportsEveryPageThatComesToTheFront)
{
    QStringList screens;
    AnalyticsRouteObserver observer([&](const QString& name) { screens << name; });
    OrvaneNavigator::Options options;
    const auto page = [](const QVariant&) { return new QWidget(); };
    // The padded name is registered exactly as it is pushed below; the observer reports it
    // trimmed.
    for (const char* name : {"/DashboardView", "/BillingView", "  /PublishView ", ""})
        options.routes.insert(QString::fromLatin1(name), page);
    options.initialRoute = "/DashboardView";
    // The observer goes in with the options because the first page is already reported while the
    // navigator is constructed.
    options.observers = {&observer};
    OrvaneNavigator navigator(options);
    EXPECT_EQ(screens, QStringList{"/DashboardView"});

    AwareRecorder dashboard;
    observer.subscribe(&dashboard, navigator.topRoute()->id);

    navigator.pushNamed("/BillingView");
    const quint64 dialog = navigator.pushPopup("orvane.modal.workspace_exit");
    navigator.removePopup(dialog); // closing a dialog shows the page again
    navigator.pop();
    navigator.pushNamed("  /PublishView ");
    navigator.pushNamed(""); // a page without a name
    navigator.pop();
    navigator.pushNamedAndRemoveUntil("/BillingView", {}); // removals report nothing
    // The second "/BillingView" comes from closing the dialog and the second "/PublishView" from
    // popping the unnamed page. Neither the dialog nor the unnamed page adds an entry of its own.
    EXPECT_EQ(screens, (QStringList{"/DashboardView", "/BillingView", "/BillingView", "/DashboardView", "/PublishView",
                                    "/PublishView", "/BillingView"}));
    // The subscriber hears only changes next to its own route: what happens above "/BillingView"
    // does not reach it, and neither does its later removal.
    EXPECT_EQ(dashboard.heard, (QStringList{"pushNext", "popNext", "pushNext"}));

    // The recorder is destroyed before the observer, so its pointer is taken out while it is still
    // valid.
    observer.unsubscribe(&dashboard);
    observer.didReplace(RouteInfo{99, " /SupportView", {}, false}, std::nullopt);
    observer.didReplace(RouteInfo{100, "/Dialog", {}, true}, std::nullopt);
    EXPECT_EQ(screens.last(), "/SupportView");
    // Seven names from before plus "/SupportView" make 8; the route whose last field is true adds
    // none.
    EXPECT_EQ(screens.size(), 8);
}

// The application's screen views are sent once the window has drawn its next
// frame, in the order the screens came (two that come before one frame
// included); one that comes while they are sent waits for the frame after.
TEST(AnalyticsRouteObserver, ScreenViewsWaitForTheWindowsNextFrameInTheirOrder)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Handles what is left of the first exposure, so that the checks below start from a window at
    // rest.
    QCoreApplication::processEvents();

    QStringList sent;
    // Declared before it is assigned because the handler captures it by reference and calls it
    // again while names are being sent.
    AnalyticsRouteObserver::ScreenSink sink;
    sink = AnalyticsRouteObserver::afterNextFrame(
        [&](QString name) -> QCoro::Task<void> {
            sent << name;
            if (name == QLatin1String("/SignInView"))
                sink(QStringLiteral("/DashboardView"));
            co_return;
        },
        [&] { return &window; });
    sink(QStringLiteral("/FirstView"));
    sink(QStringLiteral("/SignInView"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.isEmpty()) << "sent before the window drew a frame";

    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 2; }, 5000));
    // Gives the nested "/DashboardView" a chance to come too early; the list must still hold two
    // names.
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, (QStringList{"/FirstView", "/SignInView"}));

    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 3; }, 5000));
    EXPECT_EQ(sent, (QStringList{"/FirstView", "/SignInView", "/DashboardView"}));
}
