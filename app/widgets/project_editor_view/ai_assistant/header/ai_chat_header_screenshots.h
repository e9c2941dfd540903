#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-question-card": an open single-select card, a multi-select card with
// its custom field open, and the same question once answered.
// "ai-chat-header": the header with several tabs (busy, done, isolated,
// renaming) above an empty strip, and the mode switch notice.
// "ai-chat-history": the history menu open under the header.
ScreenshotViews aiChatHeaderScreenshotViews();
