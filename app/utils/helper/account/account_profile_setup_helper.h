#pragma once
// Profile completeness and the signed-in user's home route. Stand-in until the
// profile issue lands: no profile needs setting up, syncing from the
// authentication account changes nothing, and the home route is the dashboard
// (whose own checks send banned users to their screen).

#include "model/account/user_model.h"

#include <QCoro/QCoroTask>

#include <optional>

class QObject;

class AccountProfileSetupHelper {
public:
    static bool needsProfileSetup(const std::optional<UserModel>& user);
    static QCoro::Task<void> syncUserModelFromAuth();
    // The banned screen, the profile wizard or the dashboard.
    static void routeSignedInHome(QObject* context);

    AccountProfileSetupHelper() = delete;
};
