#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "publish": the publishing screen with the embedded backend.
ScreenshotViews publishScreenshotViews();
