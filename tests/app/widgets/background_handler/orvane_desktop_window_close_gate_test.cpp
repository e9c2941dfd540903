/*
 * Follows a window's close request from the confirmation to the end of the process, with a fake
 * window manager as the source of the request. One recording object plays all the gate's
 * neighbours and writes every step into a list, so a test can compare the whole order of a quit at
 * once. Two pending results, the user's answer and the stop of the editor lock, let a test hold
 * the sequence at those points. The last test covers the object that performs the window's part of
 * a quit.
 */
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/background_handler/desktop_window_exit.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Provides everything a gate needs but not the gate, which each test builds itself. Being a local
// variable, the gate is gone before the neighbours' test data is destroyed.
class CloseGateTest : public ::testing::Test {
protected:
    CloseGateTest()
    {
        OrvaneNavigator::Options options;
        options.routes.insert(AppRoutes::dashboardView, [](const QVariant&) { return new QWidget(); });
        options.initialRoute = AppRoutes::dashboardView;
        // Registers under the application's shared navigator key. Without a navigator the gate
        // asks nothing, as one of the tests shows.
        options.key = &NavigationService::navigatorKey();
        screens = std::make_unique<OrvaneNavigator>(options);
        // Starts as in a running application, so that a test can see whether a quit lifted the
        // prevention or a refusal kept it.
        manager.preventClose = true;
    }
    // The handler is static and would outlive the test, together with its references to local
    // variables, and then decide in the next one.
    ~CloseGateTest() override { OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested(nullptr); }

    // Every neighbour of the gate at once, writing each step into the test's list.
    class Neighbours final : public CloseGateAssistant,
                             public CloseGateQuestions,
                             public CloseGateWork,
                             public CloseGateExit {
    public:
        explicit Neighbours(CloseGateTest& test) : t(test) {}
        bool hasPendingWork() override { return t.aiBusy; }
        QCoro::Task<void> abortActiveTurnsForWorkspaceLeave() override
        {
            // Written before the throw, so the list shows the attempt even when it fails.
            t.steps << "abort turns";
            if (t.abortFails)
                throw std::runtime_error("abort failed");
            co_return;
        }
        QCoro::Task<bool> confirm(QWidget* context, OrvaneConfirmDialogRequest request) override
        {
            EXPECT_NE(context, nullptr);
            // Recorded before the wait, so a test can read the texts while the question is still
            // open.
            t.requests.push_back(request);
            auto getTask = t.answer.get();
            co_return co_await getTask;
        }
        void dismissTaskProgress() override { t.steps << "dismiss progress"; }
        QCoro::Task<void> stopAllPreviewBuilds() override
        {
            t.steps << "stop previews";
            co_return;
        }
        QCoro::Task<void> stopEditorLockSession() override
        {
            t.steps << "stop lock";
            // Suspends until the test completes lockStop. A test that leaves it open gets a stop
            // that hangs.
            auto getTask = t.lockStop.get();
            co_await getTask;
        }
        QCoro::Task<void> stopEditorPresenceSession() override
        {
            t.steps << "stop presence";
            co_return;
        }
        void liftClosePrevention() override
        {
            t.steps << "lift prevention";
            t.manager.setPreventClose(false);
        }
        void exitApplication() override { t.steps << "exit application"; }
        void destroyWindow() override
        {
            t.steps << "destroy window";
            // The step is already in the list, and the sequence must still go on to the end of the
            // process.
            throw std::runtime_error("already gone"); // ignored
        }
        void endProcess(int code) override { t.steps << QStringLiteral("end process %1").arg(code); }

    private:
        CloseGateTest& t;
    };

    // One object serves in all four roles, each through its own interface. Since they share it,
    // the steps of different neighbours land in one list in their true order.
    OrvaneDesktopWindowCloseGate::Neighbours neighbours()
    {
        auto all = std::make_shared<Neighbours>(*this);
        return {all, all, {all, all}};
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    FakeWindowManager manager;
    std::unique_ptr<OrvaneNavigator> screens;
    bool aiBusy = false, abortFails = false;
    std::vector<OrvaneConfirmDialogRequest> requests;
    PendingResult<bool> answer;
    // Left open, it blocks the quit at "stop lock", so a test that expects a complete quit has to
    // complete it.
    PendingVoid lockStop;
    QStringList steps;
};

// Work on the project ends first, then the prevention is lifted, and the window and the process
// come last. Destroying the window before lifting the prevention would change the list and break
// the comparison.
const QStringList fullQuit = {"dismiss progress", "stop previews", "stop lock",      "stop presence",
                              "lift prevention",  "exit application", "destroy window", "end process 0"};

TEST_F(CloseGateTest, PlainConfirmationQuitsInOrderWithExitCodeZero)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    // The question is asked within this call: the request is checked without draining events
    // first.
    manager.requestClose();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Close Orvane Rezidez?");
    EXPECT_EQ(requests[0].message, "Are you sure you want to close the app?");
    EXPECT_EQ(requests[0].confirmLabel, "Yes");
    EXPECT_EQ(requests[0].cancelLabel, "No");
    EXPECT_EQ(requests[0].routeName, AppRoutes::workspaceExitModal);
    // The request alone stops nothing; no step may run before the user has answered.
    EXPECT_TRUE(steps.isEmpty());

