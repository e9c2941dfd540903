/*
 * Answers the network controller's questions from the update controller, the backend client and
 * the config controller, looked up on each call.
 */
#include "controller/app_wiring/network_wiring.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/config_controller/controller_config.h"
#include "remote/services/services.h"

namespace {

class AppNetworkNeighbours final : public NetworkNeighbours {
public:
    bool isUpdateBusy() override
    {
        const AppUpdatePhase phase = appContainer().read(appUpdateController).phase();
        // A failed update counts as not busy, just like one that never started. Any other phase is
        // busy, so a phase added to the enum blocks here until it is listed as an exception.
        return phase != AppUpdatePhase::idle && phase != AppUpdatePhase::failed;
    }
    QCoro::Task<bool> checkInternetConnection() override { return appContainer().read(backendServices).checkInternetConnection(); }
    QCoro::Task<void> reloadConfig() override { return appContainer().read(configController).initConfig(); }
};

} // namespace

std::shared_ptr<NetworkNeighbours> AppWiring::networkNeighbours()
{
    return std::make_shared<AppNetworkNeighbours>();
}
