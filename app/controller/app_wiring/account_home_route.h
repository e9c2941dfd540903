#pragma once
// Where a signed-in user belongs: the banned screen, the profile wizard or the
// dashboard, judged by the user document the profile helper works on
// (AccountProfileSetupHelper::currentUser()).

class QObject;

class AccountHomeRoute {
public:
    // A null context (its screen went away) takes the navigator's current
    // context instead; without one nothing happens.
    static void routeSignedInHome(QObject* context);

    AccountHomeRoute() = delete;
};
