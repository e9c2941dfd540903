// The device manager over a window: the fake SDK's virtual devices listed and
// launched through the program's emulator engine (the Android launch's watch
// on the test clock), the one-action-at-a-time rule, the hint and the setup
// blocks for what this computer lacks, and the Android SDK download that runs
// on without the dialog.

#include "widgets/preview/device_manager_dialog.h"
#include "widgets/preview/preview_target_platform_dropdown.h"

#include "services/preview/preview_target_platform_helper.h"
#include "services/runtime/flutter_emulators_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"

#include "support/device_manager_fakes.h"
#include "support/fake_android_sdk.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"
#include "support/process_wait.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The macro has to expand to a string literal, because it is joined with "/bin" at compile time.
const QString fixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// A file that cannot be opened reads as an empty string, so a log that was not written fails a
// comparison instead of stopping the test.
QString readDeviceFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Opening for writing alone empties an existing file first, so a call replaces the whole content.
void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

// Finds descendants of `root` by type and object name, and by type alone when no name is given. A
// widget counts when neither it nor a parent below `root` is hidden. `root` must not be null, so
// callers need an open dialog.
template <class W>
QList<W*> shown(const QWidget* root, const QString& name = {})
{
    QList<W*> out;
    // Shown once the dialog is (the page an action replaced is hidden until it goes).
    for (W* widget : root->findChildren<W*>(name))
        if (widget->isVisibleTo(root))
            out << widget;
    return out;
}

// Null means that no button of that name is visible, even if a hidden one exists. Tests use this
// both to find a button and to check that it is gone.
QPushButton* button(const QWidget* root, const QString& name)
{
    const QList<QPushButton*> found = shown<QPushButton>(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// What a button reads.
QString label(const QPushButton* button)
{
    return OrvaneProxyStyle::shownButtonText(button->text());
}

QStringList texts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* label : shown<QLabel>(root))
        if (!label->text().isEmpty())
            out << label->text();
    return out;
}

// The chip's own device list, counted.
class CountedDevices final : public PreviewTargetDevices {
public:
    // Counts the calls of connectedDevices(). The test compares it with an earlier reading and not
    // with a fixed number, as the chip may also list before the launch.
    int listings = 0;
    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        ++listings;
        co_return QList<FlutterDevice>{};
    }
    std::optional<QString> selectedDevice(const QString&) override { return std::nullopt; }
    void selectDevice(const std::optional<QString>&, const QString&) override {}
};

class DeviceManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lookups go through the fixture's `which`, and the FAKE_WHICH_flutter variable set below
        // points it at the flutter in m_tools. The SDK is added before that so the path has
        // something behind it.
        OrvaneShellEnvironmentHelper::setLocatorForTesting(fixtureBin + u"/which"_s);
        m_tools.addFlutterSdk();
        m_tools.setEnv("FAKE_WHICH_flutter", (m_tools.folder() + u"/flutter"_s).toUtf8());
        // The path is handed over although the file does not exist yet. A test that never writes
        // it starts with an empty device list.
        m_tools.setEnv("FAKE_FLUTTER_EMULATORS", emulatorsFile().toUtf8());
        m_tools.setEnv("FAKE_EMULATOR_LOG", emulatorLog().toUtf8());
        m_window.resize(1024, 680);
        // takeNotice() and hasNotice() use the window's messenger without a null check, so it has
        // to be installed before a test runs.
        OrvaneScaffoldMessenger::install(&m_window);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    void TearDown() override
    {
        // Several tests end with the dialog still open. It is closed here, and its remaining
        // events run, while the clock and the fake tools still exist.
        if (OrvaneModalRoute* route = OrvaneModalRoute::topOf(&m_window))
            route->pop();
        drainEvents();
        // A launched emulator outlives the dialog, so its process is killed here. The wait after
        // it lets the engine notice the exit before the temporary folder and the fake tools are
        // removed.
        for (const auto& process : FlutterEmulatorsHelper::Testing::runningLaunches())
            process->kill(SIGKILL);
        EXPECT_TRUE(waitUntil([] { return FlutterEmulatorsHelper::Testing::runningLaunches().isEmpty(); }));
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
    }

    QString emulatorsFile() const { return m_work.path() + u"/emulators.txt"_s; }
    QString emulatorLog() const { return m_work.path() + u"/emulator.log"_s; }

    // Opens the dialog as the program does; the route it opened on.
    OrvaneModalRoute* open(DeviceManagerNeighbours neighbours)
    {
        // m_shown holds one showing at a time, and opening again replaces it. Tests that reopen
        // the dialog close it first.
        m_shown = launch(showDeviceManagerDialog(&m_window, std::move(neighbours)));
        return OrvaneModalRoute::topOf(&m_window);
    }
    // Looks the dialog up afresh at each call and gives null when no route is open or another one,
    // such as the target menu, is on top. After a reopening, a pointer kept from before belongs to
    // the previous dialog.
    DeviceManagerDialog* dialog() const
    {
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&m_window);
        return route ? route->findChild<DeviceManagerDialog*>() : nullptr;
    }
    // Goes through the whole list of routes, so a dialog below another route still counts as open.
    // One that is still listed but no longer isOpen() counts as closed.
    bool closed() const
    {
        for (OrvaneModalRoute* route : OrvaneModalRoute::openRoutes(&m_window))
            if (route->isOpen() && route->findChild<DeviceManagerDialog*>())
                return false;
        return true;
    }
    // Runs events (the test clock stays) until `done` holds.
    bool settle(const std::function<bool()>& done)
    {
        // The step of zero keeps the test clock where it is, so a launch under watch cannot reach
        // its three seconds here. The result says whether `done` was reached, not whether it still
        // holds after the extra round of events.
        const bool reached = driveUntil(m_clock, done, std::chrono::milliseconds(0));
        drainEvents();
        return reached;
    }
    // The null check comes first because the dialog may not be there yet, for instance while the
    // menu that opens it is still on top.
    bool listed() { return settle([this] { return dialog() && !DeviceManagerDialog::Testing::isListing(*dialog()); }); }
    // Gives the ids of the visible rows, so a device that the dialog filters out is missing here.
    // It needs an open dialog, as the lookup goes straight through its pointer.
    QStringList rows() const
    {
        QStringList ids;
        for (const QWidget* row : shown<QWidget>(dialog(), u"deviceManager.row"_s))
            ids << row->property("emulatorId").toString();
        return ids;
    }
    // Snack bars show one after the other: the one showing, taken away so
    // the next one can show.
    bool hasNotice() const { return OrvaneScaffoldMessenger::of(&m_window)->current() != nullptr; }
    QString takeNotice()
    {
        OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(&m_window);
        SnackBarController* current = messenger->current();
        if (!current)
            return {};
        // The text is copied before the bar is removed, since `current` may not outlive the
        // removal. The events after it let a waiting snack bar take its place.
        const QString content = current->snackBar().content;
        messenger->removeCurrentSnackBar();
        drainEvents();
        return content;
    }

    FakeClock m_clock;
    // Declared after m_clock, and so destroyed before it: the scope refers to the clock and must
    // end first.
    FakeClockScope m_clockScope{m_clock};
    QTemporaryDir m_work;
    FakeToolBin m_tools;
    QWidget m_window;
    // Being the last member, it is released first, before the window that the dialog was opened
    // over.
    std::shared_ptr<Launched<void>> m_shown;
};

