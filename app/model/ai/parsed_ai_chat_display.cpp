#include "model/ai/parsed_ai_chat_display.h"

#include "kernels/js/js_text.h"

bool ParsedAiChatDisplay::hasVisibleSummary() const
{
    return !jsIsBlank(visibleSummary);
}
