/*
 * Connects the device manager to the program's emulator, SDK and Xcode helpers through two adapter
 * classes without state. The asynchronous methods start the matching helper, await it and pass its
 * result on unchanged, so they add no checks or retries of their own. The factory at the end hands
 * out a fresh pair on each call, while the runtime installer comes from the shared container.
 */
#include "view/project_editor_view/device_manager_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "services/preview/preview_target_platform_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class AppDeviceManagerEmulators final : public DeviceManagerEmulators {
public:
    QCoro::Task<QList<FlutterEmulatorInfo>> listEmulators() override
    {
        auto listing = FlutterEmulatorsHelper::listEmulators();
        co_return co_await listing;
    }
    QCoro::Task<FlutterEmulatorLaunchResult> launchEmulator(QString id, bool isIos) override
    {
        // The id is a by-value parameter, so it stays in the coroutine's frame until the launch
        // has finished.
        auto launching = FlutterEmulatorsHelper::launchEmulator(id, isIos);
        co_return co_await launching;
    }
    QCoro::Task<FlutterEmulatorCreateResult> createDefaultAndroidEmulator(FlutterEmulatorProgress onProgress) override
    {
        // The callback is moved on, so this coroutine cannot report progress itself afterwards.
        auto creating = FlutterEmulatorsHelper::createDefaultAndroidEmulator(std::move(onProgress));
        co_return co_await creating;
    }
};

class AppDeviceManagerSetup final : public DeviceManagerSetup {
public:
    QCoro::Task<AndroidSdkRuntimeStatus> androidSdkStatus() override
    {
        auto querying = BundledAndroidSdkHelper::getRuntimeStatus();
        co_return co_await querying;
    }
    bool supportsIosSimulator() const override { return PreviewTargetPlatformHelper::xcodeRunsHere(); }
    QCoro::Task<bool> isXcodeInstalled() override
    {
        auto checking = PreviewTargetPlatformHelper::isXcodeInstalled();
        co_return co_await checking;
    }
    QCoro::Task<bool> downloadAndroidSdk() override
    {
        auto installing = RuntimeBootstrapCoordinator::ensureAndroidSdkInBackground();
        co_return co_await installing;
    }
    void openXcodeAppStore() override
    {
        // An address the system cannot open does nothing.
        const QUrl address(PreviewTargetPlatformHelper::xcodeMacAppStoreUri);
        // A text without a scheme, such as "folder/page", still parses as a valid relative
        // address, so the scheme is tested as well.
        if (address.isValid() && !address.scheme().isEmpty())
            QDesktopServices::openUrl(address);
    }
    ControllerRuntimeInstall& runtimeInstall() override { return appContainer().read(runtimeInstallController); }
};

} // namespace

DeviceManagerNeighbours appDeviceManagerNeighbours()
{
    return {std::make_shared<AppDeviceManagerEmulators>(), std::make_shared<AppDeviceManagerSetup>()};
}
