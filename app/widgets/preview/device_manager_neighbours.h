#pragma once
// What the device manager needs of the rest of the program: the Flutter SDK's
// virtual devices, and what they need of this computer (the managed Android
// SDK, installed by the runtime installer, and Xcode for the iOS Simulator).

#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/flutter_emulators_helper.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class ControllerRuntimeInstall;

class DeviceManagerEmulators {
public:
    virtual ~DeviceManagerEmulators() = default;
    virtual QCoro::Task<QList<FlutterEmulatorInfo>> listEmulators() = 0;
    virtual QCoro::Task<FlutterEmulatorLaunchResult> launchEmulator(QString id, bool isIos) = 0;
    virtual QCoro::Task<FlutterEmulatorCreateResult> createDefaultAndroidEmulator(FlutterEmulatorProgress onProgress) = 0;
};

class DeviceManagerSetup {
public:
    virtual ~DeviceManagerSetup() = default;
    virtual QCoro::Task<AndroidSdkRuntimeStatus> androidSdkStatus() = 0;
    // Whether this computer can run the iOS Simulator at all (only a Mac can);
    // where it cannot, Xcode is neither checked nor offered.
    virtual bool supportsIosSimulator() const = 0;
    virtual QCoro::Task<bool> isXcodeInstalled() = 0;
    // Installs the managed Android SDK in the background (the runtime
    // installer shows its progress and goes on when the dialog closes); true
    // when the SDK is ready.
    virtual QCoro::Task<bool> downloadAndroidSdk() = 0;
    // Opens Xcode's page of the App Store when the system can open it.
    virtual void openXcodeAppStore() = 0;
    // The runtime installer's current run; it outlives every dialog.
    virtual ControllerRuntimeInstall& runtimeInstall() = 0;
};

struct DeviceManagerNeighbours {
    std::shared_ptr<DeviceManagerEmulators> emulators;
    std::shared_ptr<DeviceManagerSetup> setup;
};
