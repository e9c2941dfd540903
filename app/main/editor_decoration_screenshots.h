#pragma once
// Screenshot views of the code editor's language-service decorations.

#include "widgets/common/ui_utils/screenshot_views.h"

ScreenshotViews editorDecorationScreenshotViews();