TEST_F(DeviceManager, TheTargetMenuOpensItOverTheProgramsWiringAndALaunchedDeviceClosesIt)
{
    FakeAndroidSdk sdk;
    // A line holds id, name, maker and platform, parted by bullets. The first field is what rows()
    // gives back, so "pixel_7" is expected below and not "Pixel 7".
    writeText(emulatorsFile(), u"pixel_7 • Pixel 7 • Google • android\n"
                               u"apple_ios_simulator • iOS Simulator • Apple • ios\n"_s);
    auto devices = std::make_shared<CountedDevices>();
    // The window is the parent and so owns the chip, which is why nothing here deletes it.
    auto* chip = new PreviewTargetPlatformDropdown(devices, appDeviceManagerNeighbours(), &m_window);
    chip->move(40, 40);
    chip->update(PreviewTargetPlatform::chrome, true, [](PreviewTargetPlatform) {}, u"/p/app"_s, true);
    chip->show();
    drainEvents();

    QTest::mouseClick(chip, Qt::LeftButton);
    drainEvents();
    OrvaneModalRoute* menu = OrvaneModalRoute::topOf(&m_window);
    ASSERT_NE(menu, nullptr);
    auto* row = menu->findChild<OrvanePopupMenuActionRow*>(u"preview-target-device-manager"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->inkWell(), Qt::LeftButton, {}, row->inkWell()->rect().center());
    // This needs the device manager itself on top, so it also waits until the menu has given way
    // to it.
    ASSERT_TRUE(listed());
    DeviceManagerDialog* shell = dialog();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->titleLabel()->text(), "Device Manager");
    // No iOS Simulator runs on this computer: neither the iOS device nor
    // Xcode is offered, and no text speaks of them.
    ASSERT_EQ(rows(), QStringList{u"pixel_7"_s}) << texts(shell).join(u" / "_s).toStdString();
    if (!PreviewTargetPlatformHelper::xcodeRunsHere()) {
        EXPECT_TRUE(shown<QWidget>(shell, u"deviceManagerXcode"_s).isEmpty());
        EXPECT_EQ(button(shell, u"deviceManager.downloadXcode"_s), nullptr);
        for (const QString& text : texts(shell))
            EXPECT_FALSE(text.contains(u"Xcode"_s) || text.contains(u"iOS"_s)) << text.toStdString();
    }
    // The status of the SDK may arrive later than the device list, so the button is waited for and
    // not just read.
    ASSERT_TRUE(settle([&] { return shell->createAction()->isEnabled(); })) << "the managed SDK is installed";
    EXPECT_EQ(button(shell, u"deviceManager.downloadAndroid"_s), nullptr);
    // Taken before the launch, so that a higher count at the end can come only from a listing made
    // after this point.
    const int listings = devices->listings;

    // While the launch is watched nothing else starts and nothing closes.
    ASSERT_NE(button(shell, u"deviceManager.launch"_s), nullptr);
    button(shell, u"deviceManager.launch"_s)->click();
    // The process starts some events after the click. Once it runs, the clock stands still, so the
    // watch cannot end during the checks that follow.
    ASSERT_TRUE(settle([&] { return !FlutterEmulatorsHelper::Testing::runningLaunches().isEmpty(); }));
    EXPECT_TRUE(shell->isBusy());
    EXPECT_EQ(shown<QWidget>(shell, u"deviceManager.launching"_s).size(), 1);
    EXPECT_EQ(button(shell, u"deviceManager.launch"_s), nullptr) << "its row shows a spinner instead";
    EXPECT_FALSE(shell->closeAction()->isEnabled());
    EXPECT_FALSE(shell->createAction()->isEnabled());
    EXPECT_FALSE(shell->closeButton()->isEnabled());
    // Escape, a press near the corner of the route and the close button's own path are tried in
    // turn. The events are drained after them, so a closing that was merely queued would show up
    // too.
    QTest::keyClick(shell, Qt::Key_Escape);
    OrvaneModalRoute* route = OrvaneModalRoute::of(shell);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    shell->pressClose();
    drainEvents();
    EXPECT_FALSE(closed());

    // Still running after three seconds: launched, and the dialog closes.
    ASSERT_TRUE(driveUntil(m_clock, [&] { return closed(); }, FlutterEmulatorsHelper::androidLaunchWatch));
    drainEvents();
    // Fields in the log are parted by " | ", and the first one holds the arguments: a line
    // starting "-avd pixel_7 | " gives "-avd pixel_7".
    EXPECT_EQ(readDeviceFile(emulatorLog()).section(u" | "_s, 0, 0), u"-avd pixel_7"_s);
    EXPECT_EQ(FlutterEmulatorsHelper::Testing::runningLaunches().size(), 1) << "the emulator runs on";
    // The new listing comes after the dialog has closed, so it may need further events and is
    // waited for.
    ASSERT_TRUE(settle([&] { return devices->listings > listings; })) << "the chip lists its devices again";
}

