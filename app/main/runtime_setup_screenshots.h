#pragma once
// Screenshot views of the toolchain setup panels.

#include "utils/ui/screenshot_views.h"

ScreenshotViews runtimeSetupScreenshotViews();
