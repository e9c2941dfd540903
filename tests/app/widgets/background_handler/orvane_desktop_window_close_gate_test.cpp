#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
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

class CloseGateTest : public ::testing::Test {
protected:
    CloseGateTest()
    {
        OrvaneNavigator::Options options;
        options.routes.insert(AppRoutes::dashboardView, [](const QVariant&) { return new QWidget(); });
        options.initialRoute = AppRoutes::dashboardView;
        options.key = &NavigationService::navigatorKey();
        screens = std::make_unique<OrvaneNavigator>(options);
        manager.preventClose = true;
    }
    ~CloseGateTest() override { OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested(nullptr); }

    OrvaneDesktopWindowCloseGate::Hooks hooks()
    {
        OrvaneDesktopWindowCloseGate::Hooks h;
        h.hasPendingAiWork = [this] { return aiBusy; };
        h.abortActiveTurnsForWorkspaceLeave = [this]() -> QCoro::Task<void> {
            steps << "abort turns";
            if (abortFails)
                throw std::runtime_error("abort failed");
            co_return;
        };
        h.confirm = [this](QWidget* context, OrvaneConfirmDialogRequest request) -> QCoro::Task<bool> {
            EXPECT_NE(context, nullptr);
            requests.push_back(request);
            auto getTask = answer.get();
            co_return co_await getTask;
        };
        auto& t = h.terminate;
        t.dismissTaskProgress = [this] { steps << "dismiss progress"; };
        t.stopAllPreviewBuilds = [this]() -> QCoro::Task<void> {
            steps << "stop previews";
            co_return;
        };
        t.stopEditorLockSession = [this]() -> QCoro::Task<void> {
            steps << "stop lock";
            auto getTask2 = lockStop.get();
            co_await getTask2;
        };
        t.stopEditorPresenceSession = [this]() -> QCoro::Task<void> {
            steps << "stop presence";
            co_return;
        };
        t.liftClosePrevention = [this] {
            steps << "lift prevention";
            manager.setPreventClose(false);
        };
        t.exitApplication = [this] { steps << "exit application"; };
        t.destroyWindow = [this] {
            steps << "destroy window";
            throw std::runtime_error("already gone"); // ignored
        };
        t.endProcess = [this](int code) { steps << QStringLiteral("end process %1").arg(code); };
        return h;
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    FakeWindowManager manager;
    std::unique_ptr<OrvaneNavigator> screens;
    bool aiBusy = false, abortFails = false;
    std::vector<OrvaneConfirmDialogRequest> requests;
    PendingResult<bool> answer;
    PendingVoid lockStop;
    QStringList steps;
};

const QStringList fullQuit = {"dismiss progress", "stop previews", "stop lock",      "stop presence",
                              "lift prevention",  "exit application", "destroy window", "end process 0"};

TEST_F(CloseGateTest, PlainConfirmationQuitsInOrderWithExitCodeZero)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    manager.requestClose();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Close Orvane Rezidez?");
    EXPECT_EQ(requests[0].message, "Are you sure you want to close the app?");
    EXPECT_EQ(requests[0].confirmLabel, "Yes");
    EXPECT_EQ(requests[0].cancelLabel, "No");
    EXPECT_EQ(requests[0].routeName, AppRoutes::workspaceExitModal);
    EXPECT_TRUE(steps.isEmpty());

    lockStop.complete();
    answer.complete(true);
    drainEvents();
    EXPECT_EQ(steps, fullQuit);
    EXPECT_FALSE(manager.preventClose);
}

TEST_F(CloseGateTest, DecliningKeepsTheWindowAndClosingPrevented)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    manager.requestClose();
    answer.complete(false);
    drainEvents();
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(manager.preventClose);
}

TEST_F(CloseGateTest, PendingAiWorkAsksFirstAndAbortsTheTurns)
{
    aiBusy = true;
    abortFails = true; // ignored
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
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
    EXPECT_EQ(steps, QStringList{"abort turns"} + fullQuit);
}

TEST_F(CloseGateTest, HangingLockStopIsGivenUpAfterTwoSecondsWithoutThePresenceStop)
{
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    answer.complete(true);
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(steps.last(), "stop lock");
    clock.advance(1999ms);
    EXPECT_EQ(steps.last(), "stop lock");
    clock.advance(1ms);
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
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    manager.requestClose();
    drainEvents();
    EXPECT_EQ(editorQuits, 1);
    EXPECT_TRUE(requests.empty());

    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested(nullptr);
    manager.requestClose();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(CloseGateTest, NothingHappensWithoutANavigator)
{
    screens.reset();
    OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    manager.requestClose();
    drainEvents();
    EXPECT_TRUE(requests.empty());
}

TEST_F(CloseGateTest, GateStopsListeningWhenItGoes)
{
    {
        OrvaneDesktopWindowCloseGate gate(new QWidget(), &manager, hooks());
    }
    manager.requestClose();
    EXPECT_TRUE(requests.empty());
}

} // namespace
