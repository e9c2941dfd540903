/*
 * Checks the preview toolbar's buttons through a run, and the target chip's choice of platform or
 * device. Fakes stand in for the project, the web preview and the device list, and record what the
 * widgets ask of them. Time and frames move only when a test moves them, so device list ages and
 * calls put off to the next frame can be checked step by step. Work started by a click or an
 * update is finished with drainEvents before the result is read.
 */
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/preview/device_manager_dialog.h"
#include "widgets/preview/preview_target_platform_dropdown.h"

#include "controller/debug_controller/controller_debug.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"

#include "support/debug_controller_fakes.h"
#include "support/device_manager_fakes.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using P = PreviewTargetPlatform;

namespace {

// Never has a reading, so the performance controller can run in the toolbar test without a build
// process to measure.
class NoBuildStats final : public PreviewBuildStatsSource {
public:
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        co_return std::nullopt;
    }
};

// Plain fields that announce nothing: after changing one, a test has to call the toolbar's refresh
// before the buttons follow.
class FakeToolbarContext final : public PreviewRunToolbarContext {
public:
    std::optional<QString> folder = u"/p/site"_s;
    bool busy = false;
    std::optional<QString> projectFolder() const override { return folder; }
    std::optional<QString> projectTypeId() const override { return u"web_basic"_s; }
    bool isFlutterProject() const override { return false; }
    bool assistantBusy() const override { return busy; }
};

// The tooltips of the toolbar's buttons, "!" after those that do not react.
QStringList buttonsOf(const QWidget& toolbar)
{
    QStringList out;
    for (const auto* button : toolbar.findChildren<IdePanelHeaderIconButton*>())
        if (button->isVisible())
            out << button->toolTip() + (button->isButtonEnabled() ? u""_s : u"!"_s);
    return out;
}

void pressButton(const QWidget& toolbar, const QString& tooltip)
{
    // If no visible button has this tooltip, nothing happens and no failure is raised; only the
    // caller's next expectations reveal it.
    for (auto* button : toolbar.findChildren<IdePanelHeaderIconButton*>())
        if (button->isVisible() && button->toolTip() == tooltip)
            QTest::mouseClick(button, Qt::LeftButton);
}

class FakeTargetDevices final : public PreviewTargetDevices {
public:
    QList<FlutterDevice> devices{{u"emu-1"_s, u"Pixel 7"_s, u"android-x64"_s, true}};
    // The device chosen for each project root. A missing key means that no device is chosen and
    // the platform target applies.
    QMap<QString, QString> chosen;
    // Counts the requests for the list, which is how the tests tell a fresh load from a kept list.
    int listings = 0;

    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        ++listings;
        QList<FlutterDevice> listed = devices; // a copy: the member stays
        co_return listed;
    }
    std::optional<QString> selectedDevice(const QString& root) override
    {
        if (chosen.contains(root))
            return chosen.value(root);
        return std::nullopt;
    }
    void selectDevice(const std::optional<QString>& id, const QString& root) override
    {
        if (id)
            chosen.insert(root, *id);
        else
            chosen.remove(root);
    }
};

} // namespace

