#include "model/ai/parsed_ai_chat_display.h"

#include "utils/helper/js/js_text.h"

bool ParsedAiChatDisplay::hasVisibleSummary() const
{
    return !jsIsBlank(visibleSummary);
}
