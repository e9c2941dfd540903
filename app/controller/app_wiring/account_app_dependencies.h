#pragma once
// The account controller's neighbours in the running application: the
// platform's authentication and the Google sign-in, the user store and its
// local copy, the network and download services, the features that follow
// the signed-in user, the screens and messages, and the account's deletion.

#include "controller/account_controller/controller_account.h"

ControllerAccount::Dependencies accountAppDependencies();