// Opens the dialog once for each mix of SDK, Java, Xcode and computer, without any virtual device,
// and compares the hint, the setup blocks and the create button with the expected ones.
TEST_F(DeviceManager, TheHintAndTheSetupSayWhatThisComputerLacks)
{
    using Status = AndroidSdkRuntimeStatus;
    const QString withSdk = u"No virtual devices yet. Create an Android emulator to get started."_s;
    const QString noSdk = u"No virtual devices yet. Download the Android SDK first, then create an emulator."_s;
    const QString noXcode = u"No Android emulators yet. Create one below, or install Xcode for the iOS Simulator."_s;
    const QString neither = u"No virtual devices yet. Download the Android SDK, or install Xcode for the iOS Simulator."_s;
    const QString javaText = u"A Java runtime (JDK) is required before Orvane can download the Android SDK."_s;
    struct Case {
        const char* what;
        // The first flag says that the SDK is there, the second that Java is; Java matters just
        // while the SDK is missing.
        Status status;
        bool xcode;
        QString hint;
        bool androidBlock;
        bool downloadButton;
        bool xcodeBlock;
        bool create;
        // Rows that leave this out describe a Mac; the last two pass false.
        bool iosSimulatorHere = true;
    };
    for (const Case& c : {Case{"all there", {true, true}, true, withSdk, false, false, false, true},
                          Case{"no Xcode", {true, true}, false, noXcode, false, false, true, true},
                          Case{"no SDK", {false, true}, true, noSdk, true, true, false, false},
                          Case{"neither", {false, true}, false, neither, true, true, true, false},
                          Case{"no Java", {false, false}, true, noSdk, true, false, false, false},
                          // Without a Mac there is no Xcode to miss.
                          Case{"no Mac", {true, true}, false, withSdk, false, false, false, true, false},
                          Case{"no Mac, no SDK", {false, true}, false, noSdk, true, true, false, false, false}}) {
        SCOPED_TRACE(c.what);
        // A fresh setup for each case starts its counters at zero, which the exact counts of store
        // openings and Xcode checks rely on. It is filled in before the dialog opens, because the
        // dialog asks it while opening.
        auto setup = std::make_shared<FakeDeviceManagerSetup>();
        setup->status = c.status;
        setup->xcodeInstalled = c.xcode;
        setup->iosSimulatorHere = c.iosSimulatorHere;
        open(deviceManagerWithSetup(setup));
        ASSERT_TRUE(listed());
        DeviceManagerDialog* shell = dialog();
        EXPECT_TRUE(rows().isEmpty());
        const QList<QLabel*> hint = shown<QLabel>(shell, u"deviceManager.hint"_s);
        ASSERT_EQ(hint.size(), 1);
        EXPECT_EQ(hint.first()->text(), c.hint);
        EXPECT_EQ(!shown<QWidget>(shell, u"deviceManagerAndroidSdk"_s).isEmpty(), c.androidBlock);
        EXPECT_EQ(button(shell, u"deviceManager.downloadAndroid"_s) != nullptr, c.downloadButton);
        // The Java text stands where the download button would be. For "no Java" the block shows
        // without its button, so true is expected; for "no SDK" the button is there, so false.
        EXPECT_EQ(texts(shell).contains(javaText), c.androidBlock && !c.downloadButton);
        EXPECT_EQ(button(shell, u"deviceManager.downloadXcode"_s) != nullptr, c.xcodeBlock);
        // One block is enough to bring up the setup area: "no Xcode" has just the Xcode block and
        // still expects it, while "all there" expects none.
        EXPECT_EQ(!shown<QWidget>(shell, u"deviceManager.setup"_s).isEmpty(), c.androidBlock || c.xcodeBlock);
        EXPECT_EQ(shell->createAction()->isEnabled(), c.create);
        if (QPushButton* xcode = button(shell, u"deviceManager.downloadXcode"_s)) {
            xcode->click();
            EXPECT_EQ(setup->appStoreOpens, 1);
        }
        EXPECT_EQ(setup->xcodeChecks, c.iosSimulatorHere ? 1 : 0) << "Xcode is asked about only on a Mac";
        EXPECT_EQ(shell->config().subtitle.contains(u"Xcode"_s), c.iosSimulatorHere);
        // Closed before the next round, as dialog() and listed() would otherwise find this one
        // instead of the dialog of the next case.
        shell->pressClose();
        ASSERT_TRUE(settle([&] { return closed(); }));
    }
}

