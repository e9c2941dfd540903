#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "app-update-downloading", "app-update-waiting", "app-update-failed": the
// update dialog over the window at 37 %, waiting for the assistant, and after
// a failed download; "app-changelog": the changelog popup of a release.
ScreenshotViews appUpdateScreenshotViews();
