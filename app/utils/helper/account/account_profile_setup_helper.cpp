/*
 * Only the home route has an effect, through the navigator controller in the application
 * container; the profile argument goes unread and the sync completes without suspending.
 */
#include "utils/helper/account/account_profile_setup_helper.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"

bool AccountProfileSetupHelper::needsProfileSetup(const std::optional<UserModel>&)
{
    return false;
}

QCoro::Task<void> AccountProfileSetupHelper::syncUserModelFromAuth()
{
    co_return;
}

void AccountProfileSetupHelper::routeSignedInHome(QObject* context)
{
    appContainer().read(navigatorController).goToDashboardView(context);
}
