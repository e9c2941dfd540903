#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "editor-diff-review": the editor's review of the assistant's change to a
// file, with a folded unchanged run and a hunk under the pointer.
ScreenshotViews editorDiffReviewScreenshotViews();
