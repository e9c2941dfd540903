#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <memory>

class AiFileDiffCardSide;

// "ai-work-log": a streaming message's work log with every kind of row; its
// file-change cards over `fileDiffs`.
ScreenshotViews aiWorkLogScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs);
