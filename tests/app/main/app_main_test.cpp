/*
 * Tests how the application starts, from the order of the entry steps to the first screens. The
 * entry runs against a fake that records each call and can hold back or fail chosen steps, which
 * shows what is awaited and where errors go. Theme and route tests check the application-wide look
 * and the route table. The last test builds the real root view under a fake clock, follows it to
 * the sign-in screen and then asks the window to close.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "main/app_main.h"
#include "main/app_route_table.h"
#include "main/orvane_builder_app.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/navigation/navigation_modal_observer.h"
#include "services/ide/scrivel_editor_warmup_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/launch_screen_holder.h"
#include "infra/navigation_service/app_routes.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/message_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>

#include "widgets/common/dialog/orvane_modal_route.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AppMain, RunPutsTheThemeOnTheApplicationAndRegistersTheKitGallery)
{
    QMainWindow window;
    AppMain::run(&window);

    // Style, palette and font are properties of the application, so they are read from
    // QApplication and not from the window.
    EXPECT_NE(qobject_cast<OrvaneProxyStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeHelper::surface.toQColor());
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Inter"));

    // Text sizes follow the main window's height.
    window.resize(900, 700);
    // The window has not been shown yet, so the size must follow from the resize alone.
    EXPECT_EQ(CustomTextSize::heightOf(), 700.0);
    // 8.4 is 1.2 percent of the height 700; the tolerance allows for floating-point rounding.
    EXPECT_NEAR(CustomTextSize::size10(), 8.4, 1e-9);

    AppMain::ViewFactory gallery = AppMain::screenshotView(QStringLiteral("kit-gallery"));
    ASSERT_TRUE(gallery);
    // The window takes ownership of the gallery and deletes it along with itself.
    window.setCentralWidget(gallery(&window));
    window.resize(1440, 900);
    // Qt has the style polish widgets by the time they are shown, so the cursors can only be
    // checked after this.
    window.show();
    drainEvents();
    EXPECT_FALSE(window.grab().isNull());

    // Every push button in the gallery got the clickable cursor from the style.
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->cursor().shape(), button->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}


using namespace std::chrono_literals;

// Runs the entry against one recording fake. Test bodies set the failure switches and complete the
// pending results, and the fake reads both through its reference to the fixture.
class EntryTest : public ::testing::Test {
protected:
    // Every neighbour of the entry at once, writing what it is asked into the test's list.
    class Neighbours final : public AppMain::EntryWindow,
                             public AppMain::EntryServices,
                             public AppMain::EntryEditorCore,
                             public AppMain::EntryErrors {
    public:
        // Holds a plain reference, so it must not be used after the test object is gone.
        explicit Neighbours(EntryTest& test) : t(test) {}
        void holdFirstFrame() override { t.calls << "hold first frame"; }
        QCoro::Task<void> init() override { return t.awaited("window"); }
        void showRootView() override { t.calls << "root view"; }
        QCoro::Task<void> initFirebase() override { return t.awaited("firebase"); }
        void installCrashHooks() override { t.calls << "crash hooks"; }
        QCoro::Task<void> initGoogleSignIn() override { return t.awaited("google sign-in"); }
        QCoro::Task<void> initStorage() override { return t.awaited("storage"); }
        // Records the start, then stays suspended until the test completes the pending result. The
        // failure switch is read only after that, so a test can still set it once the entry has
        // returned.
        QCoro::Task<void> initAnalytics() override
        {
            t.calls << "analytics started";
            auto getTask = t.analytics.get();
            co_await getTask;
            if (t.analyticsFails)
                throw std::runtime_error("analytics down");
        }
        QCoro::Task<void> preloadFonts() override
        {
            t.calls << "fonts started";
            auto getTask = t.fonts.get();
            co_await getTask;
        }
        QCoro::Task<void> warmup() override
        {
            t.calls << "warm-up started";
            // Goes through the pointer, so a second run can be given a fresh pending result.
            auto getTask = t.warmup->get();
            co_await getTask;
        }
        bool isInitialized() override { return t.editorUp; }
        std::optional<QString> lastError() override { return t.editorError; }
        void reportZoneError(const QString& error, const QString&) override { t.reports << error; }

    private:
        EntryTest& t;
    };

    AppMain::EntryNeighbours steps()
    {
        auto all = std::make_shared<Neighbours>(*this);
        // One object fills all four roles, which puts the calls to different neighbours into a
        // single ordered list.
        return {all, all, all, all};
    }

    // The name is taken by value because a coroutine copies its parameters into its frame, where
    // they outlive the caller's temporary.
    QCoro::Task<void> awaited(QString name)
    {
        calls << name;
        // The step is recorded before it fails, so a failing step still appears in the list.
        // Thrown inside a coroutine, the error reaches the caller when the task is awaited, not at
        // the call.
        if (name == failingStep)
            throw std::runtime_error((name + " failed").toStdString());
        co_return;
    }

    QStringList calls, reports;
    QString failingStep;
    PendingVoid analytics, fonts, firstWarmup;
    PendingVoid* warmup = &firstWarmup;
    bool analyticsFails = false, editorUp = true;
    std::optional<QString> editorError;
};

TEST_F(EntryTest, StepsRunInOrderAndStartedOnesAreNotAwaited)
{
    // Analytics, fonts and warm-up are all still pending when this returns; had the entry awaited
    // one of them, the root view or the return would never come.
    runTask(AppMain::runEntry(steps()));
    EXPECT_EQ(calls, (QStringList{"hold first frame", "window", "firebase", "crash hooks", "google sign-in", "storage",
                                  "analytics started", "fonts started", "root view", "warm-up started"}));
    analyticsFails = true;
    analytics.complete(); // its error reaches the zone and stops nothing
    fonts.complete();
    warmup->complete();
    // Completing the fonts and the warm-up adds no report: only the analytics error is there.
    EXPECT_EQ(reports, QStringList{"analytics down"});
}

TEST_F(EntryTest, FailingAwaitedStepEndsTheEntryThere)
{
    failingStep = "firebase";
    runTask(AppMain::runEntry(steps()));
    EXPECT_EQ(calls, (QStringList{"hold first frame", "window", "firebase"}));
    // The crash hooks come after the failing step and were never installed, yet the error is still
    // reported.
    EXPECT_EQ(reports, QStringList{"firebase failed"});
}

TEST_F(EntryTest, EditorCoreFailureIsOnlyPrinted)
{
    MessageCapture messages;
    // The core is down but gives no error text, so the message falls back to "unknown error".
    editorUp = false;
    runTask(AppMain::runEntry(steps()));
    warmup->complete();
    EXPECT_EQ(messages.startingWith("Orvane Rezidez: Scrivel"),
              QStringList{"Orvane Rezidez: Scrivel failed to initialize — unknown error"});
    editorError = QStringLiteral("libscrivel.so: cannot open shared object file");
    // The first pending result is already complete, so the second run needs its own to be held at
    // the warm-up again.
    PendingVoid again;
    warmup = &again;
    runTask(AppMain::runEntry(steps()));
    again.complete();
    // The capture still holds the first run's message, hence the last one.
    EXPECT_EQ(messages.startingWith("Orvane Rezidez: Scrivel").last(),
              "Orvane Rezidez: Scrivel failed to initialize — libscrivel.so: cannot open shared object file");
    EXPECT_TRUE(reports.isEmpty());
}

TEST(AppRouteTable, ProjectEditorIsGeneratedWithoutTransitionAndOtherNamesGetNone)
{
    const auto editor = AppRouteTable::onGenerateRoute(AppRoutes::projectEditorView, QVariant(QStringLiteral("x")));
    ASSERT_TRUE(editor.has_value());
    EXPECT_EQ(editor->transitionDuration, std::chrono::milliseconds(0));
    // An unknown name and a known view that is not generated here both give an empty result
    // instead of a fallback page.
    EXPECT_FALSE(AppRouteTable::onGenerateRoute(QStringLiteral("/NoSuchView"), {}).has_value());
    EXPECT_FALSE(AppRouteTable::onGenerateRoute(AppRoutes::marketplaceView, {}).has_value());

    const auto routes = AppRouteTable::routes();
    for (const QString& name : {AppRoutes::firstView, AppRoutes::signInView, AppRoutes::dashboardView,
                                AppRoutes::maintenanceView, AppRoutes::noInternetView, AppRoutes::oldAppVersionView})
        EXPECT_TRUE(routes.contains(name)) << name.toStdString();
}

// The root view with the application's start-up behind it: with nobody signed
// in, the start view runs the start-up work and the sign-in screen follows.
TEST(OrvaneBuilderApp, StartsAtTheStartViewAndRoutesToSignIn)
{
    // The clock is put in place before the root view exists, so that the waits of the start-up
    // follow the advances below and not real time.
    FakeClock clock;
    FakeClockScope scope(clock);
    // Held before the root view is built, which is why the launch screen shows at first; nothing
    // in this test releases it, so the start-up itself must.
    appContainer().read(launchScreenHolder).hold();
    // Declared before the window, so it is destroyed after it: the root view belongs to the window
    // and was given a pointer to this manager.
    FakeWindowManager manager;
    QMainWindow window;
    auto* root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::firstView), &window);
    window.setCentralWidget(root);
    EXPECT_TRUE(root->isLaunchScreenShown());
    window.resize(1280, 800);
    window.show();
    // The start-up waits for the editor's warm-up, which starts the editor
    // core and reads its font on worker threads: let it finish first.
    runTask(ScrivelEditorWarmupHelper::warmup());
    // Allows at most 10 * 100 ms, one second of fake time, and stops as soon as sign-in is the
    // only page. A start view left underneath would keep the lists unequal.
    for (int i = 0; i < 10 && root->navigator()->pageNames() != QStringList{AppRoutes::signInView}; ++i)
        clock.advance(100ms);

    EXPECT_FALSE(root->isLaunchScreenShown());
    EXPECT_EQ(root->navigator()->pageNames(), QStringList{AppRoutes::signInView});
    // The navigator's pages and the controller's route stack are separate records of the same
    // state and must agree.
    EXPECT_EQ(appContainer().read(navigatorController).routeStack(), QStringList{AppRoutes::signInView});
    EXPECT_EQ(root->navigator()->topPage()->objectName(), "SignInView");

    // The window's close request reaches the close gate, which asks first.
    manager.preventClose = true;
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(appContainer().read(navigationModalObserver).workspaceExitCount(), 1);
    OrvaneModalRoute* dialog = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->routeName(), OrvaneModalRoute::workspaceExitRouteName);
    // A second close request while the question is open asks nothing more.
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(appContainer().read(navigationModalObserver).workspaceExitCount(), 1);
    dialog->pop();
    drainEvents();
    // Closing the question lowers the count again, so a later close request is not mistaken for a
    // repeated one.
    EXPECT_EQ(appContainer().read(navigationModalObserver).workspaceExitCount(), 0);
    // Dismissing the question is not consent: the window must go on holding back its close.
    EXPECT_TRUE(manager.preventClose);
}

} // namespace
