/*
 * Lets the remote configuration controller reach the platform and the navigator without knowing
 * either. One adapter supplies the configuration service, resume notifications and deferred
 * callbacks; the other reports the current route and opens the maintenance view. Both are
 * stateless and look up their targets on each call.
 */
#include "controller/app_wiring/config_wiring.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/navigation_service/navigation_service.h"
#include "orvane/platform/firebase/remote_config.h"
#include "orvane/platform/plugin_registry.h"

#include <utility>

namespace {

class AppConfigPlatform final : public ConfigPlatform {
public:
    std::shared_ptr<orvane::platform::firebase::RemoteConfig> remoteConfig() override
    {
        auto client = orvane::platform::PluginRegistry::instance().service<orvane::platform::firebase::RemoteConfig>();
        // A missing registration becomes a RemoteConfigError, so callers never receive a null
        // pointer, but must expect this call to throw. Since the lookup happens on each call, a
        // service registered later is found by the next attempt.
        if (!client)
            throw orvane::platform::firebase::RemoteConfigError("no remote configuration service is registered");
        return client;
    }
    void addResumeListener(std::function<void()> listener) override
    {
        appContainer().read(appLifecycleHelper).addOnResumeListener(std::move(listener));
    }
    // A queued call runs after the events already waiting, the paint of the
    // current frame among them.
    void afterNextFrame(std::function<void()> callback) override { GuardedScope::post(nullptr, std::move(callback)); }
};

class AppConfigNavigation final : public ConfigNavigation {
public:
    QString currentRoute() override { return appContainer().read(navigatorController).currentRoute(); }
    // The context is fetched fresh from the navigator key instead of being stored, since the
    // current one can change between calls.
    QObject* navigatorContext() override { return NavigationService::navigatorKey().currentContext(); }
    void goToMaintenanceView(QObject* context) override
    {
        appContainer().read(navigatorController).goToMaintenanceView(context);
    }
};

} // namespace

ControllerConfig::Neighbours AppWiring::configNeighbours()
{
    return {std::make_shared<AppConfigPlatform>(), std::make_shared<AppConfigNavigation>()};
}
