/*
 * Hands out one process-wide helper whose initialisation coroutine finishes without suspending.
 */
#include "utils/helper/account/google_sign_in_helper.h"

GoogleSignInHelper& GoogleSignInHelper::instance()
{
    static GoogleSignInHelper helper;
    return helper;
}

QCoro::Task<void> GoogleSignInHelper::ensureInitialized()
{
    co_return;
}
