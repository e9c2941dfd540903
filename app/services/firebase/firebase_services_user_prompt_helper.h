#pragma once
// What the user is told (as a snack bar) when the agent's Firebase request
// needs them: the request's own prompt, else a fixed text by action.

#include "services/firebase/firebase_services_types.h"

#include <QString>

#include <optional>

class FirebaseServicesUserPromptHelper {
public:
    // None for the actions that need nothing of the user here (none, a region
    // question in the chat, a country).
    static std::optional<QString> promptText(FirebaseServicesUserAction action, const QString& userPrompt);

    FirebaseServicesUserPromptHelper() = delete;
};
