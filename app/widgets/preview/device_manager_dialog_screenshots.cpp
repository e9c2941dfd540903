#include "widgets/preview/device_manager_dialog_screenshots.h"

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/preview/preview_target_platform_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/preview/device_manager_dialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Longer than any screenshot waits.
constexpr std::chrono::hours never{1};

// Lists either nothing or three fixed devices, never finishes a launch within a screenshot's time
// and refuses every creation.
class SampleEmulators final : public DeviceManagerEmulators {
public:
    explicit SampleEmulators(bool none) : m_none(none) {}
    QCoro::Task<QList<FlutterEmulatorInfo>> listEmulators() override
    {
        if (m_none)
            co_return {};
        // The iOS entry is listed on every computer; whether it appears is up to the dialog, from
        // what SampleSetup answers.
        co_return QList<FlutterEmulatorInfo>{{u"pixel_7"_s, u"Pixel 7"_s, u"Google"_s, u"android"_s},
                                             {u"pixel_tablet_api_35"_s, u"Pixel Tablet API 35"_s, u"Google"_s, u"android"_s},
                                             {u"apple_ios_simulator"_s, u"iOS Simulator"_s, u"Apple"_s, u"ios"_s}};
    }
    QCoro::Task<FlutterEmulatorLaunchResult> launchEmulator(QString id, bool) override
    {
        // A finished launch would close the dialog, so this one waits an hour and the dialog stays
        // busy while the picture is taken.
        auto waiting = AppClock::instance().delay(never);
        co_await waiting;
        co_return FlutterEmulatorLaunchResult{u"Launched "_s + id + u"."_s, true};
    }
    QCoro::Task<FlutterEmulatorCreateResult> createDefaultAndroidEmulator(FlutterEmulatorProgress) override
    {
        co_return FlutterEmulatorCreateResult{std::nullopt, u"Creating is not part of this view."_s, false};
    }

private:
    bool m_none;
};

// Fixed answers about this computer. The install controller is a member, so it lives as long as
// the shared pointer in the neighbours holds this object.
class SampleSetup final : public DeviceManagerSetup {
public:
    SampleSetup(bool sdkInstalled, bool installing, bool iosSimulatorHere)
        : m_sdkInstalled(sdkInstalled), m_iosSimulatorHere(iosSimulatorHere)
    {
        // Without an installation the controller keeps its initial state, and the dialog finds no
        // run in it.
        if (!installing)
            return;
        OrvaneRuntimeBootstrapState state;
        // A single running item; nothing here updates it later, so its progress stands still.
        state.items = {OrvaneRuntimeTaskItem(OrvaneRuntimeComponent::androidSdk, OrvaneRuntimeTaskStatus::running,
                                             BundledAndroidSdkHelper::platform, std::nullopt, 0.42,
                                             u"Installing Android SDK packages…"_s)};
        state.activeComponent = OrvaneRuntimeComponent::androidSdk;
        m_installs.bind(state, false, {});
    }
    QCoro::Task<AndroidSdkRuntimeStatus> androidSdkStatus() override
    {
        co_return AndroidSdkRuntimeStatus{m_sdkInstalled, true};
    }
    bool supportsIosSimulator() const override { return m_iosSimulatorHere; }
    // Xcode is reported missing in every sample. Together with supportsIosSimulator() being true
    // this gives the state in which the dialog offers Xcode.
    QCoro::Task<bool> isXcodeInstalled() override { co_return false; }
    QCoro::Task<bool> downloadAndroidSdk() override { co_return false; }
    void openXcodeAppStore() override {}
    ControllerRuntimeInstall& runtimeInstall() override { return m_installs; }

private:
    bool m_sdkInstalled;
    bool m_iosSimulatorHere;
    ControllerRuntimeInstall m_installs;
};

// The window argument is not used: the page finds its window itself once it has been placed in
// one.
QWidget* dialogOver(QMainWindow*, DeviceManagerSample sample)
{
    auto* page = new QWidget;
    page->setStyleSheet(u"background: %1;"_s.arg(ThemeHelper::surface.css()));
    // Posted because the page has no parent yet. Asked now, window() would return the page itself
    // and its height, not the real window's. The QPointer covers a page deleted before the call
    // runs.
    GuardedScope::post(page, [context = QPointer<QWidget>(page), sample] {
        if (!context)
            return;
        const double height = context->window()->height();
        AppDialogOptions options;
        options.closeOnEscape = false;
        OrvaneModalRoute* route = openAppDialog(
            context,
            [height, sample](OrvaneModalRoute& route) -> QWidget* {
                return new DeviceManagerDialog(route, height, deviceManagerSampleNeighbours(sample));
            },
            options);
        // A null route means no dialog opened. For the samples other than launching the work ends
        // here.
        if (!route || sample != DeviceManagerSample::launching)
            return;
        // Once the listing is in: the first device's Launch.
        GuardedScope::post(route, [route = QPointer<OrvaneModalRoute>(route)] {
            if (!route)
                return;
            // With no such button in the dialog, nothing is clicked and the view shows the plain
            // list.
            if (auto* launch = route->findChild<QPushButton*>(u"deviceManager.launch"_s))
                launch->click();
        });
    });
    return page;
}

} // namespace

DeviceManagerNeighbours deviceManagerSampleNeighbours(DeviceManagerSample sample)
{
    // Bare samples have neither devices nor an Android SDK; devices and launching have both.
    const bool bare = sample == DeviceManagerSample::setup || sample == DeviceManagerSample::installing
                      || sample == DeviceManagerSample::setupOnMac;
    // setupOnMac claims a Simulator on any computer. The others ask the real one, so their
    // pictures can differ between a Mac and other systems.
    const bool iosSimulatorHere =
        sample == DeviceManagerSample::setupOnMac || PreviewTargetPlatformHelper::xcodeRunsHere();
    // New objects on every call, so two views never share a sample's state.
    return {std::make_shared<SampleEmulators>(bare),
            std::make_shared<SampleSetup>(!bare, sample == DeviceManagerSample::installing, iosSimulatorHere)};
}

ScreenshotViews deviceManagerScreenshotViews()
{
    ScreenshotViews views;
    const QList<QPair<QString, DeviceManagerSample>> samples{
        {u"device-manager"_s, DeviceManagerSample::devices},
        {u"device-manager-launching"_s, DeviceManagerSample::launching},
        {u"device-manager-setup"_s, DeviceManagerSample::setup},
        {u"device-manager-installing"_s, DeviceManagerSample::installing},
        {u"device-manager-setup-mac"_s, DeviceManagerSample::setupOnMac}};
    // The sample is captured by copy, since the list is gone by the time a view is built.
    for (const auto& [name, sample] : samples)
        views.emplaceBack(name, [sample](QMainWindow* window) { return dialogOver(window, sample); });
    return views;
}
