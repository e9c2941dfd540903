#pragma once
// Screenshot views of the toolchain setup panels.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews runtimeSetupScreenshotViews();
