/*
 * Awaits a full initApp run, its post-route work included; during a start-view run the call
 * returns at once.
 */
#include "services/startup/restart_app.h"

#include "services/startup/init_app_helper.h"
#include "infra/navigation_service/navigation_service.h"

QCoro::Task<void> RestartApp::restart(InitAppHelper& helper)
{
    if (!NavigationService::navigatorKey().currentContext())
        co_return;
    auto initAppTask = helper.initApp(false);
    co_await initAppTask;
}
