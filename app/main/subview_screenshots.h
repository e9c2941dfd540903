#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "publish", "marketplace", "support": the screens below the dashboard that
// need the cloud backend for most of what they do.
ScreenshotViews subviewScreenshotViews();
