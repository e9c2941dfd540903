/*
 * Answers every update check with false, through one shared instance.
 */
#include "utils/app_version/app_version.h"

AppVersion& AppVersion::instance()
{
    static AppVersion version;
    return version;
}

QCoro::Task<bool> AppVersion::shouldUpdate()
{
    co_return false;
}