TEST(PreviewRunToolbar, ButtonsFollowTheRunAndTheAssistant)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // The test keeps its own pointer to the web preview so that it can later open the gate the
    // start waits at.
    auto web = std::make_shared<FakeDebugWebPreview>();
    // Declared before the debug controller and the toolbar, which both use it, so it is destroyed
    // after them.
    ControllerPreviewPerformance performance(std::make_shared<NoBuildStats>());
    ControllerDebug debug({std::make_shared<FakeDebugProjectRoots>(), web, std::make_shared<FakeDebugFlutterTool>()},
                          &performance);
    auto context = std::make_shared<FakeToolbarContext>();
    PreviewRunToolbarWidget toolbar(P::chrome, false, debug, performance, context);
    toolbar.show();
    drainEvents();
    EXPECT_EQ(toolbar.statusLabel(), "Ready");
    EXPECT_EQ(buttonsOf(toolbar), (QStringList{u"Run preview"_s, u"Stop preview!"_s}));

    context->busy = true;
    toolbar.refresh();
    drainEvents();
    EXPECT_EQ(buttonsOf(toolbar), (QStringList{u"Run preview!"_s, u"Stop preview!"_s}));
    context->busy = false;
    toolbar.refresh();
    drainEvents();

    // Only growth is checked, so the test does not depend on how often the panel was revealed
    // before.
    const int reveals = performance.revealCount();
    pressButton(toolbar, u"Run preview"_s);
    drainEvents();
    EXPECT_GT(performance.revealCount(), reveals); // the panel comes into view first
    EXPECT_EQ(toolbar.statusLabel(), "Preparing");
    // While the start is pending there is neither Run nor Refresh, and Stop now reacts.
    EXPECT_EQ(buttonsOf(toolbar), QStringList{u"Stop preview"_s});

    // The run stays at "Preparing" until this gate is settled, which is what makes that state
    // observable above.
    web->gate.settle(true);
    drainEvents();
    EXPECT_EQ(toolbar.statusLabel(), "Live");
    EXPECT_EQ(buttonsOf(toolbar), (QStringList{u"Refresh preview"_s, u"Stop preview"_s}));

    pressButton(toolbar, u"Stop preview"_s);
    drainEvents();
    EXPECT_EQ(toolbar.statusLabel(), "Stopped");
    EXPECT_EQ(buttonsOf(toolbar), (QStringList{u"Run preview"_s, u"Stop preview!"_s}));
}

TEST(PreviewTargetChip, APickedTargetClearsTheDeviceAndAPickedDeviceKeepsTheTarget)
{
    ManualFrameScheduler frames;
    FakeClock clock;
    FakeClockScope scope(clock);
    auto devices = std::make_shared<FakeTargetDevices>();
    PreviewTargetPlatformDropdown chip(devices, deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>()));
    QList<P> reported;
    chip.setTargets({P::chrome, P::firefox});
    // The arguments are the current target, whether it may be switched, the callback for a new
    // target, the project folder and whether the project can run on devices.
    chip.update(P::chrome, true, [&](P target) { reported << target; }, u"/p/app"_s, true);
    drainEvents();
    EXPECT_EQ(chip.label(), "Chrome (web)");

    // A device id is stored for the folder, while a platform, picked below, goes to the callback.
    // The label shows the device as long as one is chosen.
    PreviewTargetPlatformDropdown::Testing::pick(chip, u"emu-1"_s);
    EXPECT_EQ(devices->chosen.value(u"/p/app"_s), "emu-1");
    EXPECT_TRUE(reported.isEmpty()); // the editor's target stays
    EXPECT_EQ(chip.label(), "Pixel 7");

    PreviewTargetPlatformDropdown::Testing::pick(chip, P::chrome);
    EXPECT_FALSE(devices->chosen.contains(u"/p/app"_s));
    EXPECT_EQ(reported, QList<P>{P::chrome}); // reported even though it was the target
    EXPECT_EQ(chip.label(), "Chrome (web)");

    PreviewTargetPlatformDropdown::Testing::pick(chip, P::ios); // needs Xcode: refused
    EXPECT_EQ(reported, QList<P>{P::chrome});
}

TEST(PreviewTargetChip, DeviceListsAreKeptTenSecondsUnlessForced)
{
    ManualFrameScheduler frames;
    FakeClock clock;
    FakeClockScope scope(clock);
    auto devices = std::make_shared<FakeTargetDevices>();
    PreviewTargetPlatformDropdown chip(devices, deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>()));
    chip.update(P::chrome, true, [](P) {}, u"/p/app"_s, true);
    drainEvents();
    EXPECT_EQ(devices->listings, 1); // a new chip always loads

    const auto load = [&](bool force) { awaitReal(PreviewTargetPlatformDropdown::Testing::refreshDevices(chip, force)); };
    // One millisecond short of the limit, so the kept list still serves. Only the forced load that
    // follows asks again.
    clock.advance(std::chrono::milliseconds(9999));
    load(false);
    EXPECT_EQ(devices->listings, 1);
    load(true);
    EXPECT_EQ(devices->listings, 2);
    // Exactly ten seconds after the last load the list is already too old, while 9999 ms was not.
    clock.advance(std::chrono::seconds(10));
    load(false);
    EXPECT_EQ(devices->listings, 3);

    chip.update(P::chrome, true, [](P) {}, u"/p/other"_s, true); // a new folder forces a load
    drainEvents();
    EXPECT_EQ(devices->listings, 4);
    chip.update(P::chrome, true, [](P) {}, u"/p/other"_s, true); // the same folder within 10 s: none
    drainEvents();
    EXPECT_EQ(devices->listings, 4);

    PreviewTargetPlatformDropdown web(devices, deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>())); // a web project never lists devices
    web.update(P::chrome, true, [](P) {}, u"/p/site"_s, false);
    drainEvents();
    EXPECT_EQ(devices->listings, 4);
}

