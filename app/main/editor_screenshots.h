#pragma once
// Screenshot views of the code editor's render box.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews editorScreenshotViews();
