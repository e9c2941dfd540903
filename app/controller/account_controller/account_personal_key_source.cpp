/*
 * Reads the key from the account controller's current user on every call, giving none while no
 * user is held.
 */
#include "controller/account_controller/account_personal_key_source.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"

std::optional<QString> AccountPersonalKeySource::personalKey()
{
    const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
    return user ? user->personalCursorApiKey : std::nullopt;
}
