// The setup panels: the modal panel follows the bound run and can always be
// left; the runtimes table shows each component and runs one operation at a
// time.

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "infra/clock/app_clock.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "services/runtime/runtime_component_drivers.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/popup/runtime_bootstrap_panel_widget.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"
#include "widgets/popup/runtime_setup_dialog_widget.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QFrame>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;

// The target version label is looked up from the component, so a test can vary the status, the
// installed version, the progress and the detail but not the target. The defaults stand for a
// component with nothing installed, no progress and no message.
OrvaneRuntimeTaskItem item(C c, S s, std::optional<QString> version = std::nullopt, double progress = 0,
                           std::optional<QString> detail = std::nullopt)
{
    return OrvaneRuntimeTaskItem(c, s, OrvaneRuntimeComponents::requiredVersionLabel(c), version, progress, detail);
}

TEST(RuntimeTaskProgressRow, TrailingAndDetailTexts)
{
    struct Row {
        OrvaneRuntimeTaskItem item;
        std::optional<QString> override;
        QString trailing;
        QString detail;
    };
    // A percentage wins over the override: running at 0.42 gives "42%" although "Removing…" is
    // passed. At progress 0 the override is shown if there is one, else the status's own word. The
    // detail is not always passed through either: "Working" on a running item at 0 gives an empty
    // text, while "3 mb left" on a checking item stays.
    const Row rows[] = {
        {item(C::nodeJs, S::running, std::nullopt, 0.42, QStringLiteral("19.0 MB / 45.0 MB")), QStringLiteral("Removing…"),
         QStringLiteral("42%"), QStringLiteral("19.0 MB / 45.0 MB")},
        {item(C::nodeJs, S::running, std::nullopt, 0, QStringLiteral("Working")), std::nullopt, QStringLiteral("Installing…"), QString()},
        {item(C::nodeJs, S::checking, std::nullopt, 0, QStringLiteral("3 mb left")), QStringLiteral("Removing…"),
         QStringLiteral("Removing…"), QStringLiteral("3 mb left")},
        {item(C::git, S::failed, std::nullopt, 0, QStringLiteral("Bad state: no git")), std::nullopt, QStringLiteral("Failed"),
         QStringLiteral("Bad state: no git")},
        {item(C::git, S::ready, QStringLiteral("2.39.5"), 1, QStringLiteral("Git ready")), std::nullopt, QString(), QStringLiteral("Git ready")},
    };
    for (const Row& row : rows) {
        RuntimeTaskProgressRow widget(row.item, row.override);
        EXPECT_EQ(widget.trailingText(), row.trailing);
        EXPECT_EQ(widget.detailText(), row.detail);
    }
}

TEST(RuntimeTaskProgressRow, ASkippedComponentSaysSkippedOnce)
{
    // Counts occurrences over all labels, so two labels with the word, or one label holding it
    // twice, both fail. The row is never shown, so isVisible() would be false for each label;
    // isHidden() is true just for those the row hid itself.
    const auto skippedShown = [](const OrvaneRuntimeTaskItem& item) {
        RuntimeTaskProgressRow widget(item);
        int count = 0;
        for (const QLabel* label : widget.findChildren<QLabel*>())
            if (!label->isHidden())
                count += int(label->text().count(QStringLiteral("Skipped")));
        return count;
    };
    // Here the version field holds the word "skipped" instead of a number. The total has to be 1
    // with the driver's detail text and without it.
    EXPECT_EQ(skippedShown(item(C::nextJs, S::ready, QStringLiteral("skipped"), 1, RuntimeComponentDrivers::androidWithoutJavaDetail)), 1);
    EXPECT_EQ(skippedShown(item(C::nextJs, S::ready, QStringLiteral("skipped"), 1)), 1);
    // The counterpart: a real version number is shown with a "v" in front.
    RuntimeTaskProgressRow ready(item(C::git, S::ready, QStringLiteral("2.39.5"), 1, QStringLiteral("Git ready")));
    EXPECT_EQ(ready.versionText(), "v2.39.5");
}

TEST(RuntimeBootstrapPanel, FollowsTheRunAndCanAlwaysBeLeft)
{
    ControllerRuntimeInstall controller;
    int cancels = 0;
    int pauses = 0;
    OrvaneRuntimeBootstrapState state;
    state.items = {item(C::nodeJs, S::running, std::nullopt, 0.5), item(C::git, S::ready, QStringLiteral("2.39.5"), 1)};
    state.detail = QStringLiteral("Working on Node.js…");
    controller.bind(state, false,
                    [&]() -> QCoro::Task<void> {
                        ++cancels;
                        co_return;
                    },
                    [&]() -> QCoro::Task<void> {
                        ++pauses;
                        co_return;
                    });
    // The panel is built after bind(), so it has to pick up a run that is already there, not just
    // later changes.
    RuntimeBootstrapPanel panel(controller);
    EXPECT_EQ(panel.rowCount(), 2);
    EXPECT_EQ(panel.shell()->findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle"))->text(),
              QStringLiteral("Working on Node.js…"));
    EXPECT_EQ(panel.pauseButton()->text(), QStringLiteral("Pause"));
    // The callback is a coroutine and the label is read after the event loop has drained. The test
    // does not touch the state between the clicks, so the change from "Pause" to "Resume" and back
    // comes from the clicks alone.
    panel.pauseButton()->click();
    drainEvents();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(panel.pauseButton()->text(), QStringLiteral("Resume"));
    panel.pauseButton()->click();
    drainEvents();
    EXPECT_EQ(panel.pauseButton()->text(), QStringLiteral("Pause"));

    // The close button cancels a bound run.
    panel.shell()->pressClose();
    drainEvents();
    EXPECT_EQ(cancels, 1);
    // With nothing bound it is still enabled and the panel shows no rows.
    controller.clear();
    // The same panel goes from 2 rows to 0, so it must follow the controller instead of keeping
    // the state it was built with.
    EXPECT_EQ(panel.rowCount(), 0);
    EXPECT_TRUE(panel.shell()->config().closeEnabled);
}

