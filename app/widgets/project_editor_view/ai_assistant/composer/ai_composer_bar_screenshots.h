#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-composer-empty": the composer bar of an idle chat with nothing typed.
// "ai-composer-chips": composing with two context chips and an attachment.
// "ai-composer-busy": a running turn: the Stop pill, the queue icon on the send
// button and three queued prompts, one being edited and one under the mouse.
ScreenshotViews aiComposerBarScreenshotViews();
