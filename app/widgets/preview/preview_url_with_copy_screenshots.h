#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "preview-url-row": preview address rows with their copy button: a short
// address, one cut to a narrow width, and one just copied.
ScreenshotViews previewUrlWithCopyScreenshotViews();
