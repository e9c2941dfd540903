#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <functional>

class ControllerIdeSession;

// "ai-mermaid-diagram": an answer's diagram drawn on its card, a diagram whose
// render fails and a source that is only prose.
// "chat-diagram-preview": a chat diagram in its editor tab, at its natural
// size with the zoom controls.
// "attachment-image-viewer": a sent image opened in the full-size viewer.
// The preview opens in the session `session` gives when the view is made.
ScreenshotViews aiDiagramAndImageScreenshotViews(std::function<ControllerIdeSession&()> session);
