#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"
#include "widgets/preview/device_manager_neighbours.h"

// What the sample device manager shows.
enum class DeviceManagerSample {
    devices,    // three virtual devices (the iOS one hidden without Xcode)
    launching,  // the same, one of them being launched
    setup,      // no Android SDK and no devices yet
    installing, // the Android SDK being installed by the runtime installer
    setupOnMac, // as setup, on a Mac without Xcode
};

// A device manager's neighbours with fixed answers, for views of the dialog.
DeviceManagerNeighbours deviceManagerSampleNeighbours(DeviceManagerSample sample);

// "device-manager", "device-manager-launching", "device-manager-setup",
// "device-manager-installing", "device-manager-setup-mac": the dialog over a
// plain window in each sample state. All but the last offer the platforms
// this computer can run.
ScreenshotViews deviceManagerScreenshotViews();
