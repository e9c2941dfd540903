#pragma once
// Stand-in for the one value of the assistant that the panel reads and the
// assistant does not offer yet. It blocks no send and hides no message.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

namespace AiAssistantPanelValuesLeast {

// The display list (hidden and merged parts) is the assistant's; until then
// the visible transcript as it is.
inline QList<MessageModel> displayMessageModels(const ControllerAiAssistant& assistant)
{
    return assistant.messages();
}

} // namespace AiAssistantPanelValuesLeast
