#pragma once
// Screenshot views of the code editor's render box.

#include "utils/ui/screenshot_views.h"

ScreenshotViews editorScreenshotViews();
