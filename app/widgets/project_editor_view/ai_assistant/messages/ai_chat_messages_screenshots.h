#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <memory>

class AiFileDiffCardSide;

// "ai-chat-messages": a user answer with two question and answer pairs, a
// stored answer with Markdown and its action row, and a user message whose
// answer failed. "ai-chat-streaming": the streaming row with thinking and
// to-do steps, and a failed turn's recovery row under a stored answer.
// "ai-chat-left-out": two turns whose answers are left out of the context
// (dimmed) above one that is kept. The file-change cards are over `fileDiffs`.
ScreenshotViews aiChatMessagesScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs);
