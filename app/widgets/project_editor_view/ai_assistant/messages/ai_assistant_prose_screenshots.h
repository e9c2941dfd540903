#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-markdown": a finished answer in the full rendering, beside the light
// rendering of the same text while it streams.
// "ai-result-cards": a report card, a design brief, review findings and a plan
// card.
ScreenshotViews aiAssistantProseScreenshotViews();
