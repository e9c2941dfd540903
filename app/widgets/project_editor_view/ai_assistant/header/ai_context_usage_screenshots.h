#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-context-usage-row": the usage chip row at 62 % with a ready index, two messages outside the window.
// "ai-context-usage-panel": the usage panel open, near the limit, with a last run and excluded messages.
// "ai-codebase-index-panel": the codebase index panel of a ready index.
ScreenshotViews aiContextUsageScreenshotViews();
