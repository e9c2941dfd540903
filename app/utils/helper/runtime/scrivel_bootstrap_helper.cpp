/*
 * Reports the core as started and without an error, unconditionally.
 */
#include "utils/helper/runtime/scrivel_bootstrap_helper.h"

bool ScrivelBootstrapHelper::isInitialized()
{
    return true;
}

std::optional<QString> ScrivelBootstrapHelper::lastError()
{
    return std::nullopt;
}
