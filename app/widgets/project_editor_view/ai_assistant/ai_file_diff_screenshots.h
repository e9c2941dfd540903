#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <memory>

class AiFileDiffCardSide;

// "ai-file-diff": the assistant's file-change cards (folded with the hint row,
// unfolded into the full diff, a new file, a live edit) and the chat's
// edited-files pill with its popup open, over `fileDiffs`.
ScreenshotViews aiFileDiffScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs);
