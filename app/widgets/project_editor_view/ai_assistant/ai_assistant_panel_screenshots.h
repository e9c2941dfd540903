#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <memory>

class AiFileDiffCardSide;
class EditorControllers;

// "ai-panel-empty": the panel with a new chat open and nothing sent yet.
// "ai-panel-messages": the panel with a short conversation and an answer streaming.
// The message rows are the application's, over `controllers` and the
// file-change cards' side `fileDiffs`.
ScreenshotViews aiAssistantPanelScreenshotViews(std::shared_ptr<EditorControllers> controllers,
                                                std::shared_ptr<AiFileDiffCardSide> fileDiffs);
