#pragma once
// What the delivery bookkeeping uses of the message renderer.

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