TEST(RuntimeSetupPanel, RowsAndOneOperationAtATime)
{
    // Ripgrep's reinstall waits until the test lets it finish.
    RuntimeComponentDriver slow = RuntimeComponentDrivers::driverFor(C::ripgrep);
    bool release = false;
    int reinstalls = 0;
    // The captures live in the lambda object, not in the coroutine's frame, so the function object
    // has to outlive the wait. That is why the drivers are reset at the very end, after the
    // operation has finished.
    slow.reinstall = [&](RuntimeStepReport report) -> QCoro::Task<void> {
        ++reinstalls;
        report(0.3, QStringLiteral("1.2 MB / 4.0 MB"));
        // Each delay suspends the coroutine and gives control back to the event loop, which lets
        // the test look at the panel in the middle of the operation.
        while (!release) {
            auto tick = AppClock::instance().delay(std::chrono::milliseconds(10));
            co_await tick;
        }
    };
    // The driver table is shared by the whole process, so the replacement must be in place before
    // the click and be taken out again at the end.
    RuntimeComponentDrivers::setDriverForTesting(C::ripgrep, slow);

    RuntimeSetupPanel panel;
    OrvaneRuntimeBootstrapState state;
    state.items = {item(C::nodeJs, S::pending), item(C::ripgrep, S::ready, QStringLiteral("14.1.1"), 1)};
    panel.showState(state);
    // Searches the panel afresh on each call, so no pointer is kept to a button that a redraw may
    // have replaced.
    auto actions = [&](const QString& tooltip) {
        QList<QToolButton*> found;
        for (QToolButton* button : panel.findChildren<QToolButton*>())
            if (button->toolTip() == tooltip)
                found << button;
        return found;
    };
    // The pending Node.js row gives the one Install button; the ready ripgrep row gives the one
    // Reinstall and the one Uninstall.
    EXPECT_EQ(actions(QStringLiteral("Install")).size(), 1);
    EXPECT_EQ(actions(QStringLiteral("Reinstall")).size(), 1);
    EXPECT_EQ(actions(QStringLiteral("Uninstall")).size(), 1);
    auto hasText = [&](const QString& text) {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(hasText(QStringLiteral("Not installed")));
    EXPECT_TRUE(hasText(QStringLiteral("target 22.13.1")));
    EXPECT_TRUE(hasText(QStringLiteral("v14.1.1")));

    // Reinstall runs; while it does, the row shows the engine's progress and
    // every other action is disabled.
    actions(QStringLiteral("Reinstall")).first()->click();
    drainEvents();
    EXPECT_EQ(panel.busyComponent(), C::ripgrep);
    EXPECT_TRUE(hasText(QStringLiteral("30%")));
    for (QToolButton* button : panel.findChildren<QToolButton*>())
        EXPECT_FALSE(button->isEnabled());
    // Node.js still has its real driver here, so this call must be turned away and not start a
    // real installation.
    auto second = panel.reinstall(C::nodeJs);
    EXPECT_EQ(panel.busyComponent(), C::ripgrep) << "a second operation does not start";
    release = true;
    QElapsedTimer elapsed;
    elapsed.start();
    // The 20 second limit turns an operation that hangs into a failed expectation below instead of
    // a test run that never ends.
    while (panel.busyComponent() && elapsed.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(panel.busyComponent());
    EXPECT_EQ(reinstalls, 1);
    EXPECT_FALSE(panel.error()) << panel.error()->toStdString();
    RuntimeComponentDrivers::resetForTesting();
}

// An install that fails (no network for the Flutter SDK) is told above the
// table with what the user can do; the table stays.
TEST(RuntimeSetupPanel, AFailedInstallSaysWhatToDoAndKeepsTheTable)
{
    RuntimeComponentDriver failing = RuntimeComponentDrivers::driverFor(C::flutterSdk);
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore stored in the task and comes out where the task is awaited, not from
    // the call itself.
    failing.reinstall = [](RuntimeStepReport) -> QCoro::Task<void> {
        throw RuntimeInstallException(QStringLiteral("Could not read Flutter releases metadata."));
        co_return;
    };
    RuntimeComponentDrivers::setDriverForTesting(C::flutterSdk, failing);
    RuntimeSetupPanel panel;
    OrvaneRuntimeBootstrapState state;
    state.items = {item(C::flutterSdk, S::pending), item(C::git, S::ready, QStringLiteral("2.39.2"), 1)};
    panel.showState(state);
    runTask(panel.reinstall(C::flutterSdk));
    ASSERT_TRUE(panel.error());
    // The exception's own sentence stands in the middle, between the panel's statement about the
    // component and its advice.
    EXPECT_TRUE(panel.error()->startsWith("Flutter SDK is not installed and could not be set up. Could not read "
                                          "Flutter releases metadata. Install the Flutter SDK from "))
        << panel.error()->toStdString();
    EXPECT_FALSE(panel.error()->contains("Bad state"));
    EXPECT_TRUE(panel.error()->endsWith("then install it again.")) << "the table's retry is its Install button";
    QFrame* table = panel.findChild<QFrame*>(QStringLiteral("orvane.runtimeTable"));
    ASSERT_TRUE(table) << "the table stays under the failure";
    EXPECT_GE(table->findChildren<QWidget*>(QStringLiteral("orvane.runtimeRow")).size(), 2);
    RuntimeComponentDrivers::resetForTesting();
}

} // namespace
