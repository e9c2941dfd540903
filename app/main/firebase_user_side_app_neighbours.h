#pragma once
// The window's side of the agent's Firebase requests: snack bars over the
// navigator and the Connect Firebase dialog of a project.

#include "controller/ai_assistant_controller/turn/ai_firebase_user_side.h"

#include <memory>

std::shared_ptr<AiFirebaseUserSide> applicationFirebaseUserSide();
