// What the user is told (as a snack bar) when the agent's Firebase request needs them.
#include "services/firebase/firebase_services_user_prompt_helper.h"

std::optional<QString> FirebaseServicesUserPromptHelper::promptText(FirebaseServicesUserAction action,
                                                                    const QString& userPrompt)
{
    using Action = FirebaseServicesUserAction;
    if (action == Action::none || action == Action::needsRegion)
        return std::nullopt;
    if (!userPrompt.trimmed().isEmpty())
        return userPrompt.trimmed();
    switch (action) {
    case Action::firebaseLogin:
        return QStringLiteral("Choose your Google account in the Orvane sign-in dialog.");
    case Action::firebaseReauth:
        return QStringLiteral("Sign in again with your Google account to continue.");
    case Action::firebaseLinkProject:
        return QStringLiteral("Connect this app to Firebase in the Orvane dialog.");
    case Action::retryAfterFailure:
        return QStringLiteral("Firebase setup failed. The assistant will retry.");
    case Action::none:
    case Action::needsRegion:
    case Action::countryForRegion:
        break;
    }
    return std::nullopt;
}
