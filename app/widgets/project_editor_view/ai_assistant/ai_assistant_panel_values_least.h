#pragma once
// Stand-ins for the values of the assistant that the panel reads and the
// assistant does not offer yet; each says what it answers until its owner
// lands. None blocks a send or hides a message.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

namespace AiAssistantPanelValuesLeast {

// The display list (hidden and merged parts) is the assistant's; until then
// the visible transcript as it is.
inline QList<MessageModel> displayMessageModels(const ControllerAiAssistant& assistant)
{
    return assistant.chats().messages();
}
// The finishing phase of a turn (after-stream steps) is not told apart yet.
inline bool isSelectedChatTurnFinishing()
{
    return false;
}
// Editing a queued prompt comes with the prompt queue strip.
inline bool isEditingQueuedPromptInSelectedChat()
{
    return false;
}
// The assistant keeps no in-memory file models yet, so it never loads them.
inline bool isLoadingFiles()
{
    return false;
}
// No restore of a selected chat waits yet.
inline bool isSelectedChatRestorePending()
{
    return false;
}
// Nothing asks for the composer's focus yet.
inline int composerFocusRequest()
{
    return 0;
}

} // namespace AiAssistantPanelValuesLeast