TEST_F(DeviceManager, WhileTheChecksRunTheSetupWaitsAndIosDevicesNeedXcode)
{
    writeText(emulatorsFile(), u"apple_ios_simulator • iOS Simulator • Apple • ios\n"_s);
    auto setup = std::make_shared<FakeDeviceManagerSetup>();
    // While these are set, the fake's answers to the two checks stay open until the test completes
    // them, which freezes the dialog in its waiting state.
    setup->heldStatus = std::make_shared<PendingResult<AndroidSdkRuntimeStatus>>();
    setup->heldXcode = std::make_shared<PendingResult<bool>>();
    open(deviceManagerWithSetup(setup));
    // The listing does not wait for the checks: it finishes here while both are still held back.
    ASSERT_TRUE(listed());
    DeviceManagerDialog* shell = dialog();
    // The Xcode check runs; the SDK's status is not known yet, so no block for it.
    EXPECT_TRUE(texts(shell).contains(u"Checking Xcode…"_s));
    EXPECT_TRUE(shown<QWidget>(shell, u"deviceManagerAndroidSdk"_s).isEmpty());
    EXPECT_EQ(rows(), QStringList{u"apple_ios_simulator"_s}) << "not known to be missing yet";
    EXPECT_FALSE(shell->createAction()->isEnabled());

    // Xcode turns out to be missing, which takes the iOS row away again. The SDK is missing as
    // well but Java is there, so its block comes with the download button.
    setup->heldXcode->complete(false);
    setup->heldStatus->complete({false, true});
    drainEvents();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_NE(button(shell, u"deviceManager.downloadXcode"_s), nullptr);
    EXPECT_NE(button(shell, u"deviceManager.downloadAndroid"_s), nullptr);
    shell->pressClose();
    ASSERT_TRUE(settle([&] { return closed(); }));

    // With the held results gone, the second opening is answered at once from the plain fields,
    // this time with Xcode installed.
    setup->heldXcode.reset();
    setup->heldStatus.reset();
    setup->xcodeInstalled = true;
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    EXPECT_EQ(rows(), QStringList{u"apple_ios_simulator"_s});
    EXPECT_TRUE(shown<QWidget>(dialog(), u"deviceManagerXcode"_s).isEmpty());
}

TEST_F(DeviceManager, ARunningInstallTakesTheDownloadButtonsPlace)
{
    auto setup = std::make_shared<FakeDeviceManagerSetup>();
    setup->status = {false, true};
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    DeviceManagerDialog* shell = dialog();

    // A run without the Android SDK: the button stays, disabled.
    OrvaneRuntimeBootstrapState flutterOnly;
    flutterOnly.items = {OrvaneRuntimeTaskItem(OrvaneRuntimeComponent::flutterSdk, OrvaneRuntimeTaskStatus::running, u"3"_s)};
    // The open dialog follows this shared record of installs, so binding a run changes its buttons
    // without a reopening.
    setup->installs.bind(flutterOnly, false, {});
    drainEvents();
    ASSERT_NE(button(shell, u"deviceManager.downloadAndroid"_s), nullptr);
    EXPECT_FALSE(button(shell, u"deviceManager.downloadAndroid"_s)->isEnabled());

    // A run with it: its progress row instead.
    OrvaneRuntimeBootstrapState withAndroid;
    withAndroid.items = {OrvaneRuntimeTaskItem(OrvaneRuntimeComponent::androidSdk, OrvaneRuntimeTaskStatus::running,
                                               u"android-35"_s, std::nullopt, 0.4, u"Installing Android SDK packages…"_s)};
    // This run replaces the one bound before, and the dialog changes from the disabled button to
    // the progress row.
    setup->installs.bind(withAndroid, false, {});
    drainEvents();
    EXPECT_EQ(button(shell, u"deviceManager.downloadAndroid"_s), nullptr);
    EXPECT_EQ(shown<RuntimeTaskProgressRow>(shell, u"deviceManager.androidProgress"_s).size(), 1);

    // With the SDK there, a running install still holds the creation back.
    shell->pressClose();
    ASSERT_TRUE(settle([&] { return closed(); }));
    // With both flags true and no install running, creation is offered, as "all there" shows in
    // the hint test. The run bound above is still going, so it alone holds the button back until
    // clear().
    setup->status = {true, true};
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    EXPECT_FALSE(dialog()->createAction()->isEnabled());
    setup->installs.clear();
    drainEvents();
    EXPECT_TRUE(dialog()->createAction()->isEnabled());
}

