#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-panel-empty": the panel with a new chat open and nothing sent yet.
// "ai-panel-messages": the panel with a short conversation and an answer streaming.
ScreenshotViews aiAssistantPanelScreenshotViews();
