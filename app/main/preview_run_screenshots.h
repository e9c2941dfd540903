/*
 * Declares the function that returns the preview run's named view.
 */
#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews previewRunScreenshotViews();
