/*
 * Each operation finishes at once and leaves the state untouched, so callers can await it
 * normally.
 */
#include "controller/app_update_controller/controller_app_update_least.h"

void ControllerAppUpdate::attachConfigListener() {}

QCoro::Task<void> ControllerAppUpdate::refreshUpdateRequirement()
{
    co_return;
}

QCoro::Task<void> ControllerAppUpdate::startUpdateFlow()
{
    co_return;
}

void ControllerAppUpdate::retryAfterFailure() {}
