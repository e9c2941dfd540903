#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-work-log": a streaming message's work log with every kind of row.
ScreenshotViews aiWorkLogScreenshotViews();
