#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-optimize-confirm": the question before a charged prompt rewrite.
ScreenshotViews aiPromptOptimizationScreenshotViews();
