#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "publish-release": the publish dialog over the window with a build of this
// desktop chosen from the library; "publish-release-building": the same while
// a build runs; "publish-release-library": the library dialog with three
// builds, the one in use highlighted; "feedback-staff": the roadmap screen as
// an administrator sees it, with "Publish release".
ScreenshotViews appReleaseScreenshotViews();
