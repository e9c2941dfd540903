#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "docs-preview-plan": a plan with prose, a report and a diagram, with its
// Edit source link; "docs-preview-report": an analytics report file;
// "docs-preview-empty": a diagram file with nothing in it.
ScreenshotViews docsPreviewScreenshotViews();
