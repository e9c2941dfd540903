#pragma once
// Where callable clients get the signed-in user's ID token. The authentication
// plugin implements it and registers it with the PluginRegistry; with nothing
// registered nobody is signed in.

#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

class ORVANE_PLATFORM_EXPORT FirebaseIdTokenSource {
public:
    virtual ~FirebaseIdTokenSource() = default;

    // True while a user is signed in.
    virtual bool hasCurrentUser() const = 0;
    // The current user's ID token; `forceRefresh` asks for a newly issued one.
    // Empty when nobody is signed in; throws std::exception when the token cannot
    // be had. Never print the token.
    virtual QCoro::Task<QString> idToken(bool forceRefresh) = 0;
};

} // namespace orvane::platform::firebase
