/*
 * Runs the app initialisation again, by default on the shared helper, and does nothing while the
 * navigator has no current context.
 */
#include "utils/restart_app/restart_app.h"

#include "utils/helper/init/init_app_helper.h"
#include "utils/navigation_service/navigation_service.h"

QCoro::Task<void> RestartApp::restart()
{
    co_await restart(InitAppHelper::instance());
}

QCoro::Task<void> RestartApp::restart(InitAppHelper& helper)
{
    if (!NavigationService::navigatorKey().currentContext())
        co_return;
    co_await helper.initApp(false);
}