TEST_F(DeviceManager, TheSdkDownloadRunsInTheBackgroundAndSaysHowItEnded)
{
    const QString started = u"Downloading Android SDK in the background. You can close this dialog."_s;
    auto setup = std::make_shared<FakeDeviceManagerSetup>();
    setup->status = {false, true};
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    // The click answers with the first notice at once, while the result of the download stays open
    // until the test completes it.
    button(dialog(), u"deviceManager.downloadAndroid"_s)->click();
    drainEvents();
    EXPECT_EQ(takeNotice(), started);
    // A launch locks the dialog until it ends; the download does not, so closing stays possible
    // all along.
    EXPECT_FALSE(dialog()->isBusy());
    EXPECT_TRUE(dialog()->closeAction()->isEnabled());

    // It fails: said so, and the status is asked again.
    const int queries = setup->statusQueries;
    setup->download.complete(false);
    ASSERT_TRUE(settle([&] { return hasNotice(); }));
    EXPECT_EQ(takeNotice(), u"Android SDK download was cancelled or failed."_s);
    EXPECT_EQ(setup->statusQueries, queries + 1);
    dialog()->pressClose();
    ASSERT_TRUE(settle([&] { return closed(); }));

    // It succeeds after the dialog closed: nothing more is said.
    setup->download = {};
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    button(dialog(), u"deviceManager.downloadAndroid"_s)->click();
    drainEvents();
    EXPECT_EQ(takeNotice(), started);
    dialog()->pressClose();
    ASSERT_TRUE(settle([&] { return closed(); }));
    // The SDK is marked as present before the download completes, in the order in which a real
    // install would make it so.
    setup->status = {true, true};
    setup->download.complete(true);
    drainEvents();
    // The started notice was taken away above; left in place it would be mistaken here for a
    // second one.
    EXPECT_FALSE(hasNotice());

    // It succeeds while open: the SDK's block goes and the creation is offered.
    setup->download = {};
    setup->status = {false, true};
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    button(dialog(), u"deviceManager.downloadAndroid"_s)->click();
    drainEvents();
    EXPECT_EQ(takeNotice(), started);
    // The dialog asks for the status again when the download ends, so the new status has to be in
    // place first. The other way round it could still read {false, true} and keep the block.
    setup->status = {true, true};
    setup->download.complete(true);
    ASSERT_TRUE(settle([&] { return hasNotice(); }));
    EXPECT_EQ(takeNotice(), u"Android SDK is ready."_s);
    EXPECT_TRUE(shown<QWidget>(dialog(), u"deviceManagerAndroidSdk"_s).isEmpty());
    EXPECT_TRUE(dialog()->createAction()->isEnabled());
}

