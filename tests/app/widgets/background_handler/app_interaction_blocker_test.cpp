/*
 * Checks when the layer for a lost connection covers a screen and what it does to focus, keys and
 * clicks. The first test covers the bare decision; the others build a real blocker around a small
 * screen and drive it through its four sources: network, update, open modals and application
 * lifecycle. Any of them can change the result, so the tests alter one source at a time and then
 * look at the layer and at the focus. Focus changes arrive through the event loop, so events are
 * drained before the focus is checked.
 */
#include "controller/app_wiring/network_wiring.h"
#include "controller/network_controller/controller_network.h"
#include "infra/navigation/navigation_modal_observer.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/background_handler/app_interaction_blocker.h"
#include "widgets/common/orvane_dialog/orvane_confirm_dialog.h"

#include "support/app_update_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/common/dialog/orvane_modal_route.h"

#include <gtest/gtest.h>

namespace {

// The arguments are: known to be offline, the update phase, and whether an exit dialog is open.
// One row gives true; the others each change one argument from it.
TEST(AppInteractionBlocker, BlocksOnlyWhenOfflineIsKnownTheUpdateIsIdleAndNoExitDialogIsOpen)
{
    using Phase = AppUpdatePhase;
    EXPECT_TRUE(AppInteractionBlocker::shouldBlock(true, Phase::idle, false));
    EXPECT_FALSE(AppInteractionBlocker::shouldBlock(false, Phase::idle, false));
    EXPECT_FALSE(AppInteractionBlocker::shouldBlock(true, Phase::idle, true));
    // These are the phases other than idle, and each one alone is enough to keep the layer away.
    for (Phase phase : {Phase::updateRequired, Phase::waitingForAi, Phase::downloading, Phase::installing,
                        Phase::relaunching, Phase::failed})
        EXPECT_FALSE(AppInteractionBlocker::shouldBlock(true, phase, false));
}

class AppInteractionBlockerTest : public ::testing::Test {
protected:
    AppInteractionBlockerTest()
    {
        // The screen has one widget for keys and one for clicks, so input that gets past the
        // blocker shows up as text in the field or as a higher count.
        auto* screen = new QWidget();
        auto* layout = new QVBoxLayout(screen);
        field = new QLineEdit(screen);
        button = new QPushButton(QStringLiteral("Go"), screen);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        layout->addWidget(field);
        layout->addWidget(button);
        // The blocker gets plain addresses of fixture members. They are declared before the
        // window, so they outlive the blocker, which the window deletes.
        AppInteractionBlocker::Sources sources{&network, &update, &modals, &lifecycle};
        blocker = new AppInteractionBlocker(screen, sources, &window);
        auto* windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        windowLayout->addWidget(blocker);
        window.resize(1024, 680);
        window.show();
        // Qt reports a focus widget only in an active window. Without this, the later checks for
        // "no focus" would pass for the wrong reason.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        drainEvents();
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    ControllerNetwork network{AppWiring::networkNeighbours()};
    ControllerAppUpdate update{std::make_shared<FakeAppUpdateNeighbours>()};
    NavigationModalObserver modals;
    AppLifecycleHelper lifecycle;
    QWidget window;
    AppInteractionBlocker* blocker = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
};

TEST_F(AppInteractionBlockerTest, LosingTheConnectionCoversTheWindowAndTakesTheFocus)
{
    ASSERT_TRUE(field->hasFocus());
    EXPECT_FALSE(blocker->isBlocking()); // no status known yet
    EXPECT_EQ(blocker->offlineLayer(), nullptr); // built when first needed

    network.onStatusChanged(ConnectivityStatus::disconnected);
    EXPECT_TRUE(blocker->isBlocking());
    EXPECT_TRUE(blocker->offlineLayer()->isVisible());
    // The layer is as large as the blocker itself, so no strip of the screen stays within reach.
    EXPECT_EQ(blocker->offlineLayer()->geometry(), blocker->rect());
    drainEvents(); // focus goes after the frame
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    // Sends keys once to the window and once straight to the field, so both the missing focus and
    // the field's own refusal are tested.
    QTest::keyClicks(&window, QStringLiteral("abc"));
    field->setFocus(); // a screen asking for focus does not get it
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_TRUE(field->text().isEmpty());
    // QTest delivers a click to the widget it is given, so the target is the layer, at the point
    // where the button lies beneath it. The click must end there and not be passed on.
    QTest::mouseClick(blocker->offlineLayer(), Qt::LeftButton, {},
                      button->mapTo(blocker, button->rect().center()));
    EXPECT_EQ(clicks, 0);

    network.onStatusChanged(ConnectivityStatus::connected);
    EXPECT_FALSE(blocker->isBlocking());
    // The layer is hidden, not deleted, so the pointer stays valid for the next loss of
    // connection.
    EXPECT_FALSE(blocker->offlineLayer()->isVisible());
    EXPECT_FALSE(field->hasFocus()); // nothing is restored
    // click() has no effect on a disabled button, so this also shows that the screen is enabled
    // again.
    button->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(AppInteractionBlockerTest, AnOpenQuitConfirmationKeepsTheLayerAway)
{
    OrvaneNavigator::Options options;
    options.routes.insert(AppRoutes::dashboardView, [](const QVariant&) { return new QWidget(); });
    options.initialRoute = AppRoutes::dashboardView;
    // The navigator reports its modals to the same observer that the blocker reads; this is how
    // the blocker learns of the exit dialog.
    options.observers = {&modals};
    options.key = &NavigationService::navigatorKey();
    OrvaneNavigator navigator(options);

    OrvaneConfirmDialogRequest request;
    request.title = QStringLiteral("Close Orvane Rezidez?");
    request.confirmLabel = QStringLiteral("Yes");
    request.routeName = AppRoutes::workspaceExitModal;
    std::optional<bool> answer;
    // The lambda has a name because its coroutine reaches the captured variables through the
    // lambda object, which must therefore live until the task has finished.
    const auto ask = [&]() -> QCoro::Task<void> {
        auto showNavigatorConfirmDialogTask = showNavigatorConfirmDialog(field, request);
        answer = co_await showNavigatorConfirmDialogTask;
    };
    auto task = ask();
    drainEvents();
    EXPECT_EQ(modals.workspaceExitCount(), 1);

    network.onStatusChanged(ConnectivityStatus::disconnected);
    // Offline and idle, but the exit dialog is open, so the user can still answer it.
    EXPECT_FALSE(blocker->isBlocking());

    OrvaneModalRoute* dialog = OrvaneModalRoute::topOf(field->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isEnabled());
    // Closing without a value counts as "no", so the answer is false and not empty.
    dialog->pop();
    runTask(std::move(task));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(modals.workspaceExitCount(), 0);
    // No new network status was sent: the closing dialog alone makes the blocker decide again.
    EXPECT_TRUE(blocker->isBlocking()); // still offline once the dialog has closed
}

TEST_F(AppInteractionBlockerTest, ResumingWhileOfflineClearsFocusAgain)
{
    lifecycle.checkAppLifeCycle();
    network.onStatusChanged(ConnectivityStatus::disconnected);
    drainEvents();
    // A field on the blocked screen could not take the focus, so this one sits directly in the
    // window to give the resume something to clear.
    auto* other = new QLineEdit(&window); // outside the blocked screen
    other->show();
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    // The connection does not change here, so the focus is cleared by the resume alone.
    lifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
