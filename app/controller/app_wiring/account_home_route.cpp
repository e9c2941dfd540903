/*
 * Picks the screen for a signed-in user from the current user document and sends the navigator
 * there.
 */
#include "controller/app_wiring/account_home_route.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/navigation_service/navigation_service.h"
#include "services/account/account_profile_setup_helper.h"

void AccountHomeRoute::routeSignedInHome(QObject* context)
{
    if (!context)
        context = NavigationService::navigatorKey().currentContext();
    if (!context)
        return;
    const UserModel* user = AccountProfileSetupHelper::currentUser();
    ControllerNavigator& navigator = appContainer().read(navigatorController);
    // The ban is tested first, so a banned user with an unfinished profile still gets the banned
    // screen. Without a user document, needsProfileSetup receives null and decides.
    if (user && user->isBanned)
        navigator.goToAccountBannedView(context);
    else if (AccountProfileSetupHelper::needsProfileSetup(user))
        navigator.goToCompleteProfileView(context);
    else
        navigator.goToDashboardView(context);
}