TEST_F(DeviceManager, AFailedLaunchSaysWhyAndTheDialogStaysUsable)
{
    FakeAndroidSdk sdk;
    // In this mode the emulator fails by itself, so the notice comes without moving the clock,
    // unlike a success, which has to be watched for its full time.
    sdk.setEnv("FAKE_EMULATOR_MODE", "fail");
    writeText(emulatorsFile(), u"pixel_7 • Pixel 7 • Google • android\n"_s);
    open(deviceManagerWithSetup(std::make_shared<FakeDeviceManagerSetup>()));
    ASSERT_TRUE(listed());
    button(dialog(), u"deviceManager.launch"_s)->click();
    ASSERT_TRUE(settle([&] { return hasNotice(); }));
    EXPECT_EQ(takeNotice(), u"emulator: the fake was told to fail"_s);
    EXPECT_FALSE(closed());
    EXPECT_FALSE(dialog()->isBusy());
    // The launch button was replaced by a spinner during the attempt, so its return shows that the
    // row is back to normal and can be tried again.
    ASSERT_NE(button(dialog(), u"deviceManager.launch"_s), nullptr);
    EXPECT_TRUE(button(dialog(), u"deviceManager.launch"_s)->isEnabled());
}

// Presses the same button three times in one dialog: creation fails, then creation works but the
// launch fails, then both work. State carries over, since the device made by the second press is
// still there for the third.
TEST_F(DeviceManager, CreateAndLaunchMakesADefaultDeviceAndLaunchesIt)
{
    FakeAndroidSdk sdk;
    auto setup = std::make_shared<FakeDeviceManagerSetup>();

    // The tool cannot create one yet.
    m_tools.setEnv("FAKE_FLUTTER_FAIL", "emulators-create");
    open(deviceManagerWithSetup(setup));
    ASSERT_TRUE(listed());
    dialog()->createAction()->click();
    // Read with no events run since the click, so the click itself has to change the label and
    // disable the buttons. A second press cannot slip in before that.
    EXPECT_EQ(label(dialog()->createAction()), u"Creating…"_s);
    EXPECT_FALSE(dialog()->createAction()->isEnabled());
    EXPECT_FALSE(dialog()->closeAction()->isEnabled());
    ASSERT_TRUE(settle([&] { return hasNotice(); }));
    EXPECT_EQ(takeNotice(), u"Android system image is still installing or missing. Wait for the download to finish, "
                        u"then try again."_s);
    EXPECT_EQ(label(dialog()->createAction()), u"Create & launch emulator"_s);
    EXPECT_TRUE(dialog()->createAction()->isEnabled());

    // Created, but its launch fails: said so, the new device is listed.
    m_tools.setEnv("FAKE_FLUTTER_FAIL", "");
    // Creation works from here on, while this mode makes the emulator fail as if the system image
    // were missing.
    sdk.setEnv("FAKE_EMULATOR_MODE", "panic");
    dialog()->createAction()->click();
    ASSERT_TRUE(settle([&] { return hasNotice(); }));
    EXPECT_EQ(takeNotice(), u"Could not find the system image for orvane_phone. Install it in Android Studio, or create "
                        u"a Orvane emulator instead."_s);
    // The list was read again after the creation although the launch failed, so the device is not
    // lost from view.
    EXPECT_EQ(rows(), QStringList{u"orvane_phone"_s});
    EXPECT_FALSE(dialog()->isBusy());
    EXPECT_FALSE(closed());

    // Created and launched: the dialog closes.
    sdk.setEnv("FAKE_EMULATOR_MODE", "boot");
    // The name orvane_phone is taken by the device of the failed launch, so this press makes
    // orvane_phone_2 and leaves the first one in the file.
    dialog()->createAction()->click();
    ASSERT_TRUE(driveUntil(m_clock, [&] { return closed(); }, FlutterEmulatorsHelper::androidLaunchWatch));
    EXPECT_EQ(readDeviceFile(emulatorsFile()), u"orvane_phone • orvane_phone • Google • android\n"
                                         u"orvane_phone_2 • orvane_phone_2 • Google • android\n"_s);
    // Trimming drops the final line break, so section -1 gives the last line written and not an
    // empty string; earlier attempts may have left lines above it. The " |" after the name makes
    // sure that the name ends there.
    EXPECT_TRUE(readDeviceFile(emulatorLog()).trimmed().section(u'\n', -1).startsWith(u"-avd orvane_phone_2 |"_s));
}

} // namespace
