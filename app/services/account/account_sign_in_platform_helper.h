#pragma once
// Whether the sign-in screen offers "Continue with Google": on Android, iOS and
// macOS through the native plug-in, and on Linux, where the embedded backend's
// local account chooser stands in for it (a configured cloud deployment has no
// desktop OAuth flow built here). Elsewhere (Windows) it is not offered.

#include "services/account/google_sign_in_helper.h"

class AccountSignInPlatformHelper {
public:
    static bool offersGoogleSignIn() { return GoogleSignInHelper::isNativePluginAvailable(); }

    AccountSignInPlatformHelper() = delete;
};
