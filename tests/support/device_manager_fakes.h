#pragma once
// What the device manager needs of this computer, answered by the test:
// whether it can run the iOS Simulator, the Android SDK's status and the
// Xcode check at once or when the test says (hold*), the SDK download when the test completes it, the App Store opens
// counted, and a runtime installer of its own that the test binds runs to.
// The virtual devices themselves come from the fake SDK (fake_android_sdk.h,
// tests/fixtures/bin) through the program's own emulator engine.

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "view/project_editor_view/device_manager_app_neighbours.h"
#include "widgets/preview/device_manager_neighbours.h"

#include "support/pending_result.h"

#include <memory>
#include <optional>

class FakeDeviceManagerSetup final : public DeviceManagerSetup {
public:
    AndroidSdkRuntimeStatus status{true, true};
    // A Mac unless the test says otherwise.
    bool iosSimulatorHere = true;
    bool xcodeInstalled = false;
    // Set: the next queries wait for the test to complete them.
    std::shared_ptr<PendingResult<AndroidSdkRuntimeStatus>> heldStatus;
    std::shared_ptr<PendingResult<bool>> heldXcode;
    PendingResult<bool> download;
    int statusQueries = 0;
    int appStoreOpens = 0;
    int xcodeChecks = 0;
    ControllerRuntimeInstall installs;

    QCoro::Task<AndroidSdkRuntimeStatus> androidSdkStatus() override
    {
        ++statusQueries;
        if (const auto held = heldStatus) {
            auto waiting = held->get();
            co_return co_await waiting;
        }
        co_return status;
    }
    bool supportsIosSimulator() const override { return iosSimulatorHere; }
    QCoro::Task<bool> isXcodeInstalled() override
    {
        ++xcodeChecks;
        if (const auto held = heldXcode) {
            auto waiting = held->get();
            co_return co_await waiting;
        }
        co_return xcodeInstalled;
    }
    QCoro::Task<bool> downloadAndroidSdk() override
    {
        auto waiting = download.get();
        co_return co_await waiting;
    }
    void openXcodeAppStore() override { ++appStoreOpens; }
    ControllerRuntimeInstall& runtimeInstall() override { return installs; }
};

// The program's emulator engine with the test's setup.
inline DeviceManagerNeighbours deviceManagerWithSetup(std::shared_ptr<FakeDeviceManagerSetup> setup)
{
    return {appDeviceManagerNeighbours().emulators, std::move(setup)};
}
