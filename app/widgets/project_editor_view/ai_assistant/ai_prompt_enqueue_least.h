#pragma once
// Stand-in for the assistant's prompt queue until it lands: a prompt given
// while the chat's turn runs goes to the assistant's send, which answers for
// itself; the composer's text is never lost (a refusal puts it back).

#include <QString>

class ControllerAiAssistant;

namespace AiPromptEnqueueLeast {
// True when there was text to hand on.
bool enqueuePrompt(ControllerAiAssistant& assistant, const QString& text);
}