TEST(PreviewTargetChip, ANormalisedTargetIsReportedAfterTheFrame)
{
    ManualFrameScheduler frames;
    auto devices = std::make_shared<FakeTargetDevices>();
    QList<P> reported;
    {
        // The inner block ends the chip's life before the last frame is pumped; `frames` and
        // `reported` lie outside it and live on.
        PreviewTargetPlatformDropdown chip(devices, deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>()));
        chip.update(P::edge, false, [&](P target) { reported << target; }, {}, false);
        // Edge is replaced at once in the label, but the callback hears of it only at the next
        // frame, so the caller is never called back from inside its own update. The label has no
        // "(web)" because this project does not use devices.
        EXPECT_EQ(chip.label(), "Chrome");
        EXPECT_EQ(chip.toolTip(), "Stop the preview to switch target");
        EXPECT_TRUE(reported.isEmpty());
        frames.pumpFrames(1);
        EXPECT_EQ(reported, QList<P>{P::chrome});

        chip.update(P::chrome, true, [&](P target) { reported << target; }, {}, false);
        frames.pumpFrames(1);
        EXPECT_EQ(reported, QList<P>{P::chrome}); // nothing to normalise
        // Leaves a report waiting for a frame that comes only after the chip is destroyed.
        chip.update(P::windows, true, [&](P target) { reported << target; }, {}, false);
    }
    frames.pumpFrames(1); // the chip is gone: its call is skipped
    EXPECT_EQ(reported, QList<P>{P::chrome});
}

TEST(PreviewTargetChip, TheDeviceManagerRowClosesTheMenuWithoutAPickAndTheDevicesReloadAfterTheDialog)
{
    ManualFrameScheduler frames;
    FakeClock clock;
    FakeClockScope scope(clock);
    auto devices = std::make_shared<FakeTargetDevices>();
    // A choice is stored beforehand, so a platform pick made by mistake would show up as its
    // removal.
    devices->chosen.insert(u"/p/app"_s, u"emu-1"_s);
    QWidget window;
    window.resize(1024, 680);
    // The window is the parent and deletes the chip, so it needs no owner of its own here.
    auto* chip = new PreviewTargetPlatformDropdown(devices, deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>()),
                                                   &window);
    chip->move(40, 40);
    QList<P> reported;
    chip->update(P::chrome, true, [&](P target) { reported << target; }, u"/p/app"_s, true);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    drainEvents();

    QTest::mouseClick(chip, Qt::LeftButton);
    drainEvents();
    // Closing may delete the menu, and a QPointer then becomes null instead of dangling. That is
    // why both a deleted and a hidden menu are accepted below.
    const QPointer<OrvaneModalRoute> menu = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(menu, nullptr);
    auto* row = menu->findChild<OrvanePopupMenuActionRow*>(u"preview-target-device-manager"_s);
    ASSERT_NE(row, nullptr);
    // Taken with the menu already open, so loads caused by showing the chip or opening the menu
    // are not counted.
    const int listed = devices->listings;
    QTest::mouseClick(row->inkWell(), Qt::LeftButton, {}, row->inkWell()->rect().center());
    drainEvents();

    // The topmost route must now be a different one: the menu has made way for the dialog.
    OrvaneModalRoute* dialog = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog, menu.data()) << "the row closes the menu";
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
    auto* shell = dialog->findChild<DeviceManagerDialog*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->titleLabel()->text(), "Device Manager");
    // No pick: the device choice and the editor's target stay.
    EXPECT_EQ(devices->chosen.value(u"/p/app"_s), "emu-1");
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(devices->listings, listed + 1) << "the closed menu forces a load";

    shell->pressClose();
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::topOf(&window), nullptr);
    // Both loads come although no fake time has passed, so a kept list would otherwise have
    // served. Devices may have changed while the dialog was open.
    EXPECT_EQ(devices->listings, listed + 2) << "the closed dialog forces another";
}