    // Completed in advance, so the quit passes the lock stop without waiting for fake time.
    lockStop.complete();
    answer.complete(true);
    drainEvents();
    EXPECT_EQ(steps, fullQuit);
    EXPECT_FALSE(manager.preventClose);
}

TEST_F(CloseGateTest, DecliningKeepsTheWindowAndClosingPrevented)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    manager.requestClose();
    answer.complete(false);
    drainEvents();
    // A refusal leaves no trace at all, not even a dismissed progress display, and the window goes
    // on asking at the next close.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(manager.preventClose);
}

TEST_F(CloseGateTest, PendingAiWorkAsksFirstAndAbortsTheTurns)
{
    aiBusy = true;
    abortFails = true; // ignored
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    manager.requestClose();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "AI is still working");
    EXPECT_EQ(requests[0].message, "Orvane AI is still responding. Quit now — you can retry the message later.");
    EXPECT_EQ(requests[0].confirmLabel, "Quit anyway");
    EXPECT_EQ(requests[0].cancelLabel, "Cancel");
    EXPECT_EQ(requests[0].tone, OrvaneDialogTone::Warning);
    EXPECT_EQ(requests[0].routeName, AppRoutes::workspaceExitModal);

    lockStop.complete();
    answer.complete(true);
    drainEvents();
    // The aborted turns come before everything else, and the exception thrown there costs none of
    // the later steps.
    EXPECT_EQ(steps, QStringList{"abort turns"} + fullQuit);
}

TEST_F(CloseGateTest, HangingLockStopIsGivenUpAfterTwoSecondsWithoutThePresenceStop)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    // The answer is ready before the question, so the quit runs without a stop up to the lock.
    answer.complete(true);
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(steps.last(), "stop lock");
    // Both sides of the limit are tested: after 1999 ms the gate still waits, and with 1 ms more,
    // at 2000 ms, it gives up.
    clock.advance(1999ms);
    EXPECT_EQ(steps.last(), "stop lock");
    clock.advance(1ms);
    // Giving up skips "stop presence" but not the end of the quit: seven steps remain of the usual
    // eight.
    EXPECT_EQ(steps, (QStringList{"dismiss progress", "stop previews", "stop lock", "lift prevention",
                                  "exit application", "destroy window", "end process 0"}));
}

TEST_F(CloseGateTest, TheEditorsHandlerDecidesWhileItIsInstalled)
{
    int editorQuits = 0;
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested([&]() -> QCoro::Task<void> {
        ++editorQuits;
        co_return;
    });
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(editorQuits, 1);
    // The installed handler takes the place of the confirmation: the gate asks nothing and leaves
    // the quit to it.
    EXPECT_TRUE(requests.empty());

    // The same gate goes back to its own question, so it looks the handler up at each request and
    // does not keep the one it started with.
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested(nullptr);
    manager.requestClose();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(CloseGateTest, NothingHappensWithoutANavigator)
{
    // Destroys the navigator before the request, so there is no place where a question could be
    // shown.
    screens.reset();
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    manager.requestClose();
    drainEvents();
    EXPECT_TRUE(requests.empty());
}

TEST_F(CloseGateTest, GateStopsListeningWhenItGoes)
{
    {
        OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, neighbours());
    }
    // The manager outlives the gate. A listener left behind would be called here with a destroyed
    // gate.
    manager.requestClose();
    EXPECT_TRUE(requests.empty());
}

// The application's end of a quit acts on its window while that exists and
// does nothing once it is gone.
TEST(DesktopWindowExit, ActsOnTheWindowOnlyWhileItExists)
{
    auto manager = std::make_unique<FakeWindowManager>();
    manager->preventClose = true;
    // Gets a plain pointer and does not own the manager, which the test destroys further down
    // while this object lives on.
    DesktopWindowExit exit(manager.get());
    exit.liftClosePrevention();
    exit.destroyWindow();
    EXPECT_FALSE(manager->preventClose);
    EXPECT_TRUE(manager->calls.contains("destroy"));

    // From here on the calls have no window to act on, and the test passes if they return quietly.
    manager.reset();
    exit.liftClosePrevention();
    exit.destroyWindow();
    // A window that was missing from the beginning is treated like one that has gone.
    DesktopWindowExit(nullptr).destroyWindow();
}

} // namespace
