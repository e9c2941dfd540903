#pragma once
// Tests reach the assistant's pieces through its test seam.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

inline ControllerAiAssistant::Testing piecesOf(ControllerAiAssistant& assistant)
{
    return ControllerAiAssistant::Testing(assistant);
}
