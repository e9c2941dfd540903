/*
 * Declares the function that returns the editor screen's screenshot views.
 */
#pragma once

#include "utils/ui/screenshot_views.h"

ScreenshotViews editorScreenScreenshotViews();
